#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QString>
#include <QStringList>

struct zip;

namespace zz {

struct PackedStream;

// The archive of a saved file set. Files are put on a list first and then added in one go.
// The archive is always written as a new file: entries of the earlier archive that this call
// does not replace, and that are not of a managed name (setManagedNames), are copied over from
// it; an earlier archive that cannot be read is replaced (unreadableCause tells why).
// Our block packer writes the archive whole; libzip's way takes over where entries of the
// earlier archive are copied, or a file is too large for an archive without zip64.
class ZipArchiver {
public:
    // Deflate level of the entries, on the scale of our block packer (0 to 3): level 2 packs a
    // large file set about six times as fast as zlib at its level 2 and a little smaller. A file
    // too large for the block packer is packed by libzip at zlib's level of the same number.
    static constexpr int CompressionLevel = 2;

    // The private folder in which libzip's way packs each file first, beside the new archive.
    static inline const QString PackFolderPrefix = QStringLiteral(".ZUREZERE_pack-");
    // Without a target file (setTargetFile), the new archive is written under this prefix and
    // its name beside the archive first.
    static inline const QString StagedPrefix = QStringLiteral(".ZUREZERE_save-new.");

    ZipArchiver();
    ~ZipArchiver();

    // The archive's name: the earlier archive is read from there, and messages name it.
    void setArchiveFile(const QString& path) { m_archive = path; }
    QString archiveFile() const { return m_archive; }
    // Where the new archive is written, a name that must not exist yet (the caller puts it in
    // place). Empty, as at the start: beside the archive, put in its place by add().
    void setTargetFile(const QString& path) { m_target = path; }

    // Puts a file on the list; its entry name is `entryName`, or the bare file name.
    void addFile(const QString& path, const QString& entryName = {});
    // Puts a file on the list with its bytes already packed (StreamPacker); the stream stands in
    // for the file when it is of the file's size, otherwise the file is packed as any other.
    void addPackedFile(const QString& path, std::unique_ptr<PackedStream> packed,
                       const QString& entryName = {});
    const QStringList& files() const { return m_files; }

    // The bare entry names that belong to the file set (letters compared without regard to
    // case): after add() the archive holds an entry of such a name only where the list had a file
    // of it, so no entry of an earlier set outlives the save. Entries in folders are not managed.
    void setManagedNames(const QStringList& names) { m_managed = names; }

    // Called every few megabytes while the files are packed, so that a window keeps repainting.
    void setBusyHandler(std::function<void()> handler) { m_busy = std::move(handler); }

    // Adds the listed files into the new archive. Returns the number of files added; the list is
    // empty afterwards, also when adding fails. Throws zz::Error naming the archive and the cause
    // in German when it cannot be written; the earlier archive then stays as it was.
    int add();

    // Why `path`, a regular file, cannot be read as an archive; empty when it can, or when there
    // is no regular file of that name (a link is not read: it is replaced).
    static QString UnreadableCause(const QString& path);
    // After add(): why the earlier archive could not be read and was replaced, or empty.
    const QString& unreadableCause() const { return m_unreadable; }

private:
    struct Old;
    // Written whole by the block packer; std::nullopt leaves it to libzip.
    std::optional<int> writeWhole(const QString& target, const std::map<QString, PackedStream*>& packed);
    int writeWithLibzip(const QString& target, const Old& old,
                        const std::map<QString, PackedStream*>& packed);

    // The packed stream of each listed file that has one and still matches it.
    std::map<QString, PackedStream*> matchingStreams() const;

    // True for an existing entry that add() drops: one it replaces or one of a managed name.
    bool isDropped(const QString& entry) const;

    QString m_archive;
    QString m_target;
    QStringList m_files;
    QStringList m_names;
    QStringList m_managed;
    QString m_unreadable;
    std::function<void()> m_busy;
    std::map<QString, std::unique_ptr<PackedStream>> m_packed;
};

} // namespace zz
