#pragma once

#include "import/FieldMapping.h"
#include "support/RunReporter.h"

#include <QStringList>

namespace zz {

// How reading a workbook talks to the user: what every run reporter does, and the field-mapping
// dialog when heading matching leaves fields without a column.
class ImportReporter : public RunReporter {
public:
    // The field-mapping dialog: true when the user confirmed it with OK, and then `table`
    // holds the dialog's column table; false leaves `table` unchanged.
    virtual bool showFieldMapping(const QStringList& headerList, SpaltenIndexTable& table) = 0;

    // What heading matching calls: the dialog with everything it may use (other heading rows,
    // saving the mapping). True when confirmed, and then the request's `table` and `headingRow`
    // hold the choice; false leaves the request unchanged. A reporter without that dialog
    // answers through showFieldMapping, and the heading row stays.
    virtual bool askFieldMapping(FieldMappingRequest& request)
    {
        return showFieldMapping(request.headings.keys, request.table);
    }

protected:
    // showFieldMapping for a reporter whose askFieldMapping is the full dialog: the header list
    // alone, the heading row as it is.
    bool showThroughAsk(const QStringList& headerList, SpaltenIndexTable& table)
    {
        FieldMappingRequest request;
        request.headings.keys = headerList;
        request.table = table;
        if (!askFieldMapping(request))
            return false;
        table = request.table;
        return true;
    }
};

// A reporter that shows nothing and answers every dialog with cancel.
class SilentImportReporter : public BasicSilentReporter<ImportReporter> {
public:
    bool showFieldMapping(const QStringList&, SpaltenIndexTable&) override { return false; }
};

} // namespace zz
