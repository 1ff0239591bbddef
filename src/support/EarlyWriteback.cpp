/*
 * Starts background writeback of the bytes since m_started whenever at least 8 MiB of them have
 * gathered.
 */
#include "support/EarlyWriteback.h"

#include "support/Platform.h"

namespace zz {

namespace {

constexpr qint64 kStep = qint64(8) << 20;

} // namespace

void EarlyWriteback::written()
{
    const qint64 end = m_file.pos();
    if (end - m_started < kStep)
        return;
    if (m_file.flush())
        platform::StartWriteback(m_file.handle(), m_started, end - m_started);
    // Moves on even if the flush failed, so this range is not tried again here.
    m_started = end;
}

} // namespace zz
