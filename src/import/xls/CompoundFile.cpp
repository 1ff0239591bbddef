#include "import/xls/CompoundFile.h"

#include "import/xls/XlsFailure.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t NoStream = 0xFFFFFFFFu;
constexpr int HeaderDifatEntries = 109;
constexpr int EntrySize = 128;

std::uint16_t U16(const char* p)
{
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}

std::uint32_t U32(const char* p)
{
    return std::uint32_t(U16(p)) | std::uint32_t(U16(p + 2)) << 16;
}

[[noreturn]] void Damaged(const QString& cause)
{
    throw XlsFailure(cause);
}

} // namespace

bool CompoundFile::HasSignature(const QByteArray& head)
{
    return head.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

CompoundFile::CompoundFile(QByteArray data) : m_data(std::move(data))
{
    if (!HasSignature(m_data))
        throw XlsUnsupported(u"Die Datei ist keine Arbeitsmappe im Excel-Format (kein Verbunddokument)."_s);
    if (m_data.size() < 512)
        Damaged(u"Die Datei ist abgeschnitten (der Kopf des Verbunddokuments ist unvollständig)."_s);
    const char* head = m_data.constData();
    const std::uint16_t major = U16(head + 0x1A);
    m_sectorShift = U16(head + 0x1E);
    m_miniShift = U16(head + 0x20);
    m_miniCutoff = U32(head + 0x38);
    if (U16(head + 0x1C) != 0xFFFE || (major != 3 && major != 4) ||
        (m_sectorShift != 9 && m_sectorShift != 12) || m_miniShift != 6)
        Damaged(u"Der Kopf des Verbunddokuments ist beschädigt."_s);
    const std::size_t sectorSize = std::size_t(1) << m_sectorShift;
    const auto size = std::size_t(m_data.size());
    if (size <= sectorSize)
        Damaged(u"Die Datei ist abgeschnitten (das Verbunddokument hat keine Sektoren)."_s);
    m_sectorCount = (size - sectorSize + sectorSize - 1) / sectorSize;
    readFat();
    readDirectory();
    readMiniFat();
}

void CompoundFile::readFat()
{
    const char* head = m_data.constData();
    const std::uint32_t fatSectors = U32(head + 0x2C);
    const std::uint32_t firstDifat = U32(head + 0x44);
    const std::uint32_t difatSectors = U32(head + 0x48);
    if (fatSectors == 0 || fatSectors > m_sectorCount || difatSectors > m_sectorCount)
        Damaged(u"Die Datei ist abgeschnitten oder beschädigt (ihr Kopf nennt mehr Sektortabellen, als sie "
                u"Sektoren hat)."_s);

    std::vector<std::uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (int i = 0; i < HeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32(head + 0x4C + 4 * i));
    const std::size_t sectorSize = std::size_t(1) << m_sectorShift;
    const std::size_t perSector = sectorSize / 4 - 1;
    std::uint32_t difat = firstDifat;
    std::vector<bool> seen(m_sectorCount, false);
    while (fatList.size() < fatSectors) {
        if (difat >= m_sectorCount)
            Damaged(u"Die Liste der Sektortabellen des Verbunddokuments ist beschädigt."_s);
        if (seen[difat])
            Damaged(u"Die Liste der Sektortabellen des Verbunddokuments läuft im Kreis."_s);
        seen[difat] = true;
        const std::size_t offset = (std::size_t(difat) + 1) * sectorSize;
        if (offset + sectorSize > std::size_t(m_data.size()))
            Damaged(u"Die Datei ist abgeschnitten (ein Sektor liegt hinter ihrem Ende)."_s);
        const char* p = m_data.constData() + offset;
        for (std::size_t i = 0; i < perSector && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(p + 4 * i));
        difat = U32(p + 4 * perSector);
    }

    m_fat.reserve(fatList.size() * (sectorSize / 4));
    for (const std::uint32_t sector : fatList) {
        if (sector >= m_sectorCount)
            Damaged(
                u"Die Datei ist abgeschnitten oder beschädigt (eine Sektortabelle liegt hinter ihrem Ende)."_s);
        const std::size_t offset = (std::size_t(sector) + 1) * sectorSize;
        const std::size_t available = std::min(sectorSize, std::size_t(m_data.size()) - offset);
        const char* p = m_data.constData() + offset;
        for (std::size_t i = 0; i < sectorSize / 4; ++i)
            m_fat.push_back(4 * i + 4 <= available ? U32(p + 4 * i) : NoStream);
    }
}

std::vector<std::uint32_t> CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                               std::size_t limit, const char* what) const
{
    std::vector<std::uint32_t> sectors;
    std::vector<bool> seen(table.size(), false);
    std::uint32_t sector = start;
    while (sector != EndOfChain && sectors.size() < limit) {
        if (sector >= table.size())
            Damaged(u"Die Sektorkette %1 des Verbunddokuments ist beschädigt (Sektor %2 gibt es nicht)."_s
                        .arg(QLatin1StringView(what))
                        .arg(sector));
        if (seen[sector])
            Damaged(
                u"Die Sektorkette %1 des Verbunddokuments läuft im Kreis."_s.arg(QLatin1StringView(what)));
        seen[sector] = true;
        sectors.push_back(sector);
        sector = table[sector];
    }
    return sectors;
}

