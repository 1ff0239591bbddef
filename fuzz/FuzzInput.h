#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <QString>

namespace zz::fuzz {

// Reads typed values off the front of a fuzzer's byte string; past the end every value is 0 or
// empty, so any input makes a complete (if short) case.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    std::size_t remaining() const { return m_size - m_pos; }

    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    template <typename T> T raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A text: one byte gives the length (low six bits, times 8 when bit 6 is set) and the
    // encoding (bit 7: UTF-16 code units, so lone surrogates too; else UTF-8, invalid
    // sequences as replacement characters).
    QString text()
    {
        const std::uint8_t head = byte();
        std::size_t length = head & 0x3F;
        if (head & 0x40)
            length *= 8;
        if (head & 0x80) {
            QString result;
            for (std::size_t i = 0; i < length && !atEnd(); ++i)
                result.append(QChar(raw<char16_t>()));
            return result;
        }
        const std::size_t n = std::min(length, remaining());
        const QString result = QString::fromUtf8(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return result;
    }

    // The rest of the input as UTF-16 code units (an odd last byte is dropped).
    QString restAsUtf16()
    {
        QString result;
        result.reserve(qsizetype(remaining() / 2));
        while (remaining() >= 2)
            result.append(QChar(raw<char16_t>()));
        m_pos = m_size;
        return result;
    }

    // An amount: mostly whole hundredths, sometimes any double, sometimes an edge value.
    long double amount()
    {
        switch (byte() % 8) {
        case 0:
            return 0;
        case 1:
        case 2:
        case 3:
            return static_cast<long double>(raw<std::int32_t>()) / 100.0L;
        case 4:
            return static_cast<long double>(raw<double>());
        case 5:
            return raw<long double>();
        case 6:
            return static_cast<long double>(raw<std::int64_t>()) / 100.0L;
        default: {
            static constexpr long double edges[] = {9.2233720368547758e16L,
                                                    -9.2233720368547758e16L,
                                                    1e30L,
                                                    -0.0L,
                                                    5e-324L,
                                                    0.005L,
                                                    0.015L,
                                                    1e-5L};
            return edges[byte() % (sizeof edges / sizeof edges[0])];
        }
        }
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace zz::fuzz
