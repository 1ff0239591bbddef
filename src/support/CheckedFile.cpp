/*
 * Writes a new file and proves at the end that it arrived. The steps clear the platform's file
 * error before they call Qt and read it back on failure, so an old error is not reported as the
 * cause. fail() throws, except that sync() keeps its error in m_syncError for finish() to throw.
 * Only the first sync() does anything, so all writing must be over before it.
 */
#include "support/CheckedFile.h"

#include "support/Error.h"
#include "support/Platform.h"
#include "support/SystemErrorText.h"

#include <cerrno>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

CheckedFile::Factory& TestFactory()
{
    static CheckedFile::Factory factory;
    return factory;
}

} // namespace

void CheckedFile::setFactoryForTesting(Factory factory)
{
    TestFactory() = std::move(factory);
}

CheckedFile::CheckedFile(const QString& path, const QString& shownPath, const QString& failure)
    : m_path(path), m_shown(shownPath), m_failure(failure),
      m_file(TestFactory() ? TestFactory()(path) : std::make_unique<QFile>(path))
{
    platform::ClearFileError();
    // Unbuffered: a write the system refuses fails here, not in a later flush that Qt may not report.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        fail(platform::LastFileError(errno));
}

CheckedFile::~CheckedFile() = default;

void CheckedFile::Fail(const QString& shownPath, const QString& cause)
{
    throw Error(u"Die Datei %1 konnte nicht geschrieben werden: %2"_s.arg(QDir::toNativeSeparators(shownPath),
                                                                          cause));
}

void CheckedFile::fail(int errnoValue) const
{
    // Without a known error number the cause becomes EIO, so the message never names error 0 as
    // the reason.
    fail(SystemErrorText(errnoValue != 0 ? errnoValue : EIO));
}

void CheckedFile::fail(const QString& cause) const
{
    throw Error(m_failure.arg(QDir::toNativeSeparators(m_shown), cause));
}

void CheckedFile::write(const char* data, qint64 size)
{
    // The device may take only part: if 6 of 10 bytes go, the next pass offers the other 4. A
    // result of 0 counts as a failure, since the loop would otherwise never end.
    while (size > 0) {
        platform::ClearFileError();
        const qint64 n = m_file->write(data, size);
        if (n <= 0)
            fail(platform::LastFileError(errno));
        data += n;
        size -= n;
        m_written += n;
    }
}

void CheckedFile::flush()
{
    platform::ClearFileError();
    if (!m_file->flush())
        fail(platform::LastFileError(errno));
}

void CheckedFile::sync()
{
    if (m_synced)
        return;
    // Set before the work, so that finish() reports the outcome of this attempt and does not try
    // again.
    m_synced = true;
    platform::ClearFileError();
    if (!m_file->flush()) {
        const int error = platform::LastFileError(errno);
        // Never 0 here, because finish() reads 0 as success.
        m_syncError = error != 0 ? error : EIO;
        return;
    }
    m_syncError = platform::SyncFile(m_file->handle());
}

void CheckedFile::finish(qint64 size)
{
    sync();
    if (m_syncError != 0)
        fail(m_syncError);
    // m_written counts only what went through write(); a caller that wrote through device() has to
    // pass the size itself.
    const qint64 expected = size < 0 ? m_written : size;
    // What the disk holds, not what Qt believes it wrote.
    QFileInfo onDisk(m_path);
    onDisk.setCaching(false);
    if (onDisk.size() != expected)
        fail(u"auf dem Laufwerk stehen nur %1 der %2 geschriebenen Bytes"_s.arg(onDisk.size()).arg(expected));
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        fail(EIO);
}

} // namespace zz
