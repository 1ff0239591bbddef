/*
 * Adds files to a zip archive by writing a new one and, unless a target was set, putting it in the
 * place of the old. add() first finds out which earlier entries stay. If neither an entry nor a
 * comment does, writeWhole() writes the archive directly; otherwise, or if that grows too large,
 * writeWithLibzip() packs the files singly and lets libzip join them with the kept entries.
 * Streams handed in with addPackedFile() save the packing on both ways, provided the file still
 * has the size they were made from.
 */
#include "archive/ZipArchiver.h"

#include "archive/ArchiveErrorText.h"
#include "archive/DeflatedArchiveWriter.h"
#include "archive/StreamPacker.h"
#include "support/CheckedFile.h"
#include "support/Error.h"
#include "support/LibraryFileName.h"
#include "support/Platform.h"
#include "support/SignalCleanup.h"
#include "support/SystemErrorText.h"

#include <memory>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <vector>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// zip_discard() closes a handle without writing, which suits archives that are just read as well
// as a new one given up after an error.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

const QString ArchiveFailure = u"Das Archiv %1 konnte nicht geschrieben werden: %2"_s;

// The message names the archive the user knows, also when the file that failed is a temporary one.
[[noreturn]] void Fail(const QString& archive, const QString& cause)
{
    throw Error(ArchiveFailure.arg(QDir::toNativeSeparators(archive), cause));
}