QByteArray CompoundFile::readChain(std::uint32_t start, std::uint64_t size) const
{
    const std::size_t sectorSize = std::size_t(1) << m_sectorShift;
    if (size > std::uint64_t(m_data.size()))
        Damaged(u"Ein Datenstrom des Verbunddokuments ist größer als die Datei."_s);
    const std::size_t needed = std::size_t((size + sectorSize - 1) / sectorSize);
    const std::vector<std::uint32_t> sectors = chain(m_fat, start, needed, "eines Datenstroms");
    if (sectors.size() < needed)
        Damaged(u"Ein Datenstrom des Verbunddokuments ist kürzer als seine angegebene Größe."_s);
    QByteArray out;
    out.reserve(qsizetype(size));
    for (const std::uint32_t sector : sectors) {
        if (sector >= m_sectorCount)
            Damaged(u"Die Datei ist abgeschnitten (ein Sektor liegt hinter ihrem Ende)."_s);
        const std::size_t offset = (std::size_t(sector) + 1) * sectorSize;
        const std::size_t want =
            std::min<std::size_t>(sectorSize, std::size_t(size) - std::size_t(out.size()));
        if (offset + want > std::size_t(m_data.size()))
            Damaged(u"Die Datei ist abgeschnitten (ein Sektor liegt hinter ihrem Ende)."_s);
        out.append(m_data.constData() + offset, qsizetype(want));
    }
    return out;
}

QByteArray CompoundFile::readMiniChain(std::uint32_t start, std::uint64_t size) const
{
    const std::size_t miniSize = std::size_t(1) << m_miniShift;
    const std::size_t needed = std::size_t((size + miniSize - 1) / miniSize);
    const std::vector<std::uint32_t> sectors = chain(m_miniFat, start, needed, "eines kleinen Datenstroms");
    if (sectors.size() < needed)
        Damaged(u"Ein Datenstrom des Verbunddokuments ist kürzer als seine angegebene Größe."_s);
    QByteArray out;
    out.reserve(qsizetype(size));
    for (const std::uint32_t sector : sectors) {
        const std::size_t offset = std::size_t(sector) * miniSize;
        const std::size_t want = std::min<std::size_t>(miniSize, std::size_t(size) - std::size_t(out.size()));
        if (offset + want > std::size_t(m_miniStream.size()))
            Damaged(u"Ein kleiner Datenstrom des Verbunddokuments liegt außerhalb seines Bereichs."_s);
        out.append(m_miniStream.constData() + offset, qsizetype(want));
    }
    return out;
}

