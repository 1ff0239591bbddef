#pragma once

#include "support/Cp1252.h"
#include "support/Simd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <QString>

namespace zz {

// A text of at most N single-byte Windows-1252 characters. Storing cuts silently and turns a
// character without a Windows-1252 form into "?".
template <int N> class FixedText {
public:
    // Converts first, then cuts: a character outside the BMP is one "?", never two.
    void assign(QStringView text)
    {
        const char16_t* in = text.utf16();
        const qsizetype size = text.size();
        int n = 0;
        qsizetype i = 0;
        // ASCII, eight code units at a time while eight fit (every text field of every row).
        while (n + 8 <= N && i + 8 <= size) {
            const int ascii = simd::NarrowAscii8(in + i, m_chars + n);
            n += ascii;
            i += ascii;
            if (ascii < 8)
                break;
        }
        for (; i < size && n < N; ++i) {
            if (QChar::isHighSurrogate(in[i]) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
                ++i;
            m_chars[n++] = in[i] < 0x80 ? static_cast<char>(in[i]) : ToCp1252Char(in[i]);
        }
        m_length = static_cast<std::uint8_t>(n);
    }
    FixedText& operator=(QStringView text)
    {
        assign(text);
        return *this;
    }
    FixedText& operator=(const QString& text)
    {
        assign(text);
        return *this;
    }
    void clear() { m_length = 0; }
    bool isEmpty() const { return m_length == 0; }
    int size() const { return m_length; }
    const char* data() const { return m_chars; }
    QString toString() const { return FromCp1252(m_chars, m_length); }

    static constexpr int capacity = N;

private:
    std::uint8_t m_length = 0;
    char m_chars[N] = {};
};

// One graduated price.
struct StaffelSlot {
    std::int32_t Menge = 0;
    long double Preis = 0;
};

// One article as read from one spreadsheet row.
struct TMaterial {
    QString Bezeichnung1;
    QString Bezeichnung2;
    FixedText<15> ArtikelNr;
    FixedText<4> ME;
    long double Kundenpreis = 0;
    long double Listenpreis = 0;
    char16_t Textkennzeichen = 0;
    FixedText<3> HWG;
    FixedText<40> HWGBezeichnung;
    FixedText<4> WG;
    FixedText<40> WGBezeichnung;
    std::int64_t VPE = 0;
    QString Langtext;
    FixedText<13> EAN;
    FixedText<15> Matchcode;
    FixedText<4> Rabattgruppe;
    QString Rabatt;
    FixedText<40> RabattgruppenBez;
    // Slot k (1 to 5) is Staffel[k - 1].
    std::array<StaffelSlot, 5> Staffel{};
    // The 1-based spreadsheet row the article was read from, for messages; 0 when unknown.
    std::int32_t Row = 0;
};

// Every field to zero: strings and fixed texts empty, numbers 0, Textkennzeichen the zero character.
inline void ClearMaterial(TMaterial& m)
{
    m = TMaterial{};
}

} // namespace zz
