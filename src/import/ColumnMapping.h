#pragma once

#include "import/FieldCatalogue.h"
#include "import/ImportReporter.h"
#include "support/LineSink.h"

#include <functional>
#include <QString>

namespace zz {

// The file a run uses as its mapping file when none was named: the workbook's path with ".txt"
// appended, when something of that name exists (a folder or a pipe of that name is then an
// unusable mapping file, not none); otherwise empty.
QString MappingFileBeside(const QString& workbook);

// The comparable form of a heading: cleaned (messages to `errors`), reduced to ASCII letters
// and digits, upper case.
QString HeaderKey(const QString& heading, LineSink& errors);

// The letters of a column as spreadsheets show them: 1 is A, 27 is AA, 54 is BB.
QString ColumnLetters(int column);

// Reads the raw text of a cell by 1-based row and column; may throw zz::Error.
using HeadingCellReader = std::function<QString(int row, int column)>;

// The headings of `row`, columns 1 to 54, with their header keys (cleaning messages to
// `errors`); both lists end with the last column whose key is not empty.
HeadingRow ReadHeadingRow(LineSink& errors, const HeadingCellReader& readCell, int row);

// The column heading matching finds for an expected heading's key among the header keys of a
// row: the last of the columns 1 to 54 with that key (columns past the list have the empty
// key); 0 when there is none.
int MatchedColumn(const QStringList& keys, const QString& expectedKey);

// One heading matching: where the headings stand, what the field-mapping dialog is told, and
// the columns found.
struct HeaderMatch {
    int headingRow = 1; // in: the row to match; out: the row the dialog chose
    // The headings each field is expected under (the run's mapping file over the catalogue names);
    // messages name a field by its expected heading.
    FieldTexts expected = StandardHeadings();
    QString workbookPath; // for the dialog
    QString mapFile;      // for the dialog: the mapping file read for this run
    SpaltenIndexTable table{};
};

// Matches the headings of the heading row (columns 1 to 54) with the expected headings and fills
// `match.table`. When a required field has no column the field-mapping dialog is offered through
// `reporter`; it may read other rows through `readCell` and choose another heading row. False
// when a required field still has no column (the user has then been told through
// `reporter.showMessage`). Failures of `readCell` while reading the heading row pass on.
bool MapHeaderRow(LineSink& errors, const HeadingCellReader& readCell, HeaderMatch& match,
                  ImportReporter& reporter);

// The same for headings in row 1, read through `readHeading` (1-based column).
bool MapHeaderRow(LineSink& errors, const std::function<QString(int column)>& readHeading,
                  SpaltenIndexTable& table, ImportReporter& reporter,
                  const FieldTexts& expected = StandardHeadings());

// Reports every field 1 to 9 without a column, named by its expected heading, and returns the
// missing required fields, each preceded by a carriage return (empty when none is missing).
QString CheckMissingColumns(const SpaltenIndexTable& table, const FieldTexts& expected, LineSink& errors);

} // namespace zz
