/*
 * Has Linux start writing a growing file to disk about every 8 MiB, without waiting for it.
 */
#include "support/Writeback.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace zz {

namespace {

constexpr qint64 kStep = qint64(8) << 20;

} // namespace

void EarlyWriteback::written()
{
    const qint64 end = m_file.pos();
    if (end - m_started < kStep)
        return;
#ifdef Q_OS_LINUX
    const int fd = m_file.handle();
    // Qt's buffer must reach the kernel first, or the range would lack its bytes.
    if (fd >= 0 && m_file.flush())
        sync_file_range(fd, m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
#endif
    m_started = end;
}

} // namespace zz