void CompoundFile::readDirectory()
{
    const std::uint32_t first = U32(m_data.constData() + 0x30);
    const std::uint16_t major = U16(m_data.constData() + 0x1A);
    const std::size_t sectorSize = std::size_t(1) << m_sectorShift;
    const std::vector<std::uint32_t> sectors = chain(m_fat, first, m_sectorCount, "des Verzeichnisses");
    for (const std::uint32_t sector : sectors) {
        const std::size_t offset = (std::size_t(sector) + 1) * sectorSize;
        if (sector >= m_sectorCount || offset + sectorSize > std::size_t(m_data.size()))
            Damaged(u"Die Datei ist abgeschnitten (ein Sektor liegt hinter ihrem Ende)."_s);
        for (std::size_t at = 0; at + EntrySize <= sectorSize; at += EntrySize) {
            const char* p = m_data.constData() + offset + at;
            Entry entry;
            const std::size_t nameBytes = std::min<std::size_t>(U16(p + 0x40), 64);
            for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = U16(p + i);
                if (c == 0)
                    break;
                entry.name.append(QChar(c));
            }
            entry.type = std::uint8_t(p[0x42]);
            entry.left = U32(p + 0x44);
            entry.right = U32(p + 0x48);
            entry.child = U32(p + 0x4C);
            entry.start = U32(p + 0x74);
            entry.size = major == 3 ? U32(p + 0x78) : U32(p + 0x78) | std::uint64_t(U32(p + 0x7C)) << 32;
            m_entries.push_back(std::move(entry));
        }
    }
    if (m_entries.empty() || m_entries.front().type != 5)
        Damaged(u"Das Verzeichnis des Verbunddokuments ist beschädigt (kein Wurzeleintrag)."_s);
}

void CompoundFile::readMiniFat()
{
    const std::uint32_t first = U32(m_data.constData() + 0x3C);
    const Entry& root = m_entries.front();
    if (root.size == 0 || first == EndOfChain)
        return;
    const std::size_t sectorSize = std::size_t(1) << m_sectorShift;
    const std::vector<std::uint32_t> sectors =
        chain(m_fat, first, m_sectorCount, "der kleinen Sektortabelle");
    for (const std::uint32_t sector : sectors) {
        const std::size_t offset = (std::size_t(sector) + 1) * sectorSize;
        if (sector >= m_sectorCount || offset + sectorSize > std::size_t(m_data.size()))
            Damaged(u"Die Datei ist abgeschnitten (ein Sektor liegt hinter ihrem Ende)."_s);
        for (std::size_t i = 0; i < sectorSize / 4; ++i)
            m_miniFat.push_back(U32(m_data.constData() + offset + 4 * i));
    }
    m_miniStream = readChain(root.start, root.size);
}

std::vector<const CompoundFile::Entry*> CompoundFile::rootChildren() const
{
    std::vector<const Entry*> children;
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<std::uint32_t> pending{m_entries.front().child};
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index == NoStream)
            continue;
        if (index >= m_entries.size() || index == 0)
            Damaged(u"Das Verzeichnis des Verbunddokuments ist beschädigt (Eintrag %1 gibt es nicht)."_s.arg(
                index));
        if (seen[index])
            Damaged(u"Das Verzeichnis des Verbunddokuments läuft im Kreis."_s);
        seen[index] = true;
        const Entry& entry = m_entries[index];
        children.push_back(&entry);
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    return children;
}

std::optional<QByteArray> CompoundFile::stream(QStringView name) const
{
    for (const Entry* entry : rootChildren()) {
        if (entry->type != 2 || entry->name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (entry->size < m_miniCutoff)
            return readMiniChain(entry->start, entry->size);
        return readChain(entry->start, entry->size);
    }
    return std::nullopt;
}

} // namespace zz
