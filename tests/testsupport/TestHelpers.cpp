#include "testsupport/TestHelpers.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace zz::test {

QProcessEnvironment BatchEnvironment(const QString& home)
{
    QDir().mkpath(home + u"/cfg"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/cfg"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    env.insert(u"LANG"_s, u"C.UTF-8"_s);
    return env;
}

TemporaryLog::TemporaryLog()
{
    if (m_dir.isValid())
        SetLogDirectoryForTesting(m_dir.path());
}

TemporaryLog::~TemporaryLog()
{
    SetLogDirectoryForTesting(QString());
}

QStringList TemporaryLog::messages() const
{
    const QString prefix = u" "_s + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u" #"_s +
                           QSysInfo::machineHostName().left(15) + u": "_s;
    QStringList messages;
    // Monthly files named yyyymm.log sort by time.
    const QStringList files = QDir(m_dir.path()).entryList({u"*.log"_s}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(QDir(m_dir.path()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u"\r\n"_s);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(prefix);
            messages.append(at < 0 ? line : line.mid(at + prefix.size()));
        }
    }
    return messages;
}

} // namespace zz::test
