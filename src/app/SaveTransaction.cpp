/*
 * Replaces a set of files in a folder as one unit. Callers write each file at the staged path that
 * add() returns, may drop() it again, and then commit(), which records the names in a journal,
 * renames the staged files into place and deletes the listed old ones. Putting the journal in
 * place is the dividing point: before it the destructor removes the staged files, after it the
 * next transaction on the folder repeats the unfinished steps from the journal.
 */
#include "app/SaveTransaction.h"

#include "archive/ZipArchiver.h"
#include "support/CheckedFile.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The static inside the function gives all transactions of the process the same hook.
std::function<void(int)>& StepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void Step(int step)
{
    if (StepHook())
        StepHook()(step);
}

QString StagedName(const QString& name)
{
    return SaveTransaction::Prefix + u"-new."_s + name;
}

const QString JournalName = SaveTransaction::Prefix + u".journal"_s;
const QString JournalStagedName = SaveTransaction::Prefix + u"-journal.new"_s;
const QString LockName = SaveTransaction::Prefix + u".lock"_s;

// A name the journal may hold: a bare file name of the folder, none of ours.
bool PlainName(const QString& name)
{
    // Keeps recover() inside the folder: "ZUREZERE.001" passes, while "../x", an empty name and a
    // name with a leading dot do not.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.startsWith(u'.');
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a symbolic link, so a link whose target is gone would count as absent
    // without the second test.
    return info.exists() || info.isSymLink();
}

} // namespace

void SaveTransaction::setStepHookForTesting(std::function<void(int step)> hook)
{
    StepHook() = std::move(hook);
}

SaveTransaction::SaveTransaction(const QString& folder) : m_folder(folder)
{
    // Recovery must run first: a journal left behind may still need staged files that
    // removeLeftovers() would delete.
    recover();
    removeLeftovers();
}

SaveTransaction::~SaveTransaction()
{
    if (m_committed)
        return;
    for (const QString& name : m_names)
        QFile::remove(finalPath(StagedName(name)));
}

QString SaveTransaction::finalPath(const QString& name) const
{
    return m_folder.endsWith(u'/') ? m_folder + name : m_folder + u'/' + name;
}

QString SaveTransaction::add(const QString& name)
{
    // A repeated name gets the same staged path and no second entry. This keeps m_names and
    // m_removeOnSignal in step, index for index, which drop() relies on.
    if (!m_names.contains(name)) {
        m_names.append(name);
        m_removeOnSignal.push_back(CleanupOnSignal::RemovePath(stagedPath(name)));
    }
    return stagedPath(name);
}

QString SaveTransaction::stagedPath(const QString& name) const
{
    return finalPath(StagedName(name));
}

void SaveTransaction::drop(const QString& name)
{
    const qsizetype index = m_names.indexOf(name);
    if (index < 0)
        return;
    QFile::remove(stagedPath(name));
    m_names.removeAt(index);
    m_removeOnSignal.erase(m_removeOnSignal.begin() + index);
}

void SaveTransaction::removeAfterCommit(const QString& name)
{
    m_removals.append(name);
}

void SaveTransaction::checkTargets() const
{
    for (const QString& name : m_names) {
        const QFileInfo target(finalPath(name));
        if (!target.isSymLink() && target.exists() && !target.isFile())
            CheckedFile::Fail(target.filePath(), u"an ihrer Stelle steht ein Ordner"_s);
    }
}

void SaveTransaction::commit()
{
    // The journal first: from the moment it stands under its name, the set is committed.
    QByteArray journal;
    // One new file A.001 and one removal B.001 give the lines "+A.001", "-B.001" and "end";
    // recover() follows a journal only if it has the "end" line.
    for (const QString& name : m_names)
        journal += '+' + name.toUtf8() + '\n';
    for (const QString& name : m_removals)
        journal += '-' + name.toUtf8() + '\n';
    journal += "end\n";
    m_removeOnSignal.push_back(CleanupOnSignal::RemovePath(finalPath(JournalStagedName)));
    {
        const QString staged = finalPath(JournalStagedName);
        QFile::remove(staged);
        CheckedFile file(staged, finalPath(JournalName));
        file.write(journal.constData(), journal.size());
        file.finish();
    }
    int step = 0;
    Step(step++);
    m_removeOnSignal.clear(); // from here on the staged files are the set
    if (const int error = platform::ReplaceFile(finalPath(JournalStagedName), finalPath(JournalName))) {
        // m_committed is still false here, so the destructor clears the staged data files too.
        QFile::remove(finalPath(JournalStagedName));
        CheckedFile::Fail(finalPath(JournalName), SystemErrorText(error));
    }
    platform::SyncFolder(m_folder);
    // From now on the destructor must leave the staged files alone: if a rename below fails, they
    // and the journal stay for recover().
    m_committed = true;

    for (const QString& name : m_names) {
        Step(step++);
        if (const int error = platform::ReplaceFile(finalPath(StagedName(name)), finalPath(name)))
            CheckedFile::Fail(finalPath(name), SystemErrorText(error));
    }
    for (const QString& name : m_removals) {
        Step(step++);
        QFile::remove(finalPath(name));
    }
    // The folder is synced before the journal goes, so that the moves are not lost together with
    // the record needed to repeat them.
    platform::SyncFolder(m_folder);
    Step(step++);
    // Not synced: a journal that comes back after a power cut only repeats what was done.
    QFile::remove(finalPath(JournalName));
}

void SaveTransaction::recover()
{
    QFile file(finalPath(JournalName));
    if (!QFileInfo(file).isFile() || QFileInfo(file).isSymLink())
        return;
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // Written whole and synced before it was put in place; anything else is not ours to follow.
    if (!lines.contains("end")) {
        QFile::remove(file.fileName());
        return;
    }
    WriteLog(u"Unterbrochenes Speichern wird abgeschlossen: "_s + QDir::toNativeSeparators(m_folder), 1);
    // The line "end" yields the name "nd", which passes PlainName but has neither sign, so nothing
    // is done for it.
    for (const QByteArray& line : lines) {
        const QString name = QString::fromUtf8(line.mid(1));
        if (!PlainName(name))
            continue;
        // A staged file that is gone was moved before the interruption, and its line is skipped.
        // With three files and a stop after the first rename, two are left to move.
        if (line.startsWith('+') && Exists(finalPath(StagedName(name))))
            platform::ReplaceFile(finalPath(StagedName(name)), finalPath(name));
        else if (line.startsWith('-'))
            QFile::remove(finalPath(name));
    }
    platform::SyncFolder(m_folder);
    QFile::remove(file.fileName());
    platform::SyncFolder(m_folder);
}

void SaveTransaction::removeLeftovers() const
{
    const QDir folder(m_folder);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QFileInfo entry(folder.filePath(name));
        // The lock's name begins with the same prefix and has to be spared explicitly.
        if (name.startsWith(Prefix) && !name.startsWith(LockName)) {
            // A link to a folder is removed as a link, so that the contents of the folder it
            // points to stay.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        } else if (name.startsWith(ZipArchiver::PackFolderPrefix) &&
                   name.size() == ZipArchiver::PackFolderPrefix.size() + 6) {
            // Here only real folders go, and only those whose name has exactly six characters
            // after the prefix.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
        }
    }
}

} // namespace zz
