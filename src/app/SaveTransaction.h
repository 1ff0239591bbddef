#pragma once

#include "support/SignalCleanup.h"

#include <functional>
#include <QString>
#include <QStringList>
#include <vector>

namespace zz {

// The files of one save into a folder, put in place together or not at all. Each new file is
// written complete under a name of its own beside its final name (stagedPath) and synced; then
// commit() writes a journal of what it is about to do, renames the new files over the old ones
// and removes the old files that the new set does not have. A save killed before the journal
// leaves only files of recognisable names, which the next save removes; one killed after it
// leaves the journal, and the next save completes the commit from it. Every name the save uses
// begins with Prefix, so nothing of it can be taken for a user's file.
// Used with the folder locked (FolderLock), so that no other save's files are in the folder.
class SaveTransaction {
public:
    static inline const QString Prefix = QStringLiteral(".ZUREZERE_save");

    // Completes a commit an earlier save left unfinished and removes what dead saves left.
    explicit SaveTransaction(const QString& folder);
    // Removes the new files unless they were committed.
    ~SaveTransaction();
    SaveTransaction(const SaveTransaction&) = delete;
    SaveTransaction& operator=(const SaveTransaction&) = delete;

    // Puts the final name `name` into the new set; where its new file is to be written.
    QString add(const QString& name);
    // Where the new file of `name` is written.
    QString stagedPath(const QString& name) const;
    // Takes `name` out of the new set again (a file that turned out not to be needed): its new
    // file, if there is one, is removed.
    void drop(const QString& name);
    // A file that commit() removes after the new ones are in place (an old file of the set that
    // this save does not write again); one that is missing or cannot be removed is passed over.
    void removeAfterCommit(const QString& name);
    // Throws zz::Error, before anything in the folder has changed, when a final name is held by
    // something a file cannot replace (a folder).
    void checkTargets() const;
    // Puts the new set in place. Throws zz::Error when a rename fails; the journal then stays
    // and the next save completes the commit.
    void commit();

    // The final path of `name`.
    QString finalPath(const QString& name) const;

    // Called before each change commit() makes in the folder, with its number from 0 (the
    // journal) on; a test ends the process there to see what a kill at that point leaves.
    static void setStepHookForTesting(std::function<void(int step)> hook);

private:
    void recover();
    void removeLeftovers() const;

    QString m_folder;
    QStringList m_names;
    QStringList m_removals;
    bool m_committed = false;
    // The new files go with a signal that ends the program before the commit; from the journal on
    // they are the set, and the next save completes it.
    std::vector<CleanupOnSignal> m_removeOnSignal;
};

} // namespace zz
