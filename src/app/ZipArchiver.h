#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QString>
#include <QStringList>

namespace zz {

struct PackedStream;

// The archive of a saved file set. Files are put on a list first and then added in one go;
// an existing archive is opened and an entry of the same name is replaced; an entry of a
// managed name (setManagedNames) that is not on the list is removed; other entries stay.
// The new archive is written to a temporary file beside it and renamed into place when it is
// complete (by our block packer when no other entry stays, otherwise by libzip).
class ZipArchiver {
public:
    // Deflate level of the entries, on the scale of our block packer (0 to 3): level 2 packs a
    // large file set about six times as fast as zlib at its level 2 and a little smaller. A file
    // too large for the block packer is packed by libzip at zlib's level of the same number.
    static constexpr int CompressionLevel = 2;

    ZipArchiver();
    ~ZipArchiver();

    void setArchiveFile(const QString& path) { m_archive = path; }
    QString archiveFile() const { return m_archive; }

    // Puts a file on the list; its entry name is the bare file name.
    void addFile(const QString& path) { m_files.append(path); }
    // Puts a file on the list with its bytes already packed (StreamPacker); the stream stands in
    // for the file when it is of the file's size, otherwise the file is packed as any other.
    void addPackedFile(const QString& path, std::unique_ptr<PackedStream> packed);
    const QStringList& files() const { return m_files; }

    // The bare entry names that belong to the file set (letters compared without regard to
    // case): after add() the archive holds an entry of such a name only where the list had a file
    // of it, so no entry of an earlier set outlives the save. Entries in folders are not managed.
    void setManagedNames(const QStringList& names) { m_managed = names; }

    // Called every few megabytes while the files are packed, so that a window keeps repainting.
    void setBusyHandler(std::function<void()> handler) { m_busy = std::move(handler); }

    // Adds the listed files and closes the archive. Returns the number of files added; the list
    // is empty afterwards, also when adding fails. Throws zz::Error naming the archive and the
    // cause when the archive cannot be opened or written; the earlier archive then stays as it was.
    int add();

private:
    // A new archive, or one that holds nothing but entries this call replaces, is written whole
    // by the block packer and put in place when complete: packing each file into an archive of
    // its own for libzip to copy wrote every packed byte twice. std::nullopt leaves it to libzip.
    std::optional<int> writeWhole(const QStringList& files, const std::map<QString, PackedStream*>& packed);

    // The packed stream of each listed file that has one and still matches it.
    std::map<QString, PackedStream*> matchingStreams() const;

    // True for an existing entry that add() drops: one it replaces or one of a managed name.
    bool isDropped(const QString& entry, const QStringList& added) const;

    QString m_archive;
    QStringList m_files;
    QStringList m_managed;
    std::function<void()> m_busy;
    std::map<QString, std::unique_ptr<PackedStream>> m_packed;
};

} // namespace zz
