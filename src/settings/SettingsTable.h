#pragma once

#include "settings/SettingsValues.h"

#include <cstddef>
#include <QString>
#include <QStringView>
#include <span>

namespace zz {

// The eleven settings, in the order of SettingsTable().
enum class Setting {
    InfoText1,
    InfoText2,
    InfoText3,
    Edit_Hauptwarengruppe,
    Edit_Hauptwarengruppelang,
    EDIT_Waehrung,
    AutomatischSpeichern,
    CheckBoxUmlaute,
    CB1InternenExcelReader,
    CB_NOWRAP,
    DefaultEinheit,
};

constexpr std::size_t SettingCount = static_cast<std::size_t>(Setting::DefaultEinheit) + 1;

// The control that edits a setting in the dialog.
enum class SettingControl {
    OwnerField, // read-only one-line edit showing the owner name
    LineEdit,   // one-line edit
    ChoiceBox,  // combo box with free text entry; its list only offers choices
    CheckBox,
};

// How loading turns a stored text into the setting.
enum class SettingLoading {
    OwnerName,    // not read: the owner name, trimmed, whenever the store holds any value
    Trimmed,      // the text without blanks and control characters at both ends
    OnUnlessZero, // a switch, on unless the text is exactly "0" (so a missing value is on)
    OnlyWhenOne,  // a switch, on only when the text is exactly "1"
};

// One row of the settings table: everything the store, the dialog and the run know about a
// setting. A setting is a text or a switch: exactly one of `text` and `flag` is set.
struct SettingEntry {
    Setting key;
    QStringView name;       // the control's and the SettingsValues field's name
    QStringView storedName; // the value's name in the store
    SettingControl control;
    QString SettingsValues::*text = nullptr;
    bool SettingsValues::*flag = nullptr;
    QStringView initial = {};      // the control's initial state; a switch "1" or "0"
    QStringView blankDefault = {}; // what SetDefaultValues puts into the blank field; empty: nothing
    int limit = NoLimit;           // what the user may type, in characters
    SettingLoading loading = SettingLoading::Trimmed;
    bool restoredByAbort = false;              // part of the snapshot that abort puts back
    QStringView caption = {};                  // the field's label, or the check box's caption
    QStringView hint = {};                     // the tool tip; empty: none
    std::span<const QStringView> choices = {}; // of a choice box

    static constexpr int NoLimit = -1;

    bool isSwitch() const { return flag != nullptr; }
    // The setting of `values` as text: a switch as "1" or "0".
    QString valueText(const SettingsValues& values) const;
    // Sets the setting of `values` from text: a switch is on for "1" only.
    void setValueText(SettingsValues& values, const QString& text) const;
    // Copies the setting from `from` into `to`.
    void copy(const SettingsValues& from, SettingsValues& to) const;
};

// Every setting, in the order in which loading reads the store and OK writes it: the texts, the
// switches, the unit last. Only the order of loading shows (a value of another type stops loading
// there); the store file keeps its values sorted by name. Entry i is the setting Setting(i).
std::span<const SettingEntry> SettingsTable();

const SettingEntry& SettingOf(Setting key);

// The entry of the control or field `name`; nullptr for none.
const SettingEntry* FindSetting(QStringView name);

} // namespace zz
