#pragma once

#include "import/ImportReporter.h"
#include "support/LineSink.h"

#include <functional>
#include <QString>

namespace zz {

class IniFile;

// The heading row lies in rows 1 to 255; a mapping file names it as [Mapping] "KopfdatenZeile".
constexpr int MaxKopfdatenZeile = 255;
// The heading row a mapping file names: a whole number 1 to 255; row 1 when the key is absent or
// holds anything else.
int KopfdatenZeile(const IniFile& ini);

// Reads the [Mapping] section of a mapping file into the expected headings: key i (1 to 27)
// names the heading expected for field i; the heading row goes to the reader run that follows
// (TakeMappingFileSetup). An empty path does nothing; a path without a file is logged and
// changes nothing.
void ReadColumnMapping(const QString& path);

// What the mapping file read for a run says besides the expected headings.
struct MappingFileSetup {
    QString path;       // the file; empty when the run read none
    int headingRow = 1; // its "KopfdatenZeile"
};
// Hands the setup of the last ReadColumnMapping to the reader run and forgets it, so that a run
// that reads no mapping file takes its headings from row 1 (the expected headings themselves
// stay process-wide).
MappingFileSetup TakeMappingFileSetup();

// The file a run uses as its mapping file when none was named: the workbook's path with ".txt"
// appended, when such a file exists; otherwise empty.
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
    int headingRow = 1;   // in: the row to match; out: the row the dialog chose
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
                  SpaltenIndexTable& table, ImportReporter& reporter);

// Reports every field 1 to 9 without a column and returns the missing required fields, each
// preceded by a carriage return (empty when none is missing).
QString CheckMissingColumns(const SpaltenIndexTable& table, LineSink& errors);

} // namespace zz
