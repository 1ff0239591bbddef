#pragma once

#include "app/ZipArchiver.h"
#include "settings/SettingsValues.h"
#include "zurezere/RunState.h"

#include <atomic>
#include <memory>
#include <QString>

class QSaveFile;

namespace zz {

class RunReporter;
class StreamPacker;
struct PackedStream;

// Writes the views of the last run as a ZUREZERE file set into one folder: ZUREZERE.001,
// ZUREZERE.WRG, ZUREZERE.RAB and DATPREIS.001 (these two only when they hold more than the
// header), the log copy, and the archive of the data files.
class FileSetSaver {
public:
    static inline const QString Artikeldatei = QStringLiteral("ZUREZERE.001");
    static inline const QString Warengruppendatei = QStringLiteral("ZUREZERE.WRG");
    static inline const QString Rabattdatei = QStringLiteral("ZUREZERE.RAB");
    static inline const QString Preisdatei = QStringLiteral("DATPREIS.001");
    static inline const QString Logkopie = QStringLiteral("PlexaZUREZERE4Konverter.LOG");

    // `settings` are read when a file is written and must outlive the saver.
    FileSetSaver(RunValues& values, Views& views, const SettingsValues& settings, RunReporter& reporter);

    // Creates the folder (with parents), deletes the four data files of an earlier set, writes
    // the set and the archive "ZUREZERE_" + file name of InFile + ".zip". Re-sorts Waren.
    // Afterwards the archive's entries of the four data-file names are exactly the files this
    // save wrote; entries of other names that a user put there stay.
    // A file that cannot be written throws zz::Error naming it and the cause; the files
    // written before it stay, the later ones and the archive are not written.
    void SaveZurezereFiles(const QString& directory);

    // Writes the view line by line with CR LF, in the ZUREZERE code page when CheckBoxUmlaute
    // is checked (with progress every 500 lines), otherwise in Windows-1252. The file appears
    // under its name only when complete; an earlier file of that name is removed first.
    void SaveViewToFile(const LineList& view, const QString& path);

    // Puts the file on the archive's list when it exists (and logs it).
    void AddFileToZip(const QString& path);

    // Sorts the lines without regard to case in the user's collation and puts them back from
    // the last to the first, so the header ("V ") stays in front of the groups ("S;").
    static void ResortWaren(LineList& waren);

    // The archive's file name for a workbook.
    static QString ArchiveName(const QString& inFile);

private:
    // Writes the view as SaveViewToFile does into a file that is not yet in place (commit()
    // puts it there). With `progress` the line count goes there instead of to the reporter, for
    // a file written on another thread. With `packer` the bytes go there too.
    std::unique_ptr<QSaveFile> WriteView(const LineList& view, const QString& path,
                                         std::atomic<qsizetype>* progress, StreamPacker* packer = nullptr);
    // Keeps the window painting until `done`, showing `lines` in the status panel for the
    // code page 850 set.
    void WaitShowingProgress(const std::atomic<bool>& done, const std::atomic<qsizetype>& lines);
    // Packs the data files of `directory` into the archive of the workbook; `packedData` holds
    // the article file's bytes packed while it was written, if they could be.
    void PackArchive(const QString& directory, std::unique_ptr<PackedStream> packedData);

    RunValues& m_values;
    Views& m_views;
    const SettingsValues& m_settings;
    RunReporter& m_reporter;
    ZipArchiver m_zip;
};

} // namespace zz
