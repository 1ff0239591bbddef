#pragma once

#include "zurezere/LineList.h"
#include "zurezere/LineOrigins.h"

#include <cstdint>
#include <QString>

namespace zz {

// The values a conversion run and its steps share (owned by the main window's run).
struct RunValues {
    QString InFile;
    QString OutDir;
    QString MapFile;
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
