/*
 * Describes every setting once, in a constant table, and gives access to its value through that
 * description. Each entry holds a member pointer into SettingsValues, either to a text or to a
 * switch, so the SettingEntry methods can read, write and copy any setting without knowing which
 * one it is. SettingOf finds an entry by using its key as the index, which a compile-time check of
 * the table's order makes valid, and FindSetting searches by name.
 */
#include "settings/SettingsTable.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The `initial` and `blankDefault` of an entry using one of these lists must stay in it: EUR here,
// ST in the units below.
constexpr QStringView CurrencyChoices[] = {u"EUR"};
constexpr QStringView UnitChoices[] = {u"ST", u"LFM", u"M", u"KG"};

// A new setting needs a Setting key, a SettingCount that includes it, and an entry at the matching
// position with exactly one of `.text` and `.flag`. Values are written as text throughout, so
// switches start from u"0" or u"1". `.name` and `.storedName` are separate: the entry named
// Edit_Hauptwarengruppe is stored as HWG.
constexpr std::array<SettingEntry, SettingCount> Table = {{
    {.key = Setting::InfoText1,
     .name = u"InfoText1",
     .storedName = u"Info1",
     .control = SettingControl::OwnerField,
     .text = &SettingsValues::InfoText1,
     .initial = u"Ridezizi-Roverezuv 1.0",
     .loading = SettingLoading::OwnerName,
     .caption = u"Informationstext1:",
     .hint = u"Name des Inhabers dieser Installation"},
    {.key = Setting::InfoText2,
     .name = u"InfoText2",
     .storedName = u"Info2",
     .control = SettingControl::LineEdit,
     .text = &SettingsValues::InfoText2,
     .limit = 40,
     .loading = SettingLoading::Trimmed,
     .restoredByAbort = true,
     .caption = u"Informationstext2:",
     .hint = u"Hier können Sie Ihre Adressdaten eingeben."},
    {.key = Setting::InfoText3,
     .name = u"InfoText3",
     .storedName = u"Info3",
     .control = SettingControl::LineEdit,
     .text = &SettingsValues::InfoText3,
     .limit = 35,
     .loading = SettingLoading::Trimmed,
     .restoredByAbort = true,
     .caption = u"Informationstext3:"},
    {.key = Setting::Edit_Hauptwarengruppe,
     .name = u"Edit_Hauptwarengruppe",
     .storedName = u"HWG",
     .control = SettingControl::LineEdit,
     .text = &SettingsValues::Edit_Hauptwarengruppe,
     .blankDefault = u"ZUV",
     .limit = 3,
     .loading = SettingLoading::Trimmed,
     .restoredByAbort = true,
     .caption = u"Hauptwarengruppe",
     .hint = u"maximal 3 Zeichen"},
    {.key = Setting::Edit_Hauptwarengruppelang,
     .name = u"Edit_Hauptwarengruppelang",
     .storedName = u"HWGL",
     .control = SettingControl::LineEdit,
     .text = &SettingsValues::Edit_Hauptwarengruppelang,
     .blankDefault = u"ZUV Hauptwarengruppe",
     .limit = 39,
     .loading = SettingLoading::Trimmed,
     .restoredByAbort = true,
     .caption = u"Hauptwarengruppenbezeichnung"},
    {.key = Setting::EDIT_Waehrung,
     .name = u"EDIT_Waehrung",
     .storedName = u"EUR",
     .control = SettingControl::ChoiceBox,
     .text = &SettingsValues::EDIT_Waehrung,
     .initial = u"EUR",
     .blankDefault = u"EUR",
     .loading = SettingLoading::Trimmed,
     .restoredByAbort = true,
     .caption = u"Währung",
     .choices = CurrencyChoices},
    {.key = Setting::AutomatischSpeichern,
     .name = u"AutomatischSpeichern",
     .storedName = u"AutoSave",
     .control = SettingControl::CheckBox,
     .flag = &SettingsValues::AutomatischSpeichern,
     .initial = u"0",
     .loading = SettingLoading::OnUnlessZero,
     .restoredByAbort = true,
     .caption = u"Automatisches Speichern nach dem Konvertieren"},
    {.key = Setting::CheckBoxUmlaute,
     .name = u"CheckBoxUmlaute",
     .storedName = u"Umlaute",
     .control = SettingControl::CheckBox,
     .flag = &SettingsValues::CheckBoxUmlaute,
     .initial = u"0",
     .loading = SettingLoading::OnUnlessZero,
     .restoredByAbort = true,
     .caption =
         u"ZUREZERE konformes äöüß  (ASCII-Zeichensatz Codepage 850) aus=ISO 8859-1 (Latin1/Window-1252)"},
    {.key = Setting::CB1InternenExcelReader,
     .name = u"CB1InternenExcelReader",
     .storedName = u"Intern",
     .control = SettingControl::CheckBox,
     .flag = &SettingsValues::CB1InternenExcelReader,
     .initial = u"1",
     .loading = SettingLoading::OnUnlessZero,
     .caption = u"Internen Excel Reader benutzen"},
    {.key = Setting::CB_NOWRAP,
     .name = u"CB_NOWRAP",
     .storedName = u"ignoreWRAP",
     .control = SettingControl::CheckBox,
     .flag = &SettingsValues::CB_NOWRAP,
     .initial = u"0",
     .loading = SettingLoading::OnlyWhenOne,
     .caption = u"ZUREZERE konforme Längenbeschränkung ignorieren"},
    {.key = Setting::DefaultEinheit,
     .name = u"DefaultEinheit",
     .storedName = u"ME",
     .control = SettingControl::ChoiceBox,
     .text = &SettingsValues::DefaultEinheit,
     .initial = u"ST",
     .blankDefault = u"ST",
     .loading = SettingLoading::Trimmed,
     .caption = u"Mengeneinheit",
     .hint = u"Dieser Wert wird verwendet, wenn kein Wert für die Mengeneinheit in der Exceltabelle "
             u"vorhanden ist.",
     .choices = UnitChoices},
}};

