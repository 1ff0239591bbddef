// A stand-in for LibreOffice's soffice, for the tests of the cell source that starts it. What it
// does is named by the environment variable ZZ_STAND_IN:
//   fail          writes "broken" to standard error and ends with status 3
//   nothing       ends with status 0 and writes no file
//   sleep:MS      waits MS milliseconds, then as "nothing"
//   stuck:FILE    starts a copy of itself that waits a minute, writes that copy's process id
//                 into FILE, and waits for it
// Before that it writes its arguments, one a line in UTF-8, into the file named by
// ZZ_STAND_IN_RECORD, when that is set.

#include <cstdio>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (const QString record = qEnvironmentVariable("ZZ_STAND_IN_RECORD"); !record.isEmpty()) {
        QFile file(record);
        if (!file.open(QIODevice::WriteOnly))
            return 90;
        for (const QString& argument : arguments)
            file.write((argument + u'\n').toUtf8());
    }
    const QString behaviour = qEnvironmentVariable("ZZ_STAND_IN");
    const QString what = behaviour.section(u':', 0, 0);
    const QString value = behaviour.section(u':', 1);
    if (what == u"fail"_s) {
        std::fputs("broken\n", stderr);
        return 3;
    }
    if (what == u"sleep"_s) {
        QThread::msleep(value.toULong());
        return 0;
    }
    if (what == u"stuck"_s) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ZZ_STAND_IN"_s, u"sleep:60000"_s);
        environment.remove(u"ZZ_STAND_IN_RECORD"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForStarted())
            return 91;
        QFile file(value);
        if (!file.open(QIODevice::WriteOnly))
            return 92;
        file.write(QByteArray::number(child.processId()));
        file.close();
        child.waitForFinished(-1);
        return 0;
    }
    return what == u"nothing"_s ? 0 : 93;
}
