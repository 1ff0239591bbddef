#pragma once

#include "support/Material.h"
#include "zurezere/RunContext.h"

namespace zz {

// True when some line of `view` begins with `text`.
bool HasLineStartingWith(const QString& text, const LineList& view);

// Turns one article into its ZUREZERE lines: S records into Waren, T, A, B and Z records into
// Data, a P record into Preise, a new discount group into Rabatte, messages into RichEdit_Error.
// Works on a copy; the caller's record is unchanged. Counts the article in ArticleCount and
// reports progress every 100 articles.
void ConvertArticle(RunContext& run, const TMaterial& article);

} // namespace zz
