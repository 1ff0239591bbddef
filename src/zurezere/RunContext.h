#pragma once

#include "settings/ZurezereSettings.h"
#include "support/RunReporter.h"
#include "zurezere/RunState.h"

namespace zz {

// What the steps of one conversion run work on.
struct RunContext {
    RunValues& values;
    Views& views;
    ZurezereSettings& settings;
    RunReporter& reporter;
};

} // namespace zz
