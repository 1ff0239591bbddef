#pragma once

#include "archive/ZipArchiver.h"
#include "settings/SettingsValues.h"
#include "zurezere/RunState.h"

#include <atomic>
#include <map>
#include <memory>
#include <QString>

namespace zz {

class CheckedFile;
class RunReporter;
class SaveTransaction;
class StreamPacker;
struct PackedStream;

// Writes the views of the last run as a ZUREZERE file set into one folder: ZUREZERE.001,
// ZUREZERE.WRG, ZUREZERE.RAB and DATPREIS.001 (these two only when they hold more than the
// header), the log copy, and the archive of the data files. The window saves the lines its views
// hold (SaveZurezereFiles); a batch writes them as the run makes them (BeginStreamedSave).
class FileSetSaver {
public:
    static inline const QString Artikeldatei = QStringLiteral("ZUREZERE.001");
    static inline const QString Warengruppendatei = QStringLiteral("ZUREZERE.WRG");
    static inline const QString Rabattdatei = QStringLiteral("ZUREZERE.RAB");
    static inline const QString Preisdatei = QStringLiteral("DATPREIS.001");
    static inline const QString Logkopie = QStringLiteral("PlexaZUREZERE4Konverter.LOG");

    // `settings` are read when a file is written and must outlive the saver.
    FileSetSaver(RunValues& values, Views& views, const SettingsValues& settings, RunReporter& reporter);
    // A streamed save not finished goes with everything it wrote (see BeginStreamedSave).
    ~FileSetSaver();
    FileSetSaver(const FileSetSaver&) = delete;
    FileSetSaver& operator=(const FileSetSaver&) = delete;

    // Creates the folder (with parents) and replaces the set in it as a whole: the data files,
    // the log copy and the archive "ZUREZERE_" + file name of InFile + ".zip" are written and
    // synced under staged names first, then put in place together (SaveTransaction); the old
    // discount and price files go only then. Re-sorts Waren. Holds the folder's lock meanwhile
    // (FolderLock): a second save into the folder waits for it.
    // Afterwards the archive's entries of the four data-file names are exactly the files this
    // save wrote; entries of other names that a user put into a readable archive stay.
    // Any failure before the set is put in place throws zz::Error naming the file (or the
    // folder, or the archive) and the cause in German, and leaves the folder as it was.
    void SaveZurezereFiles(const QString& directory);

    // The save of a run that no window shows, written while the run converts, so that its lines
    // are never all held: takes the lock of `directory` (which exists), starts the transaction and
    // from then on Data, Preise and RichEdit_Error pass their lines straight into the staged
    // article file, price file and log copy (the article file packed for the archive as it is
    // written); the lines they held so far go first. Waren and Rabatte stay in the views.
    // Call before the run converts its rows, after the views were reset. Throws zz::Error as
    // SaveZurezereFiles does; nothing is in place then.
    void BeginStreamedSave(const QString& directory);
    // Ends the streamed save: writes Waren (sorted) and Rabatte, drops the price file when it holds
    // the header only, syncs and checks every file, packs the archive and puts the set in place,
    // then shows the message about an unreadable earlier archive. The views that passed their
    // lines on are empty afterwards. Throws zz::Error as SaveZurezereFiles does; the folder then
    // stays as it was. Without finishing, the saver's end removes what the save wrote.
    void FinishStreamedSave();
    bool streaming() const { return m_streamed != nullptr; }

    // Writes the view line by line with CR LF, in the ZUREZERE code page when CheckBoxUmlaute
    // is checked (with progress every 500 lines), otherwise in Windows-1252. The file appears
    // under its name only when complete and synced; until then an earlier file stays.
    void SaveViewToFile(const LineList& view, const QString& path);

    // How long a save waits for another save into the same folder before it gives up.
    void setLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    // Puts the file on the archive's list when it exists (and logs it).
    void AddFileToZip(const QString& path);

    // Sorts the lines without regard to case in the user's collation and puts them back from
    // the last to the first, so the header ("V ") stays in front of the groups ("S;").
    static void ResortWaren(LineList& waren);

    // The archive's file name for a workbook.
    static QString ArchiveName(const QString& inFile);

private:
    // The save with the folder locked; why the earlier archive could not be read, or empty.
    QString SaveLocked(const QString& directory);
    // Writes the view as SaveViewToFile does into the new file `path` (not yet finished);
    // errors name `shown`. With `progress` the line count goes there instead of to the reporter,
    // for a file written on another thread. With `packer` the bytes go there too. `extraLines`
    // follow the view's.
    std::unique_ptr<CheckedFile> WriteView(const LineList& view, const QString& path, const QString& shown,
                                           std::atomic<qsizetype>* progress, StreamPacker* packer = nullptr,
                                           const QStringList& extraLines = {});
    // Keeps the window painting until `done`, showing `lines` in the status panel for the
    // code page 850 set.
    void WaitShowingProgress(const std::atomic<bool>& done, const std::atomic<qsizetype>& lines);
    // Packs the data files of `directory` into the archive of the workbook; `packed` holds
    // the named files' bytes packed while they were written, where they could be.
    void PackArchive(const QString& directory, SaveTransaction& transaction,
                     std::map<QString, std::unique_ptr<PackedStream>> packed);
    // Ends the passing of the views' lines into the streamed files; they are empty afterwards.
    void StopPassingLines();

    RunValues& m_values;
    Views& m_views;
    const SettingsValues& m_settings;
    RunReporter& m_reporter;
    ZipArchiver m_zip;
    int m_lockTimeoutMs = 10000;
    struct Streamed;
    std::unique_ptr<Streamed> m_streamed;
};

} // namespace zz