QString OpenErrorText(int code)
{
    // zip_open() reports a bare number, while the text is made from a zip_error_t, which has to be
    // released again after use.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ArchiveErrorText(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

// The earlier archive: open for reading when it could be read, with the entries that stay.
struct ZipArchiver::Old {
    // Has to stay open until the new archive is closed, since libzip reads the data of the kept
    // entries at that point.
    std::unique_ptr<zip_t, ZipDiscard> archive;
    std::vector<zip_uint64_t> kept;
    QByteArray comment;
};

ZipArchiver::ZipArchiver() = default;
ZipArchiver::~ZipArchiver() = default;

void ZipArchiver::addFile(const QString& path, const QString& entryName)
{
    // m_files and m_names run in step: the same index means the same file.
    m_files.append(path);
    m_names.append(entryName.isEmpty() ? QFileInfo(path).fileName() : entryName);
}

void ZipArchiver::addPackedFile(const QString& path, std::unique_ptr<PackedStream> packed,
                                const QString& entryName)
{
    addFile(path, entryName);
    // Keyed by path, so a second stream for a path replaces the first. Without a stream the file
    // is packed in add().
    if (packed)
        m_packed[path] = std::move(packed);
}

QString ZipArchiver::UnreadableCause(const QString& path)
{
    const QFileInfo file(path);
    // To add() a link, a folder or a missing path is no earlier archive either, so there is no
    // cause to tell.
    if (file.isSymLink() || !file.isFile())
        return {};
    int code = 0;
    zip_t* archive = zip_open(zz::LibraryFileName(path).constData(), ZIP_RDONLY, &code);
    if (archive == nullptr)
        return OpenErrorText(code);
    zip_discard(archive);
    return {};
}

std::map<QString, PackedStream*> ZipArchiver::matchingStreams() const
{
    std::map<QString, PackedStream*> streams;
    for (const auto& [path, packed] : m_packed) {
        // A file whose length has changed no longer fits its stream and is packed anew from the
        // disk. The pointers in the result stay owned by m_packed.
        const QFileInfo file(path);
        if (m_files.contains(path) && file.isFile() && file.size() == packed->size)
            streams[path] = packed.get();
    }
    return streams;
}

bool ZipArchiver::isDropped(const QString& entry) const
{
    // New names have to match exactly, managed ones in any case: adding a.txt leaves an A.TXT in
    // the archive unless that name is managed. Managed entries go even when no new file replaces
    // them.
    return m_names.contains(entry) || m_managed.contains(entry, Qt::CaseInsensitive);
}

std::optional<int> ZipArchiver::writeWhole(const QString& target,
                                           const std::map<QString, PackedStream*>& packed)
{
    CheckedFile out(target, m_archive, ArchiveFailure);
    DeflatedArchiveWriter writer(out.device());
    for (int i = 0; i < m_files.size(); ++i) {
        try {
            const QByteArray name = m_names[i].toUtf8();
            // Looked up by path, so a file listed under two names has its stream copied twice.
            const auto stream = packed.find(m_files[i]);
            if (!(stream != packed.end() ? writer.addPacked(m_files[i], name, *stream->second, m_busy)
                                         : writer.add(m_files[i], name, CompressionLevel, m_busy)))
                return std::nullopt; // too large for an archive without zip64: libzip writes it
        } catch (const Error& e) {
            // The writer's error holds just the cause; the archive's path is added here.
            Fail(m_archive, e.message());
        }
    }
    try {
        writer.finish();
    } catch (const Error& e) {
        Fail(m_archive, e.message());
    }
    // The writer leaves the device behind the last byte it wrote, so the position is the length of
    // the archive.
    out.finish(out.device().pos());
    return int(m_files.size());
}

int ZipArchiver::writeWithLibzip(const QString& target, const Old& old,
                                 const std::map<QString, PackedStream*>& streams)
{
    // Each file is first packed on all cores into an archive of its own in a private folder
    // beside the archive; libzip then copies the packed entries without packing them again.
    QTemporaryDir work(QFileInfo(target).absolutePath() + u'/' + PackFolderPrefix + u"XXXXXX"_s);
    if (!work.isValid())
        Fail(m_archive, SystemErrorText(EACCES));
    // A signal that ends the program while it packs takes the folder with it.
    const CleanupOnSignal removeOnSignal = CleanupOnSignal::RemovePath(work.path());
    // Runs in step with m_files. An empty string marks a file too large for a single archive,
    // which libzip packs itself further down.
    QStringList packedPaths;
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& path = m_files[i];
        // Numbered, as files from different folders may have the same name.
        const QString single = work.filePath(QString::number(i) + u".zip"_s);
        const QByteArray name = m_names[i].toUtf8();
        const auto stream = streams.find(path);
        try {
            packedPaths.append((stream != streams.end()
                                    ? PackSingleEntry(path, name, single, *stream->second, m_busy)
                                    : PackSingleEntry(path, name, single, CompressionLevel, m_busy))
                                   ? single
                                   : QString());
        } catch (const Error& e) {
            Fail(m_archive, e.message());
        }
    }

    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(zz::LibraryFileName(target).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive)
        Fail(m_archive, OpenErrorText(code));

    // The entries that stay from the earlier archive, copied as they are stored.
    for (const zip_uint64_t index : old.kept) {
        // libzip hands the name out as UTF-8 whatever encoding it is stored in, which fits the
        // UTF-8 flag given with it below.
        const char* name = zip_get_name(old.archive.get(), index, ZIP_FL_ENC_GUESS);
        zip_source_t* source = zip_source_zip(archive.get(), old.archive.get(), index, 0, 0, -1);
        if (name == nullptr || source == nullptr)
            Fail(m_archive, ArchiveErrorText(old.archive.get()));
        if (zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add() takes the source over when it succeeds; after a failure it is still
            // ours to free.
            zip_source_free(source);
            Fail(m_archive, ArchiveErrorText(archive.get()));
        }
    }
    if (!old.comment.isEmpty() && zip_set_archive_comment(archive.get(), old.comment.constData(),
                                                          zip_uint16_t(old.comment.size())) != 0)
        Fail(m_archive, ArchiveErrorText(archive.get()));

    // These archives stay open until zip_close() has read their data. Being declared after the
    // folder, they are closed before it is deleted.
    std::vector<std::unique_ptr<zip_t, ZipDiscard>> packed;
    int added = 0;
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& path = m_files[i];
        zip_source_t* source = nullptr;
        if (!packedPaths[i].isEmpty()) {
            packed.emplace_back(zip_open(zz::LibraryFileName(packedPaths[i]).constData(), ZIP_RDONLY, &code));
            if (!packed.back())
                Fail(m_archive, OpenErrorText(code));
            // Entry 0 is the one entry of a single archive; start 0 and length -1 take it whole,
            // so its deflate data can be copied.
            source = zip_source_zip(archive.get(), packed.back().get(), 0, 0, 0, -1);
        } else {
            source = zip_source_file(archive.get(), zz::LibraryFileName(path).constData(), 0, -1);
        }
        if (!source)
            Fail(m_archive, ArchiveErrorText(archive.get()));
        const QByteArray name = m_names[i].toUtf8();
        // With ZIP_FL_OVERWRITE a later file takes the place of an earlier one in the list that
        // has the same name.
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            Fail(m_archive, ArchiveErrorText(archive.get()));
        }
        // Method and level matter just for files that libzip reads from the disk; the others bring
        // their deflate stream along.
        if (packedPaths[i].isEmpty() &&
            zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     CompressionLevel) != 0)
            Fail(m_archive, ArchiveErrorText(archive.get()));
        ++added;
    }
    // zip_close reads the sources, writes a temporary file and renames it to `target`; on
    // failure the handle stays open and the deleter discards it.
    if (zip_close(archive.get()) != 0)
        Fail(m_archive, ArchiveErrorText(archive.get()));
    // A successful zip_close() has freed the handle, so the deleter must not touch it again.
    archive.release();
    // libzip has closed its own file, so the archive is opened anew to have a handle for syncing,
    // before add() puts it in place.
    QFile written(target);
    if (!written.open(QIODevice::ReadOnly))
        Fail(m_archive, SystemErrorText(ENOENT));
    if (const int error = platform::SyncFile(written.handle()))
        Fail(m_archive, SystemErrorText(error));
    return added;
}

