#pragma once

#include "zurezere/LineList.h"
#include "zurezere/LineOrigins.h"

#include <cstdint>
#include <QString>

namespace zz {

// Values given before the runs that hold for every following run until they are changed: the
// command line's and the window's choices (owned by the main window's run).
struct StandingValues {
    QString OutDir;  // the batch's output folder
    QString MapFile; // the mapping file named for every run; empty: each workbook's own, if any
};

// The values one conversion run and its steps share. Every run starts from these start values
// (the settings and the run's own mapping file fill them), so nothing of one run reaches the
// next; they stay as the run left them until the next run starts (saving reads them).
struct RunValues {
    QString InFile;
    QString MappingFileUsed; // the mapping file the run read; empty: none
    QString Hauptwarengruppe;
    QString HauptwarengruppeLang;
    QString Waehrung = QStringLiteral("EUR");
    QString Mengeneinheit = QStringLiteral("ST");
    QString WarengruppenBezeichnung;
    double FaktorLP100 = 1.0;
    std::int32_t ArticleCount = 0;
    QString Info1;
    QString Info2;
    QString Info3;
};

// The five views of a run. Waren and Rabatte answer prefix tests through an index.
struct Views {
    LineList RichEdit_Error;
    LineList Waren{LineList::PrefixIndex::On};
    LineList Data;
    LineList Preise;
    LineList Rabatte{LineList::PrefixIndex::On};
    // The row and article of each line of RichEdit_Error that is about one.
    LineOrigins ErrorOrigins;
};

} // namespace zz