constexpr bool KeysInTableOrder()
{
    for (std::size_t i = 0; i < Table.size(); ++i) {
        // The second test is true when both pointers are null or both are set, and either case
        // fails the check. It also catches a table shorter than SettingCount, because the entries
        // filled in at the end have neither pointer.
        if (static_cast<std::size_t>(Table[i].key) != i ||
            (Table[i].text == nullptr) == (Table[i].flag == nullptr))
            return false;
    }
    return true;
}
// Swapping two entries or inserting a key in the middle of the enum without moving its entry stops
// the build here, instead of letting SettingOf return the wrong setting.
static_assert(KeysInTableOrder(), "each entry at the index of its key, with either a text or a switch");

} // namespace

QString SettingEntry::valueText(const SettingsValues& values) const
{
    // The kind must be tested before a member pointer is used, as the one for the other kind is
    // null. Switches give u"1" or u"0", the form setValueText() reads back.
    if (isSwitch())
        return values.*flag ? u"1"_s : u"0"_s;
    return values.*text;
}

void SettingEntry::setValueText(SettingsValues& values, const QString& value) const
{
    if (isSwitch())
        values.*flag = value == u"1"_s;
    else
        values.*text = value;
}

// Copies this one setting in its own type, without going through text, and leaves all other
// members of `to` as they were.
void SettingEntry::copy(const SettingsValues& from, SettingsValues& to) const
{
    if (isSwitch())
        to.*flag = from.*flag;
    else
        to.*text = from.*text;
}

std::span<const SettingEntry> SettingsTable()
{
    // The span refers to the static table itself, so it stays valid for the whole run, and the
    // position of an entry equals the number of its key.
    return Table;
}

const SettingEntry& SettingOf(Setting key)
{
    // There is no range check, so the key must be a real enumerator, not a number cast from
    // outside. Setting::InfoText3, for example, reads index 2.
    return Table[static_cast<std::size_t>(key)];
}

const SettingEntry* FindSetting(QStringView name)
{
    for (const SettingEntry& entry : Table) {
        // Compares `name`, exactly and with case: u"InfoText2" finds its entry, while the stored
        // name u"Info2" does not. Callers must handle nullptr for an unknown name; a found pointer
        // stays valid, since it points into the static table.
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace zz
