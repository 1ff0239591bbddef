#pragma once

#include "zurezere/RunContext.h"

#include <QDate>

namespace zz {

// Fills the blank default-value fields of the run's settings (WithDefaults), then copies the
// settings, trimmed, into the run values.
void ReadSettingsValues(RunContext& run);

// The header: ReadSettingsValues, the V record into Data, Rabatte, Preise and Waren (in this
// order), then the default main-group S record into Waren. `today` dates the V record.
void WriteVorlaufsatz(RunContext& run, const QDate& today = QDate::currentDate());

} // namespace zz
