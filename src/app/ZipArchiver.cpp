#include "app/ZipArchiver.h"

#include "app/DeflatedEntry.h"
#include "app/StreamPacker.h"
#include "import/xlsx/ZipErrorText.h"
#include "support/Error.h"

#include <memory>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <vector>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

[[noreturn]] void Fail(const QString& archive, const QString& cause)
{
    throw Error(
        u"Das Archiv %1 konnte nicht geschrieben werden: %2"_s.arg(QDir::toNativeSeparators(archive), cause));
}

} // namespace

ZipArchiver::ZipArchiver() = default;
ZipArchiver::~ZipArchiver() = default;

void ZipArchiver::addPackedFile(const QString& path, std::unique_ptr<PackedStream> packed)
{
    addFile(path);
    if (packed)
        m_packed[path] = std::move(packed);
}

std::map<QString, PackedStream*> ZipArchiver::matchingStreams() const
{
    std::map<QString, PackedStream*> streams;
    for (const auto& [path, packed] : m_packed) {
        const QFileInfo file(path);
        if (m_files.contains(path) && file.isFile() && file.size() == packed->size)
            streams[path] = packed.get();
    }
    return streams;
}

bool ZipArchiver::isDropped(const QString& entry, const QStringList& added) const
{
    return added.contains(entry) || m_managed.contains(entry, Qt::CaseInsensitive);
}

std::optional<int> ZipArchiver::writeWhole(const QStringList& files,
                                           const std::map<QString, PackedStream*>& packed)
{
    QStringList names;
    for (const QString& path : files)
        names.append(QFileInfo(path).fileName());
    if (QFileInfo::exists(m_archive)) {
        int code = 0;
        const std::unique_ptr<zip_t, ZipDiscard> old(
            zip_open(QFile::encodeName(m_archive).constData(), ZIP_RDONLY, &code));
        if (!old)
            return std::nullopt; // libzip's way reports what is wrong with it
        int commentLength = 0;
        if (zip_get_archive_comment(old.get(), &commentLength, ZIP_FL_ENC_RAW) != nullptr &&
            commentLength > 0)
            return std::nullopt;
        const zip_int64_t count = zip_get_num_entries(old.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(old.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (name == nullptr || !isDropped(QString::fromUtf8(name), names))
                return std::nullopt; // an entry that stays: libzip keeps it
        }
    }
    QSaveFile out(m_archive);
    if (!out.open(QIODevice::WriteOnly))
        Fail(m_archive, out.errorString());
    DeflatedArchiveWriter writer(out);
    for (int i = 0; i < files.size(); ++i) {
        try {
            const auto stream = packed.find(files[i]);
            if (!(stream != packed.end()
                      ? writer.addPacked(files[i], names[i].toUtf8(), *stream->second, m_busy)
                      : writer.add(files[i], names[i].toUtf8(), CompressionLevel, m_busy)))
                return std::nullopt; // too large for an archive without zip64: libzip writes it
        } catch (const Error& e) {
            Fail(m_archive, QDir::toNativeSeparators(files[i]) + u": "_s + e.message());
        }
    }
    try {
        writer.finish();
    } catch (const Error& e) {
        Fail(m_archive, e.message());
    }
    if (!out.commit())
        Fail(m_archive, out.errorString());
    return int(files.size());
}

int ZipArchiver::add()
{
    // The streams go with the list, also when adding fails.
    const std::map<QString, PackedStream*> streams = matchingStreams();
    const std::map<QString, std::unique_ptr<PackedStream>> owned = std::exchange(m_packed, {});
    const QStringList files = std::exchange(m_files, {});
    if (const std::optional<int> added = writeWhole(files, streams))
        return *added;
    // Each file is first packed on all cores into an archive of its own in a private folder
    // beside the archive; libzip then copies the packed entries without packing them again.
    QTemporaryDir work(QFileInfo(m_archive).absolutePath() + u"/.ZUREZERE_pack-XXXXXX"_s);
    if (!work.isValid())
        Fail(m_archive, work.errorString());
    std::vector<std::unique_ptr<zip_t, ZipDiscard>> packed;
    QStringList packedPaths;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        const QString target = work.filePath(QString::number(i) + u".zip"_s);
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        const auto stream = streams.find(path);
        try {
            packedPaths.append((stream != streams.end()
                                    ? PackSingleEntry(path, name, target, *stream->second, m_busy)
                                    : PackSingleEntry(path, name, target, CompressionLevel, m_busy))
                                   ? target
                                   : QString());
        } catch (const Error& e) {
            Fail(m_archive, QDir::toNativeSeparators(path) + u": "_s + e.message());
        }
    }

    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(m_archive).constData(), ZIP_CREATE, &code));
    if (!archive)
        Fail(m_archive, ZipErrorText(code));

    QStringList names;
    for (const QString& path : files)
        names.append(QFileInfo(path).fileName());
    // Entries this call replaces go first: libzip packs the data of a replaced entry at its
    // highest level whenever the old entry was packed at ours, which takes five times as long.
    // Entries of the set that this call does not write go too, so none of an earlier set stays.
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name != nullptr && isDropped(QString::fromUtf8(name), names) &&
            zip_delete(archive.get(), static_cast<zip_uint64_t>(i)) != 0)
            Fail(m_archive, ZipErrorText(archive.get()));
    }

    int added = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        zip_source_t* source = nullptr;
        if (!packedPaths[i].isEmpty()) {
            packed.emplace_back(zip_open(QFile::encodeName(packedPaths[i]).constData(), ZIP_RDONLY, &code));
            if (!packed.back())
                Fail(m_archive, QDir::toNativeSeparators(path) + u": "_s + ZipErrorText(code));
            source = zip_source_zip(archive.get(), packed.back().get(), 0, 0, 0, -1);
        } else {
            source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
        }
        if (!source)
            Fail(m_archive, QDir::toNativeSeparators(path) + u": "_s + ZipErrorText(archive.get()));
        const QByteArray name = names[i].toUtf8();
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            Fail(m_archive, ZipErrorText(archive.get()));
        }
        if (packedPaths[i].isEmpty() &&
            zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     CompressionLevel) != 0)
            Fail(m_archive, ZipErrorText(archive.get()));
        ++added;
    }
    // zip_close reads the sources, writes the temporary file and renames it; on failure the
    // handle stays open and the deleter discards it.
    if (zip_close(archive.get()) != 0)
        Fail(m_archive, ZipErrorText(archive.get()));
    archive.release();
    return added;
}

} // namespace zz
