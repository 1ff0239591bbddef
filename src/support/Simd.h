#pragma once

// The vector helpers of the hot loops, each with a plain twin that gives the same answer. The
// callers use the unqualified names; ZZ_SIMD_SSE2 picks the SSE2 forms where the compiler has
// them and the build is not the portable one (ZZ_PORTABLE), the plain forms otherwise. Both forms
// stay compiled where SSE2 exists, so that tests/support/TestSimd compares them on every input.
//
// Each helper looks at one block and answers how much of it is plain; the caller handles the
// first byte or code unit that is not, so the helpers never decide anything beyond "plain or not".

#include <bit>
#include <cstddef>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ZZ_PORTABLE)
#define ZZ_SIMD_SSE2 1
#include <emmintrin.h>
#endif

namespace zz::simd {

namespace plain {

// True if one of the eight code units at `units` is [ \ ] ^ { | } ~, a semicolon or, unless
// `keepLineBreaks`, CR or LF: the characters cell cleaning changes.
inline bool AnyToClean8(const char16_t* units, bool keepLineBreaks)
{
    for (int k = 0; k < 8; ++k) {
        const char16_t u = units[k];
        const unsigned folded = u & 0xFFDFu; // [ \ ] ^ and { | } ~ differ only in bit 5
        if ((folded >= 0x5B && folded <= 0x5E) || u == u';')
            return true;
        if (!keepLineBreaks && (u == u'\n' || u == u'\r'))
            return true;
    }
    return false;
}

// The number of ASCII bytes at the start of the sixteen at `bytes`; those are written to `out`
// as code units. `out` must have room for sixteen; what lies beyond the count is unspecified.
inline int WidenAscii16(const unsigned char* bytes, char16_t* out)
{
    int k = 0;
    for (; k < 16 && bytes[k] < 0x80; ++k)
        out[k] = char16_t(bytes[k]);
    return k;
}

// The number of ASCII code units at the start of the eight at `units`; those are written to `out`
// as bytes. `out` must have room for eight; what lies beyond the count is unspecified.
inline int NarrowAscii8(const char16_t* units, char* out)
{
    int k = 0;
    for (; k < 8 && units[k] < 0x80; ++k)
        out[k] = static_cast<char>(units[k]);
    return k;
}

// The number of bytes at the start of the sixteen at `bytes` that XML character data can copy
// as they are: printable ASCII other than '&' and '>'.
inline int PlainXmlText16(const char* bytes)
{
    int k = 0;
    for (; k < 16; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        if (c < 0x20 || c >= 0x80 || c == '&' || c == '>')
            break;
    }
    return k;
}

} // namespace plain

#if defined(ZZ_SIMD_SSE2)
namespace sse2 {

inline bool AnyToClean8(const char16_t* units, bool keepLineBreaks)
{
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // Code units from 0x8000 on compare as negative, so they never fall between 5A and 5F.
    const __m128i folded = _mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFFDF)));
    __m128i hit = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16(0x5A)),
                                _mm_cmplt_epi16(folded, _mm_set1_epi16(0x5F)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi16(u, _mm_set1_epi16(u';')));
    if (!keepLineBreaks) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(u, _mm_set1_epi16(u'\n')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(u, _mm_set1_epi16(u'\r')));
    }
    return _mm_movemask_epi8(hit) != 0;
}

// Stores all sixteen widened bytes; only the count before the first other byte is meaningful.
inline int WidenAscii16(const unsigned char* bytes, char16_t* out)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(b, zero));
    const int high = _mm_movemask_epi8(b);
    return high == 0 ? 16 : std::countr_zero(unsigned(high));
}

// Stores all eight narrowed units; only the count before the first other unit is meaningful.
inline int NarrowAscii8(const char16_t* units, char* out)
{
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const int above = _mm_movemask_epi8(
        _mm_cmpgt_epi16(_mm_sub_epi16(u, _mm_set1_epi16(-0x8000)), _mm_set1_epi16(0x7F - 0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(u, u));
    return above == 0 ? 8 : std::countr_zero(unsigned(above)) / 2;
}

inline int PlainXmlText16(const char* bytes)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    // Bytes from 0x80 on are negative, so below 0x20 as signed bytes.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(b, _mm_set1_epi8('&'))),
        _mm_cmpeq_epi8(b, _mm_set1_epi8('>')));
    const int mask = _mm_movemask_epi8(special);
    return mask == 0 ? 16 : std::countr_zero(unsigned(mask));
}

} // namespace sse2
using namespace sse2;
#else
using namespace plain;
#endif

} // namespace zz::simd
