#pragma once

#include "support/Error.h"

#include <cstdint>
#include <QString>

namespace zz {

// A failure inside the .xls reader. The message holds the cause only; XlsCellSource puts the
// workbook's name in front before it reaches the user.
class XlsFailure : public Error {
public:
    explicit XlsFailure(const QString& cause) : Error(cause) {}
};

// A sound file that this reader does not take (an older binary format, a web page or XML
// spreadsheet saved under .xls): the spreadsheet application may still read it.
class XlsUnsupported : public XlsFailure {
public:
    using XlsFailure::XlsFailure;
};

// Bounds that keep a hostile file from exhausting memory or time.
struct XlsLimits {
    // The largest file that is read at all; it is held in memory whole.
    std::uint64_t maxFileBytes = 1ull << 30;
    // The most cells kept of the sheet that is read.
    std::uint64_t maxCells = 64ull << 20;
};

} // namespace zz
