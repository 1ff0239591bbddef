/*
 * Reads an archive into memory through libzip, entry by entry in index order, as pairs of name and
 * content for tests to compare. Any failure on the way returns an empty list, not the entries read
 * so far.
 */
#include "testsupport/ZipEntries.h"

#include "support/LibraryFileName.h"

#include <memory>
#include <QFile>
#include <zip.h>

namespace zz::test {

QList<std::pair<QString, QByteArray>> ZipEntries(const QString& path)
{
    QList<std::pair<QString, QByteArray>> entries;
    int error = 0;
    // The archive is only read, so zip_discard, which writes nothing back, is the right way to
    // release it.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(zz::LibraryFileName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (!archive)
        return {};
    // An archive without entries gives the same empty list as a failure.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0)
            return {};
        QByteArray bytes(qsizetype(stat.size), '\0');
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0), &zip_fclose);
        if (!file || zip_fread(file.get(), bytes.data(), stat.size) != zip_int64_t(stat.size))
            return {};
        char probe = 0;
        if (zip_fread(file.get(), &probe, 1) != 0) // the end of the entry, where the CRC is checked
            return {};
        entries.append({QString::fromUtf8(stat.name), bytes});
    }
    return entries;
}

} // namespace zz::test
