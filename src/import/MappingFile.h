#pragma once

#include "import/FieldMapping.h"
#include "support/Error.h"

#include <array>
#include <optional>
#include <QString>
#include <QStringList>

namespace zz {

// The heading row lies in rows 1 to 255; a mapping file names it as [Mapping] "KopfdatenZeile".
constexpr int MaxKopfdatenZeile = 255;

// A mapping file that was named or found for a run but cannot be used: unreadable, no text, or a
// key with an impossible value. The message names the file and the cause.
class MappingFileError : public Error {
public:
    using Error::Error;
};

// The [Static] values a mapping file holds, each trimmed; an absent key stays empty.
struct MappingStatics {
    std::optional<QString> Hauptwarengruppe;
    std::optional<QString> WarengruppenBezeichnung;
    std::optional<QString> Waehrung;
    std::optional<QString> Mengeneinheit;
    std::optional<QString> FaktorLP100; // as written

    // The list-price divisor: FaktorLP100 as a whole 32-bit number divided by 100; 1.0 when the
    // key is absent or holds no such number.
    double faktor() const;
};

// What one mapping file says: the heading row, per field the heading to look for, and the
// [Static] values of the run. A default MappingFile is "no mapping file": row 1, the standard
// headings, no static values.
struct MappingFile {
    QString path; // empty: no mapping file
    int headingRow = 1;
    // [Mapping] key i (1 to 27) as the file holds it, trimmed; std::nullopt where it is absent.
    std::array<std::optional<QString>, ArtikelFeldAnzahl + 1> headings{};
    MappingStatics statics;

    // The expected headings of a run with this file: the file's heading where it names one,
    // otherwise the catalogue name.
    FieldTexts expectedHeadings() const;
};

// Reads the mapping file at `path` (UTF-8 with or without byte-order mark, UTF-16 with one,
// Windows-1252). Throws MappingFileError naming the file and the cause when it does not exist,
// is no regular file (a folder, a pipe: never opened), cannot be read, is over 4 MiB or no text,
// or when "KopfdatenZeile" holds anything but a whole number from 1 to 255 or "FaktorLP100"
// anything but a whole number from 1 to 2147483647 (the message names the key, the value and
// the range). Absent keys are no fault.
MappingFile ReadMappingFile(const QString& path);

// Writes `file` to `path` as ReadMappingFile reads it back: the [Static] values it holds, then
// [Mapping] with the heading row and the headings it holds (absent ones are left out). Replaces
// the file whole or leaves it; throws zz::Error naming the file and the cause.
void WriteMappingFile(const QString& path, const MappingFile& file);

// A mapping file finds a field's column only by its heading (the last column with the heading's
// key wins). These are the fields whose column in `table` a mapping file cannot find again in a
// row with these headings, one line each naming the field and both columns: a column that shares
// its heading with a later column, or no column where a column without heading would be found.
QStringList UnreachableColumns(const HeadingRow& headings, const SpaltenIndexTable& table);

// The mapping file that gives `table` again in a workbook with these headings: the heading row
// and, per field with a column, the heading of that column as the workbook writes it. A field
// without a column is left out, unless its catalogue name would find a column in this row; it is
// then written with an empty heading. The [Static] values are `statics`.
MappingFile MappingFileFor(const HeadingRow& headings, int headingRow, const SpaltenIndexTable& table,
                           const MappingStatics& statics);

// Writes MappingFileFor(…) with the [Static] values of `staticSource` (the mapping file read for
// the run; may be empty). Throws zz::Error when a column cannot be found again
// (UnreachableColumns), the static source cannot be read, or the file cannot be written; nothing
// is written then.
void SaveMappingFile(const QString& path, const HeadingRow& headings, int headingRow,
                     const SpaltenIndexTable& table, const QString& staticSource);

// What a mapping file says about the columns: its heading row and, per field, the expected
// heading (the catalogue name where the key is absent). When the file cannot be read, `error`
// says why and the rest is that of no mapping file.
struct MappingFileChoices {
    int headingRow = 1;
    FieldTexts expected;
    QString error;
};
MappingFileChoices ReadMappingFileChoices(const QString& path);

} // namespace zz
