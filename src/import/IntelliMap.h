#pragma once

#include "import/FieldMapping.h"

#include <array>
#include <QString>
#include <QStringList>

namespace zz {

// Guesses a header-list entry for every field. An entry equal to the field's expected heading
// or to one of its synonyms, both reduced as header keys and compared without regard to case,
// wins: the expected heading first, then the synonyms in list order, entries in column order.
// Without such an entry the first synonym that occurs (upper case, as a substring) in any entry
// wins, entries in column order; the field's choice is empty when no synonym occurs anywhere.
// `expected` holds the run's expected headings; an empty one stands for the catalogue name.
FieldTexts RunIntelliMap(const QStringList& headerList, const FieldTexts& expected = {});

// The columns that heading matching finds for the expected headings in `headerList`: per field
// the last column whose key is the expected heading's key; 0 where there is none. `expected`
// as for RunIntelliMap.
SpaltenIndexTable MatchExpectedHeadings(const QStringList& headerList, const FieldTexts& expected = {});

// Where the field-mapping dialog starts: every field that heading matching found (`found`: a
// column with a heading in `headerList`) keeps its column, every other field gets the column of
// its IntelliMap guess (the first column with the guessed key), or 0.
SpaltenIndexTable StartingColumns(const QStringList& headerList, const SpaltenIndexTable& found,
                                  const FieldTexts& expected = {});

// The caption of field row i in the field-mapping dialog: the catalogue name, with " (*)" for
// the fields 1 to 9.
QString FieldRowCaption(int i);

// The column of every choice: the first header-list entry equal to it without regard to case,
// or, where `picked` names a column (the item picked from the list, whose entry is the choice),
// that column, so that of two equal headings the one picked counts. 0 for an empty choice or
// one equal to no entry.
SpaltenIndexTable ChoiceColumns(const FieldTexts& choices, const QStringList& headerList,
                                const SpaltenIndexTable& picked = {});

// Takes the dialog's choices over into `table` (all 27 entries set anew, as ChoiceColumns gives
// them). Fields are named by their catalogue names, as the dialog's rows are. Returns the missing
// required fields, each preceded by a carriage return (empty when
// none is missing); logs every step up to the message box, which the caller shows (and logs)
// when the result is not empty.
QString TakeOverMapping(const FieldTexts& choices, const QStringList& headerList, const FieldTexts& captions,
                        SpaltenIndexTable& table, const SpaltenIndexTable& picked = {});

} // namespace zz
