/*
 * Fills settings values from the table's rows: initial states on construction, defaults for blank
 * texts on request.
 */
#include "settings/SettingsValues.h"

#include "settings/SettingsTable.h"
#include "support/Text.h"

namespace zz {

SettingsValues::SettingsValues()
{
    for (const SettingEntry& entry : SettingsTable())
        entry.setValueText(*this, entry.initial.toString());
}

SettingsValues WithDefaults(SettingsValues values)
{
    for (const SettingEntry& entry : SettingsTable()) {
        // A switch's `text` is null, so its blankDefault must stay empty to short-circuit this
        // test.
        if (!entry.blankDefault.isEmpty() && TrimmedView(values.*entry.text).isEmpty())
            values.*entry.text = entry.blankDefault.toString();
    }
    return values;
}

} // namespace zz
