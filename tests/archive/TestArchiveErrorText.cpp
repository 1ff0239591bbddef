// libzip's failures as the file set's archive names them: damage of the archive there, the
// system's cause (the one a code stands for, else the one libzip keeps, else a failure of the
// disk), or the code itself.

#include "archive/ArchiveErrorText.h"

#include <cerrno>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

using namespace Qt::StringLiterals;

class TestArchiveErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data();
    void texts();
    void keptByTheArchive();
};

void TestArchiveErrorText::texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("systemErrno");
    QTest::addColumn<QString>("text");
    const QString damaged = u"das vorhandene Archiv ist beschädigt"_s;
    QTest::newRow("not an archive") << ZIP_ER_NOZIP << 0 << damaged;
    QTest::newRow("wrong check sum") << ZIP_ER_CRC << 0 << damaged;
    QTest::newRow("ends early") << ZIP_ER_EOF << 0 << damaged;
    QTest::newRow("read only: the cause it stands for")
        << ZIP_ER_RDONLY << 0 << u"das Dateisystem ist schreibgeschützt"_s;
    QTest::newRow("exists: its cause, not the one kept")
        << ZIP_ER_EXISTS << EACCES << u"die Datei gibt es schon"_s;
    QTest::newRow("write: the system's cause") << ZIP_ER_WRITE << ENOSPC << u"kein Speicherplatz mehr"_s;
    QTest::newRow("write without a cause: the disk")
        << ZIP_ER_WRITE << 0 << u"ein Ein-/Ausgabefehler des Datenträgers"_s;
    QTest::newRow("tell: by its code") << ZIP_ER_TELL << EIO << u"Fehler im Archiv (30)"_s;
    QTest::newRow("invalid argument: by its code") << ZIP_ER_INVAL << 0 << u"Fehler im Archiv (18)"_s;
    QTest::newRow("a code of a later libzip") << 99 << 0 << u"Fehler im Archiv (99)"_s;
}

void TestArchiveErrorText::texts()
{
    QFETCH(int, code);
    QFETCH(int, systemErrno);
    QFETCH(QString, text);
    QCOMPARE(zz::ArchiveErrorText(code, systemErrno), text);
}

// The system's cause that libzip keeps beside its code reaches the text.
void TestArchiveErrorText::keptByTheArchive()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    zip_t* archive = zip_open(QFile::encodeName(dir.filePath(u"neu.zip"_s)).constData(), ZIP_CREATE, nullptr);
    QVERIFY(archive != nullptr);
    zip_error_set(zip_get_error(archive), ZIP_ER_WRITE, ENOSPC);
    QCOMPARE(zz::ArchiveErrorText(archive), u"kein Speicherplatz mehr"_s);
    zip_discard(archive);
}

QTEST_GUILESS_MAIN(TestArchiveErrorText)
#include "TestArchiveErrorText.moc"
