#pragma once

#include "import/FieldMapping.h"
#include "support/RunReporter.h"

#include <QStringList>

namespace zz {

// How reading a workbook talks to the user: what every run reporter does, and the field-mapping
// dialog when heading matching leaves fields without a column.
class ImportReporter : public RunReporter {
public:
    // The field-mapping dialog, with everything it may use (other heading rows, saving the
    // mapping). True when the user confirmed it, and then the request's `table` and `headingRow`
    // hold the choice; false leaves the request unchanged.
    virtual bool askFieldMapping(FieldMappingRequest& request) = 0;
};

// A reporter that shows nothing and answers every dialog with cancel.
class SilentImportReporter : public BasicSilentReporter<ImportReporter> {
public:
    bool askFieldMapping(FieldMappingRequest&) override { return false; }
};

} // namespace zz
