#pragma once

#include "support/Error.h"

#include <cstdint>
#include <QString>

namespace zz {

// A failure inside the workbook reader. The message holds the cause only; XlsxCellSource puts
// the workbook's name in front before it reaches the user.
class XlsxFailure : public Error {
public:
    explicit XlsxFailure(const QString& cause) : Error(cause) {}
};

// Bounds that keep a hostile workbook from exhausting memory or time.
struct XlsxLimits {
    // The largest part that is inflated at all (the worksheet is streamed, never held whole).
    std::uint64_t maxPartBytes = 8ull << 30;
    // The largest part that is held in memory whole (workbook, relationships, styles).
    std::uint64_t maxSmallPartBytes = 64ull << 20;
    // A part larger than ratioFloorBytes may inflate to at most maxRatio times its stored size;
    // real worksheets stay far below (a zip bomb of zeros reaches about 1000).
    std::uint64_t ratioFloorBytes = 1ull << 20;
    std::uint64_t maxRatio = 500;
    // The rows of the worksheet kept as stored while the shared strings are still being read;
    // past this the worksheet waits for them.
    std::uint64_t maxBacklogBytes = 64ull << 20;
    // The memory the shared-string table may take (its texts in UTF-8 and four bytes per
    // entry); with the rest of the reading (an item of at most SharedStringItemBytes, the rows
    // kept and parsed ahead, the inflated blocks) a workbook is read in less than 1 GiB.
    std::uint64_t maxSharedStringBytes = 640ull << 20;
    // Elements nested deeper than this end the reading.
    int maxDepth = 256;
};

} // namespace zz
