#pragma once

#include <QString>

namespace zz {

class RunReporter;

// The lock a save holds on its output folder, so that two saves into one folder never mix their
// sets: a lock file in the folder, locked by the system. A process that dies frees its lock, so
// the next save takes it over; the file it leaves is reused.
class FolderLock {
public:
    static inline const QString FileName = QStringLiteral(".ZUREZERE_save.lock");

    // Takes the lock of `folder` (which exists). While another save holds it, tells `reporter`
    // once that it waits and keeps the window painting; after `timeoutMs` throws zz::Error
    // naming the folder.
    FolderLock(const QString& folder, RunReporter& reporter, int timeoutMs);
    // Removes the lock file and frees the lock.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    QString m_path;
    int m_handle = -1;
};

} // namespace zz
