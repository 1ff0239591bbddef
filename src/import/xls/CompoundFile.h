#pragma once

#include <cstdint>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

namespace zz {

// A compound file (the container of .xls workbooks) held in memory: its sector tables and its
// directory, checked when it is opened. Every chain is checked for sectors out of range and for
// loops, every size against what the file holds. Throws XlsFailure for a damaged container.
class CompoundFile {
public:
    // True when `head` starts with the compound file signature.
    static bool HasSignature(const QByteArray& head);

    explicit CompoundFile(QByteArray data);

    // The bytes of the stream of that name (matched without regard to case) directly in the
    // root storage; std::nullopt when there is none. Throws XlsFailure when its chain is damaged.
    std::optional<QByteArray> stream(QStringView name) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        std::uint32_t child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    void readFat();
    void readMiniFat();
    void readDirectory();
    // The sectors of a chain in order, checked against `table` and `limit` sectors.
    std::vector<std::uint32_t> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                     std::size_t limit, const char* what) const;
    QByteArray readChain(std::uint32_t start, std::uint64_t size) const;
    QByteArray readMiniChain(std::uint32_t start, std::uint64_t size) const;
    // The root storage's children in no particular order.
    std::vector<const Entry*> rootChildren() const;

    QByteArray m_data;
    int m_sectorShift = 9;
    int m_miniShift = 6;
    std::uint32_t m_miniCutoff = 4096;
    std::size_t m_sectorCount = 0;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};

} // namespace zz
