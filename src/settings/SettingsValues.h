#pragma once

#include <QString>

namespace zz {

// What the settings dialog's controls hold; field names are the controls' names. A new value
// holds the controls' initial states (SettingsTable).
struct SettingsValues {
    SettingsValues();

    QString InfoText1;
    QString InfoText2;
    QString InfoText3;
    QString Edit_Hauptwarengruppe;
    QString Edit_Hauptwarengruppelang;
    QString EDIT_Waehrung;
    QString DefaultEinheit;
    bool AutomatischSpeichern = false;
    bool CB1InternenExcelReader = false;
    bool CheckBoxUmlaute = false;
    bool CB_NOWRAP = false;
};

// `values` with each blank default-value field (blank after trimming blanks and control
// characters) set to its default ("ZUV", "ZUV Hauptwarengruppe", "EUR", "ST"); a field that is
// not blank is kept as it is, untrimmed. This is what SetDefaultValues does to the current
// settings, and what a run does to its own copy before it reads them.
SettingsValues WithDefaults(SettingsValues values);

} // namespace zz
