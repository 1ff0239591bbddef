#include "import/xlsx/XlsxArchive.h"

#include <algorithm>
#include <cstring>
#include <QFile>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString EntryName(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Looks at the first bytes so that the common wrong files get a message the user understands.
void CheckSignature(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw XlsxFailure(u"Die Datei ist nicht vorhanden."_s);
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxFailure(u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(file.errorString()));
    const QByteArray head = file.read(8);
    if (head.size() == 0)
        throw XlsxFailure(u"Die Datei ist leer."_s);
    if (head.startsWith("\xD0\xCF\x11\xE0")) {
        // A compound file: an encrypted workbook, or one in the old binary format.
        const QByteArray rest = file.read(4 << 20);
        const QByteArray marker = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
        if (rest.contains(marker))
            throw XlsxFailure(u"Die Arbeitsmappe ist mit einem Kennwort geschützt (verschlüsselt)."_s);
        throw XlsxFailure(
            u"Die Datei ist eine Arbeitsmappe im alten Excel-Format (.xls), keine .xlsx-Datei."_s);
    }
    if (!head.startsWith("PK"))
        throw XlsxFailure(u"Die Datei ist keine .xlsx-Arbeitsmappe (kein ZIP-Archiv)."_s);
}

} // namespace

void XlsxArchive::ZipClose::operator()(zip* archive) const
{
    zip_discard(archive);
}

XlsxArchive::XlsxArchive(const QString& path, const XlsxLimits& limits) : m_limits(limits)
{
    CheckSignature(path);
    int code = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr)
        throw XlsxFailure(u"Das ZIP-Archiv ist beschädigt (%1)."_s.arg(ZipErrorText(code)));
    m_zip.reset(archive);
}

XlsxArchive::~XlsxArchive() = default;

std::string XlsxArchive::find(const std::string& name) const
{
    zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return {};
    const char* stored = zip_get_name(m_zip.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return stored ? std::string(stored) : std::string();
}

std::unique_ptr<XlsxEntryStream> XlsxArchive::open(const std::string& name) const
{
    const std::string stored = find(name);
    if (stored.empty())
        throw XlsxFailure(u"Der Teil %1 fehlt im Archiv."_s.arg(EntryName(name)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_zip.get(), stored.c_str(), 0, &stat) != 0)
        throw XlsxFailure(u"Der Teil %1 ist nicht lesbar (%2)."_s.arg(
            EntryName(name), QString::fromLocal8Bit(zip_strerror(m_zip.get()))));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw XlsxFailure(u"Der Teil %1 ist verschlüsselt."_s.arg(EntryName(name)));
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
        throw XlsxFailure(u"Der Teil %1 ist mit einem unbekannten Verfahren gepackt."_s.arg(EntryName(name)));
    if (stat.valid & ZIP_STAT_SIZE) {
        if (stat.size > m_limits.maxPartBytes)
            throw XlsxFailure(
                u"Der Teil %1 ist ausgepackt zu groß (%2 Bytes)."_s.arg(EntryName(name)).arg(stat.size));
        if ((stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > m_limits.ratioFloorBytes &&
            stat.size / std::max<zip_uint64_t>(stat.comp_size, 1) > m_limits.maxRatio)
            throw XlsxFailure(
                u"Der Teil %1 ist verdächtig stark gepackt (%2 Bytes aus %3 Bytes)."_s.arg(EntryName(name))
                    .arg(stat.size)
                    .arg(stat.comp_size));
    }
    zip_file* file = zip_fopen(m_zip.get(), stored.c_str(), 0);
    if (file == nullptr)
        throw XlsxFailure(u"Der Teil %1 ist nicht lesbar (%2)."_s.arg(
            EntryName(name), QString::fromLocal8Bit(zip_strerror(m_zip.get()))));
    return std::make_unique<XlsxEntryStream>(file, name, m_limits.maxPartBytes);
}

std::string XlsxArchive::readAll(const std::string& name) const
{
    const auto stream = open(name);
    std::string bytes;
    char buffer[64 * 1024];
    while (const std::size_t n = stream->read(buffer, sizeof buffer)) {
        if (bytes.size() + n > m_limits.maxSmallPartBytes)
            throw XlsxFailure(u"Der Teil %1 ist ausgepackt zu groß."_s.arg(EntryName(name)));
        bytes.append(buffer, n);
    }
    return bytes;
}

XlsxEntryStream::XlsxEntryStream(zip_file* file, std::string name, std::uint64_t limit)
    : m_file(file), m_name(std::move(name)), m_limit(limit)
{
}

XlsxEntryStream::~XlsxEntryStream()
{
    zip_fclose(m_file);
}

std::size_t XlsxEntryStream::read(char* buffer, std::size_t size)
{
    const zip_int64_t n = zip_fread(m_file, buffer, size);
    if (n < 0)
        throw XlsxFailure(u"Der Teil %1 ist beschädigt (%2)."_s.arg(
            EntryName(m_name), QString::fromLocal8Bit(zip_file_strerror(m_file))));
    m_total += std::uint64_t(n);
    if (m_total > m_limit)
        throw XlsxFailure(u"Der Teil %1 ist ausgepackt zu groß."_s.arg(EntryName(m_name)));
    return std::size_t(n);
}

} // namespace zz
