/*
 * Holds one save's claim on an output folder for as long as the object lives. The constructor
 * polls the system lock on a file inside the folder and returns only once it has the handle; the
 * destructor gives path and handle back for release.
 */
#include "app/FolderLock.h"

#include "support/Error.h"
#include "support/Platform.h"
#include "support/RunReporter.h"
#include "support/SystemErrorText.h"

#include <chrono>
#include <QDeadlineTimer>
#include <QDir>
#include <thread>

using namespace Qt::StringLiterals;

namespace zz {

FolderLock::FolderLock(const QString& folder, RunReporter& reporter, int timeoutMs)
    : m_path(QDir(folder).filePath(FileName))
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const QDeadlineTimer deadline(timeoutMs);
    bool told = false;
    for (;;) {
        int error = 0;
        m_handle = platform::LockFile(m_path, error);
        if (m_handle >= 0)
            return;
        // Error 0 without a handle means the lock is taken, which is worth waiting for; any other
        // code ends the attempt at once.
        if (error != 0)
            throw Error(u"Der Ordner %1 kann nicht gesperrt werden: %2"_s.arg(shown, SystemErrorText(error)));
        // Tested after the attempt, so even a timeout of 0 tries the lock once.
        if (deadline.hasExpired())
            throw Error(
                u"In den Ordner %1 speichert gerade ein anderer Vorgang; nichts wurde gespeichert."_s.arg(
                    shown));
        if (!told) {
            reporter.showNote(
                u"Warte auf den Ordner %1: ein anderer Vorgang speichert gerade dort …"_s.arg(shown));
            told = true;
        }
        reporter.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FolderLock::~FolderLock()
{
    platform::UnlockFile(m_path, m_handle);
}

} // namespace zz
