#pragma once

// UTF-8 decoding and encoding for the byte loops of the readers and writers. Everything here is
// inline: the callers run it once a character in their fastest loops.

namespace zz {

// There are two decoders on purpose. DecodeUtf8 checks, for bytes that come from outside (a
// workbook, a stored line a caller cannot vouch for): it accepts only the well-formed sequences
// of RFC 3629 and leaves everything else to the caller, who gives up or hands the rest to Qt's
// decoder. DecodeTrustedUtf8 is for text this program encoded itself and keeps well-formed (the
// line lists): it reads the length from the lead byte alone and never fails, which saves the
// checks in the writer's loop.

// The length (1 to 4) of the well-formed sequence at `p` (p < end), its character in `c`; 0 for a
// stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF, or a sequence
// that `end` cuts off (`c` is then left alone).
inline int DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& c)
{
    const unsigned b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        value = b & 0x1Fu;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        value = b & 0x0Fu;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        value = b & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned next = p[k];
        if ((next & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    c = value;
    return length;
}

// The length (1 to 4) of the sequence at `p` (p < end) and its character in `c`, for text known
// to be well-formed: the lead byte alone gives the length, continuation bytes are taken as they
// are. A stray continuation byte, or a lead byte whose sequence `end` cuts off, is one byte read
// as U+FFFD; a lead byte from 0xF0 on with three bytes left is read as a three-byte one.
inline int DecodeTrustedUtf8(const unsigned char* p, const unsigned char* end, char32_t& c)
{
    const unsigned b = p[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xF0 && end - p >= 4) {
        c = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        return 4;
    }
    if (b >= 0xE0 && end - p >= 3) {
        c = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xC0 && end - p >= 2) {
        c = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    c = 0xFFFD;
    return 1;
}

// Writes `c` as UTF-8 at `out` (room for four bytes) and returns the end. A surrogate is written
// as the three bytes of its value, as the callers never pass one that they want checked.
inline char* EncodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace zz
