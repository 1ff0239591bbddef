#pragma once

#include "app/MakeCellSource.h"
#include "import/MappingFile.h"
#include "import/SpreadsheetReader.h"
#include "settings/SettingsValues.h"
#include "zurezere/RunContext.h"
#include "zurezere/RunState.h"

#include <functional>
#include <QDate>
#include <QString>

namespace zz {

class ImportReporter;

// One conversion run: a workbook becomes the ZUREZERE lines of one data set in the views.
// Owns the run values and the views; each run is given the settings it works with.
// Nothing is written to disk here (FileSetSaver does that, after the run or while it converts).
class ConversionRun {
public:
    explicit ConversionRun(ImportReporter& reporter);

    // Converts the workbook with `settings`, the current settings when the run starts; the run
    // works on its own copy of them. The outcome shows in saveEnabled() (true only after the reader
    // accepted the table), in "Fehler beim Konvertieren" through the reporter, and in the views.
    // zz::Error from opening or reading the workbook passes through; the run then stops where
    // it was, without timing text and with saving disabled.
    // `beginWriting`, when given, is called once, before the first article is converted (or after
    // an accepted table without any): a run that no window shows puts its lines into their files
    // from there on (FileSetSaver's streamed save); what it throws ends the run as a reading
    // error does. A table the reader rejects never calls it.
    void StartConversion(const QString& path, const SettingsValues& settings,
                         const std::function<void()>& beginWriting = {});

    // Disables saving, clears the views, writes the hint lines and sets the run's reader mode, as
    // `settings` say.
    void ResetConversion(const SettingsValues& settings);

    // Reads the run's mapping file and puts its [Static] values into the run values; returns the
    // file for the reader (its headings and heading row). An empty path reads nothing and returns
    // "no mapping file". Throws MappingFileError naming the file and the cause when the file
    // cannot be used; the run values are then unchanged.
    MappingFile ReadStaticValues(const QString& mapFile);

    // The mapping file a run of `workbook` reads: the standing MapFile when one is named, else the
    // workbook's path with ".txt" when such a file exists, else none (empty).
    QString MappingFileFor(const QString& workbook) const;

    // True after a run whose table the reader accepted, until the next ResetConversion.
    bool saveEnabled() const { return m_saveEnabled; }
    // Called whenever saveEnabled() changes (the window's save button and menu item).
    void setSaveEnabledHandler(std::function<void(bool)> handler)
    {
        m_saveEnabledHandler = std::move(handler);
    }

    // The values of the current (or last) run; each run starts them anew.
    RunValues& values() { return m_values; }
    const RunValues& values() const { return m_values; }
    // The values that outlive a run: the output folder and the mapping file named for all runs.
    StandingValues& standing() { return m_standing; }
    const StandingValues& standing() const { return m_standing; }
    // The reader mode of the current (or last) run: the settings', or automation for ".xls".
    bool internalReader() const { return m_internalReader; }
    Views& views() { return m_views; }
    const Views& views() const { return m_views; }
    ImportReporter& reporter() { return m_reporter; }

    // Tests: the cell sources the reader uses, and the date of the header record.
    void setCellSourceFactory(CellSourceFactory factory) { m_cellSources = std::move(factory); }
    void setDateSource(std::function<QDate()> today) { m_today = std::move(today); }

private:
    void setSaveEnabled(bool enabled);

    ImportReporter& m_reporter;
    StandingValues m_standing;
    RunValues m_values;
    bool m_internalReader = true;
    Views m_views;
    bool m_saveEnabled = false;
    std::function<void(bool)> m_saveEnabledHandler;
    CellSourceFactory m_cellSources = MakeCellSource;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
};

} // namespace zz
