#pragma once

#include "support/LineSink.h"
#include "support/RunReporter.h"

#include <functional>
#include <QString>

namespace zz {

// Reads the [Mapping] section of a mapping file into the expected headings: key i (1 to 27)
// names the heading expected for field i. An empty path does nothing; a path without a file
// is logged and changes nothing.
void ReadColumnMapping(const QString& path);

// The comparable form of a heading: cleaned (messages to `errors`), reduced to ASCII letters
// and digits, upper case.
QString HeaderKey(const QString& heading, LineSink& errors);

// Matches the headings of row 1 (columns 1 to 54, read through `readHeading`, 1-based) with the
// expected headings and fills `table`. When a required field has no column the field-mapping
// dialog is offered through `reporter`. False when a required field still has no column (the
// user has then been told through `reporter.showMessage`). Failures of `readHeading` pass on.
bool MapHeaderRow(LineSink& errors, const std::function<QString(int column)>& readHeading,
                  SpaltenIndexTable& table, RunReporter& reporter);

// Reports every field 1 to 9 without a column and returns the missing required fields, each
// preceded by a carriage return (empty when none is missing).
QString CheckMissingColumns(const SpaltenIndexTable& table, LineSink& errors);

} // namespace zz
