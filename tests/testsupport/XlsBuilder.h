#pragma once

// Writes small .xls workbooks for tests, the fuzz target and the benchmark: the records of a
// BIFF8 (or BIFF5) workbook stream, and the compound file around it. Header-only and free of
// Qt Test, so that the fuzz target can use it too. The layout of the compound file is known
// (CompoundLayout), so that a test can damage one sector chain on purpose.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zz::test {

inline std::string Le16(unsigned value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF)};
}

inline std::string Le32(std::uint32_t value)
{
    return Le16(value & 0xFFFF) + Le16(value >> 16);
}

// The little-endian 32-bit number at `at`.
inline std::uint32_t BiffU32Of(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

inline std::string Le64Double(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Le32(std::uint32_t(bits)) + Le32(std::uint32_t(bits >> 32));
}

inline std::string BiffRecordBytes(unsigned type, const std::string& body)
{
    return Le16(type) + Le16(unsigned(body.size())) + body;
}

// A BIFF8 string: 16-bit count, option byte, Latin-1 or UTF-16 characters.
inline std::string Biff8String(const std::u16string& text, bool wideCount = true)
{
    bool wide = false;
    for (const char16_t c : text)
        wide = wide || c > 0xFF;
    std::string out = wideCount ? Le16(unsigned(text.size())) : std::string(1, char(text.size()));
    out += char(wide ? 1 : 0);
    for (const char16_t c : text)
        out += wide ? Le16(c) : std::string(1, char(c));
    return out;
}

// A BIFF5 string: byte count (16-bit or 8-bit), the bytes as given (the workbook's code page).
inline std::string Biff5String(const std::string& bytes, bool wideCount = true)
{
    return (wideCount ? Le16(unsigned(bytes.size())) : std::string(1, char(bytes.size()))) + bytes;
}

// The records of a workbook with one worksheet "Tabelle1". XF 0 is general, XF 1 the built-in
// date format 14, XF 2 the date and time format 22; addXf() adds more.
class XlsBuilder {
public:
    explicit XlsBuilder(bool biff8 = true) : m_biff8(biff8) {}

    bool biff8() const { return m_biff8; }
    void globalRecord(unsigned type, const std::string& body) { m_globals += BiffRecordBytes(type, body); }
    void sheetRecord(unsigned type, const std::string& body) { m_sheet += BiffRecordBytes(type, body); }
    // The shared string table as raw records (SST and CONTINUEs), instead of the one built.
    void sharedStringRecords(const std::string& records) { m_sstRecords = records; }

    int addXf(unsigned format)
    {
        m_xfs.push_back(format);
        return int(m_xfs.size()) - 1;
    }
    void format(unsigned id, const std::u16string& code)
    {
        std::string narrow(code.begin(), code.end());
        globalRecord(0x041E, Le16(id) + (m_biff8 ? Biff8String(code) : Biff5String(narrow, false)));
    }
    unsigned sharedString(const std::u16string& text)
    {
        m_strings.push_back(text);
        return unsigned(m_strings.size() - 1);
    }

    static std::string Cell(unsigned row, unsigned column, unsigned xf)
    {
        return Le16(row) + Le16(column) + Le16(xf);
    }
    void text(unsigned row, unsigned column, const std::u16string& value)
    {
        if (m_biff8) {
            sheetRecord(0x00FD, Cell(row, column, 0) + Le32(sharedString(value)));
        } else {
            sheetRecord(0x0204, Cell(row, column, 0) + Biff5String(std::string(value.begin(), value.end())));
        }
    }
    void number(unsigned row, unsigned column, double value, unsigned xf = 0)
    {
        sheetRecord(0x0203, Cell(row, column, xf) + Le64Double(value));
    }
    void rk(unsigned row, unsigned column, std::uint32_t rk, unsigned xf = 0)
    {
        sheetRecord(0x027E, Cell(row, column, xf) + Le32(rk));
    }
    // A formula's stored result: 8 bytes as the FORMULA record holds them.
    void formula(unsigned row, unsigned column, const std::string& result, unsigned xf = 0)
    {
        const std::string tokens = Le16(3) + "\x1E\x01\x00"; // =1, as a parsed formula
        sheetRecord(0x0006, Cell(row, column, xf) + result + Le16(0) + Le32(0) + tokens);
    }
    static std::string FormulaText() { return std::string("\0\0\0\0\0\0\xFF\xFF", 8); }
    static std::string FormulaBool(bool value)
    {
        return std::string("\1\0", 2) + char(value) + std::string("\0\0\0\xFF\xFF", 5);
    }
    static std::string FormulaError() { return std::string("\2\0\x07\0\0\0\xFF\xFF", 8); }

    // The whole workbook stream: globals, then the sheet.
    std::string stream() const
    {
        const unsigned version = m_biff8 ? 0x0600 : 0x0500;
        std::string globals =
            BiffRecordBytes(0x0809, Le16(version) + Le16(0x0005) + std::string(m_biff8 ? 12 : 4, '\0'));
        if (!m_biff8)
            globals += BiffRecordBytes(0x0042, Le16(1252));
        globals += BiffRecordBytes(0x003D, std::string(10, '\0') + Le16(0) + std::string(6, '\0'));
        globals += m_globals;
        for (const unsigned format : m_xfs)
            globals += BiffRecordBytes(0x00E0, Le16(0) + Le16(format) + std::string(m_biff8 ? 16 : 12, '\0'));
        if (m_biff8)
            globals += m_sstRecords.empty() ? sharedStrings() : m_sstRecords;
        const std::string name = m_biff8 ? Biff8String(u"Tabelle1", false) : Biff5String("Tabelle1", false);
        const std::size_t boundSheetSize = 4 + 6 + name.size();
        const std::size_t sheetAt = globals.size() + boundSheetSize + 4; // after BOUNDSHEET and EOF
        globals += BiffRecordBytes(0x0085, Le32(std::uint32_t(sheetAt)) + std::string(2, '\0') + name);
        globals += BiffRecordBytes(0x000A, {});
        std::string sheet =
            BiffRecordBytes(0x0809, Le16(version) + Le16(0x0010) + std::string(m_biff8 ? 12 : 4, '\0'));
        sheet += m_sheet;
        sheet += BiffRecordBytes(0x000A, {});
        return globals + sheet;
    }

private:
    std::string sharedStrings() const
    {
        std::string body = Le32(std::uint32_t(m_strings.size())) + Le32(std::uint32_t(m_strings.size()));
        std::string records;
        for (const std::u16string& text : m_strings) {
            const std::string one = Biff8String(text);
            if (body.size() + one.size() > 8224) {
                // Kept whole in a CONTINUE of its own (no split inside a string).
                records += BiffRecordBytes(records.empty() ? 0x00FC : 0x003C, body);
                body.clear();
            }
            body += one;
        }
        return records + BiffRecordBytes(records.empty() ? 0x00FC : 0x003C, body);
    }

    bool m_biff8;
    std::string m_globals;
    std::string m_sheet;
    std::string m_sstRecords;
    std::vector<unsigned> m_xfs{0, 14, 22};
    std::vector<std::u16string> m_strings;
};

// Where the parts of a written compound file lie, for tests that damage one.
struct CompoundLayout {
    std::string bytes;
    std::uint32_t streamStart = 0; // first sector of the stream (a mini sector when `mini`)
    bool mini = false;
    std::uint32_t firstFatSector = 0;
    std::uint32_t firstDifatSector = 0xFFFFFFFE; // the first of the sectors listing FAT sectors past 109
    // The byte offset of the FAT entry of a sector.
    std::size_t fatEntry(std::uint32_t sector) const
    {
        return (firstFatSector + 1) * 512 + 4 * std::size_t(sector);
    }
};

// A compound file of version 3 (512-byte sectors) whose root holds one stream; a stream of less
// than 4096 bytes goes to the mini stream, as the format wants. FAT sectors past the 109 of the
// header (a stream of more than about 7 MB) are listed in DIFAT sectors after them.
inline CompoundLayout CompoundFileBytes(const std::string& streamName, const std::string& stream)
{
    constexpr std::uint32_t End = 0xFFFFFFFE;
    constexpr std::uint32_t None = 0xFFFFFFFF;
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    const auto addChain = [&](const std::string& data) -> std::uint32_t {
        if (data.empty())
            return End;
        const auto first = std::uint32_t(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += 512) {
            std::string sector = data.substr(at, 512);
            sector.resize(512, '\0');
            sectors.push_back(sector);
            fat.push_back(at + 512 < data.size() ? std::uint32_t(sectors.size()) : End);
        }
        return first;
    };
    CompoundLayout layout;
    std::uint32_t rootStart = End;
    std::uint32_t rootSize = 0;
    std::uint32_t miniFatStart = End;
    std::uint32_t miniFatSectors = 0;
    if (stream.size() < 4096) {
        layout.mini = true;
        std::string miniStream = stream;
        miniStream.resize((stream.size() + 63) / 64 * 64, '\0');
        std::string miniFat;
        const std::size_t count = miniStream.size() / 64;
        for (std::size_t i = 0; i < count; ++i)
            miniFat += Le32(i + 1 < count ? std::uint32_t(i + 1) : End);
        rootSize = std::uint32_t(miniStream.size());
        rootStart = addChain(miniStream);
        miniFatStart = addChain(miniFat);
        miniFatSectors = std::uint32_t((miniFat.size() + 511) / 512);
        layout.streamStart = 0;
    } else {
        layout.streamStart = addChain(stream);
    }
    const auto entry = [](const std::u16string& name, int type, std::uint32_t child, std::uint32_t start,
                          std::uint32_t size) {
        std::string e(128, '\0');
        for (std::size_t i = 0; i < name.size(); ++i) {
            e[2 * i] = char(name[i] & 0xFF);
            e[2 * i + 1] = char(name[i] >> 8);
        }
        const std::string fields = Le16(unsigned(2 * name.size() + 2)) + char(type) + char(1) + Le32(None) +
                                   Le32(None) + Le32(child);
        e.replace(0x40, fields.size(), fields);
        e.replace(0x74, 8, Le32(start) + Le32(size));
        return e;
    };
    const std::u16string name(streamName.begin(), streamName.end());
    const std::string directory = entry(u"Root Entry", 5, 1, rootStart, rootSize) +
                                  entry(name, 2, None, layout.streamStart, std::uint32_t(stream.size())) +
                                  std::string(256, '\0');
    const std::uint32_t directoryStart = addChain(directory);

    std::size_t fatSectors = 1;
    std::size_t difatSectors = 0;
    while (true) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        if (fatSectors * 128 >= sectors.size() + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }
    layout.firstFatSector = std::uint32_t(sectors.size());
    const auto firstDifat = std::uint32_t(layout.firstFatSector + fatSectors);
    if (difatSectors > 0)
        layout.firstDifatSector = firstDifat;
    for (std::size_t i = 0; i < fatSectors; ++i)
        fat.push_back(0xFFFFFFFD);
    for (std::size_t i = 0; i < difatSectors; ++i)
        fat.push_back(0xFFFFFFFC);
    fat.resize(fatSectors * 128, None);
    std::string fatBytes;
    for (const std::uint32_t next : fat)
        fatBytes += Le32(next);
    std::string difatBytes;
    for (std::size_t d = 0; d < difatSectors; ++d) {
        for (std::size_t j = 0; j < 127; ++j) {
            const std::size_t index = 109 + 127 * d + j;
            difatBytes += Le32(index < fatSectors ? layout.firstFatSector + std::uint32_t(index) : None);
        }
        difatBytes += Le32(d + 1 < difatSectors ? firstDifat + std::uint32_t(d + 1) : End);
    }

    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0') + Le16(0x3E) + Le16(3) + Le16(0xFFFE) + Le16(9) + Le16(6) +
              std::string(6, '\0') + Le32(0) + Le32(std::uint32_t(fatSectors)) + Le32(directoryStart) +
              Le32(0) + Le32(4096) + Le32(miniFatStart) + Le32(miniFatSectors) +
              Le32(layout.firstDifatSector) + Le32(std::uint32_t(difatSectors));
    for (std::size_t i = 0; i < 109; ++i)
        header += Le32(i < fatSectors ? layout.firstFatSector + std::uint32_t(i) : None);
    header.resize(512, '\0');
    layout.bytes = header;
    for (const std::string& sector : sectors)
        layout.bytes += sector;
    layout.bytes += fatBytes;
    layout.bytes += difatBytes;
    return layout;
}

} // namespace zz::test
