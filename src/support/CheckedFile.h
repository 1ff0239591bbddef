#pragma once

#include <functional>
#include <memory>
#include <QFile>
#include <QString>

namespace zz {

// A file of a save, created new under a name of its own and written with every step checked:
// each write, the flush, the sync, and at the end the size on disk against the bytes written.
// A name that exists already (a file, a folder, a link, dangling or not) fails the open, so it is
// never written through a link. Every failure throws zz::Error naming `shownPath` (the file's
// final name, the one the user knows) and the cause in German.
class CheckedFile {
public:
    static inline const QString FileFailure =
        QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2");

    // `failure` is the message of a failure, with %1 for the shown path and %2 for the cause.
    CheckedFile(const QString& path, const QString& shownPath, const QString& failure = FileFailure);
    // Closes the file; it stays on disk (the caller removes or renames it).
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    void write(const char* data, qint64 size);
    // Everything written so far, handed to the system. Throws.
    void flush();
    // Syncs the file to the disk and keeps the outcome for finish(); never throws, so that
    // several files can be synced side by side.
    void sync();
    // Flushes, syncs unless sync() did, checks that the file on disk holds `size` bytes (-1: the
    // bytes written through write()) and closes it. Throws.
    void finish(qint64 size = -1);

    // For writers that write into the device themselves (the archive); unbuffered.
    QFileDevice& device() { return *m_file; }
    const QString& path() const { return m_path; }
    const QString& shownPath() const { return m_shown; }
    qint64 written() const { return m_written; }

    [[noreturn]] void fail(int errnoValue) const;
    [[noreturn]] void fail(const QString& cause) const;
    [[noreturn]] static void Fail(const QString& shownPath, const QString& cause);

    // Replaces the file object a CheckedFile writes through (a seam for tests that need a disk
    // that fails at a given byte); empty: a plain QFile.
    using Factory = std::function<std::unique_ptr<QFile>(const QString& path)>;
    static void setFactoryForTesting(Factory factory);

private:
    QString m_path;
    QString m_shown;
    QString m_failure;
    std::unique_ptr<QFile> m_file;
    qint64 m_written = 0;
    bool m_synced = false;
    int m_syncError = 0;
};

} // namespace zz
