#pragma once

#include "import/FieldMapping.h"

#include <array>
#include <QString>
#include <QStringList>

namespace zz {

// Guesses a header-list entry for every field from its synonym list: the first synonym that
// occurs (upper case, as a substring) in any entry wins, entries in column order; the field's
// choice is empty when no synonym occurs anywhere.
FieldTexts RunIntelliMap(const QStringList& headerList);

// The caption of field row i in the field-mapping dialog: the field's catalogue name, with
// " (*)" for the fields 1 to 9.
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