int ZipArchiver::add()
{
    // The list and the streams go, also when adding fails.
    const std::map<QString, PackedStream*> streams = matchingStreams();
    // `streams` points into m_packed, so the lists may be cleared no earlier than at the end of
    // the function.
    const auto clear = qScopeGuard([this] {
        m_files.clear();
        m_names.clear();
        m_packed.clear();
    });
    m_unreadable.clear();

    Old old;
    const QFileInfo earlier(m_archive);
    if (!earlier.isSymLink() && earlier.isFile()) {
        int code = 0;
        old.archive.reset(zip_open(zz::LibraryFileName(m_archive).constData(), ZIP_RDONLY, &code));
        if (!old.archive) {
            // This is no error: nothing is kept, the archive is written anew, and the cause stays
            // in m_unreadable after the call.
            m_unreadable = OpenErrorText(code);
        } else {
            // Read raw, so that the comment's bytes reach the new archive unchanged whatever their
            // encoding.
            int commentLength = 0;
            if (const char* comment =
                    zip_get_archive_comment(old.archive.get(), &commentLength, ZIP_FL_ENC_RAW))
                old.comment = QByteArray(comment, commentLength);
            const zip_int64_t count = zip_get_num_entries(old.archive.get(), 0);
            for (zip_int64_t i = 0; i < count; ++i) {
                const char* name = zip_get_name(old.archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
                // An entry whose name cannot be read is kept, which makes writeWithLibzip() fail
                // instead of losing it silently.
                if (name == nullptr || !isDropped(QString::fromUtf8(name)))
                    old.kept.push_back(zip_uint64_t(i));
            }
        }
    }

    // Without m_target the new archive is staged in the archive's own folder and replaces it at
    // the end. With it the result stays at m_target and the archive is left as it is.
    const bool standalone = m_target.isEmpty();
    const QString target = standalone ? QFileInfo(m_archive).absolutePath() + u'/' + StagedPrefix +
                                            QFileInfo(m_archive).fileName()
                                      : m_target;
    if (standalone)
        QFile::remove(target);
    // Removes the unfinished file on any exception from here to dismiss().
    auto removeTarget = qScopeGuard([&] { QFile::remove(target); });
    int added = 0;
    std::optional<int> whole;
    // With a.txt and b.txt in the archive, adding b.txt keeps index 0 and goes through libzip,
    // while adding both keeps nothing and is written whole. A comment alone needs libzip too, as
    // the direct writer writes an empty one.
    if (old.kept.empty() && old.comment.isEmpty())
        whole = writeWhole(target, streams);
    if (whole) {
        added = *whole;
    } else {
        // Clears what an attempt that grew too large left behind, since libzip opens the target
        // with ZIP_EXCL and would refuse an existing file.
        QFile::remove(target);
        added = writeWithLibzip(target, old, streams);
    }
    if (standalone) {
        // Up to this point the earlier archive has only been read, so a failure before it leaves
        // that archive as it was.
        if (const int error = platform::ReplaceFile(target, m_archive))
            Fail(m_archive, SystemErrorText(error));
    }
    removeTarget.dismiss();
    return added;
}

} // namespace zz
