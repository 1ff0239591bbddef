#pragma once

#include "settings/SettingsValues.h"
#include "support/RunReporter.h"
#include "zurezere/RunState.h"

namespace zz {

// What the steps of one conversion run work on. `settings` is the run's own copy of the settings,
// taken when the run starts: a change in the settings dialog reaches the next run, and what the
// run does to its copy (the defaults of ReadSettingsValues) never reaches the dialog.
struct RunContext {
    RunValues& values;
    Views& views;
    SettingsValues settings;
    RunReporter& reporter;
};

} // namespace zz
