// A new file of a save that cannot be made: the message names the file as the user knows it and
// the system's cause in German, on every system (errno on Linux, the system's own codes on
// Windows).

#include "support/CheckedFile.h"
#include "support/Error.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestCheckedFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openFailures_data();
    void openFailures();
};

void TestCheckedFile::openFailures_data()
{
    QTest::addColumn<QString>("name"); // below the test's folder
    QTest::addColumn<QString>("cause");
    QTest::newRow("its folder is missing")
        << u"fehlt/ZUREZERE.001"_s << u"die Datei oder der Ordner existiert nicht"_s;
    QTest::newRow("the name is taken") << u"ZUREZERE.001"_s << u"die Datei gibt es schon"_s;
}

void TestCheckedFile::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    zz::test::WriteFile(dir.filePath(u"ZUREZERE.001"_s), "alt");
    const QString path = dir.filePath(name);
    const QString shown = dir.filePath(u"Anzeige.001"_s);
    try {
        zz::CheckedFile file(path, shown);
        QFAIL("no error");
    } catch (const zz::Error& error) {
        QCOMPARE(error.message(), u"Die Datei %1 konnte nicht geschrieben werden: %2"_s.arg(
                                      QDir::toNativeSeparators(shown), cause));
    }
    QCOMPARE(zz::test::ReadFile(dir.filePath(u"ZUREZERE.001"_s)), QByteArray("alt"));
}

QTEST_GUILESS_MAIN(TestCheckedFile)
#include "TestCheckedFile.moc"
