#pragma once

#include "import/FieldMapping.h"
#include "import/IntelliMap.h"

#include <QString>
#include <QStringList>

namespace zz {

// A mapping file finds a field's column only by its heading (the last column with the heading's
// key wins). These are the fields whose column in `table` a mapping file cannot find again in a
// row with these headings, one line each naming the field and both columns: a column that shares
// its heading with a later column, or no column where a column without heading would be found.
QStringList UnreachableColumns(const HeadingRow& headings, const SpaltenIndexTable& table);

// Writes the mapping file that gives `table` again in a workbook with these headings: the heading
// row and, per field, the heading of its column as the workbook writes it (empty for no column),
// and the [Static] values that `staticSource` (the mapping file read for the run, may be empty)
// holds. Throws zz::Error when a column cannot be found again (UnreachableColumns) or the file
// cannot be written; nothing is written then.
void SaveMappingFile(const QString& path, const HeadingRow& headings, int headingRow,
                     const SpaltenIndexTable& table, const QString& staticSource);

// What a mapping file says about the columns: its heading row and, per field, the expected
// heading (where the key is absent, the current expected heading).
struct MappingFileChoices {
    int headingRow = 1;
    FieldTexts expected;
};
MappingFileChoices ReadMappingFileChoices(const QString& path);

} // namespace zz
