#pragma once

#include <QFileDevice>

namespace zz {

// Hands what was written to a file so far to the disk in the background, a few megabytes at a
// time, so that the sync before the file is put in place (QSaveFile::commit) finds little left
// to wait for. Failures here are left to that sync to report.
class EarlyWriteback {
public:
    explicit EarlyWriteback(QFileDevice& file) : m_file(file) {}

    // Called after each write; starts the writeback of the bytes before the current position.
    void written();

private:
    QFileDevice& m_file;
    qint64 m_started = 0; // the writeback of the bytes before this was started
};

} // namespace zz
