// libzip's and expat's failures in German.

#include "import/xlsx/ExpatErrorText.h"
#include "import/xlsx/ZipErrorText.h"
#include "testsupport/TestHelpers.h"

#include <cerrno>
#include <expat.h>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

// Checks that failures of libzip and expat are reported in German. zipTexts takes ZipErrorText
// through two overloads: the bare code of a failed zip_open, and an open archive whose error also
// carries a cause from the system or zlib. noLibraryTextIsLeftInEnglish walks ranges of error
// codes and holds each German text against the library's own.
class TestLibraryErrorTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zipTexts_data();
    void zipTexts();
    void noLibraryTextIsLeftInEnglish();
};

void TestLibraryErrorTexts::zipTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("no zip archive (zip_open)") << u"open"_s << u"die Datei ist kein ZIP-Archiv"_s;
    QTest::newRow("with the system's cause") << u"read"_s << u"Lesefehler: keine Berechtigung"_s;
    QTest::newRow("with zlib's cause")
        << u"zlib"_s << u"Fehler beim Entpacken (zlib): die gepackten Daten sind beschädigt"_s;
}

void TestLibraryErrorTexts::zipTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Preise.xlsx"_s);
    zz::test::WriteFile(path, "PK\x03\x04 kein Archiv");
    if (kind == u"open"_s) {
        int code = 0;
        QCOMPARE(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code), nullptr);
        QCOMPARE(zz::ZipErrorText(code), text);
        return;
    }
    zip_t* archive = zip_open(QFile::encodeName(dir.filePath(u"neu.zip"_s)).constData(), ZIP_CREATE, nullptr);
    QVERIFY(archive != nullptr);
    // The second number is read according to the first: an errno for ZIP_ER_READ, a zlib code for
    // ZIP_ER_ZLIB. EACCES therefore has to come out as "keine Berechtigung" behind "Lesefehler".
    zip_error_set(zip_get_error(archive), kind == u"read"_s ? ZIP_ER_READ : ZIP_ER_ZLIB,
                  kind == u"read"_s ? EACCES : Z_DATA_ERROR);
    QCOMPARE(zz::ZipErrorText(archive), text);
    // Frees the archive without writing neu.zip.
    zip_discard(archive);
}

// Every code the libraries have: a German text, never theirs.
void TestLibraryErrorTexts::noLibraryTextIsLeftInEnglish()
{
    for (int code = ZIP_ER_OK; code <= ZIP_ER_CANCELLED; ++code) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The English text belongs to the error object, so it is copied before zip_error_fini
        // releases it.
        const QString english = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        const QString german = zz::ZipErrorText(code);
        QVERIFY2(german != english && !german.startsWith(u"unbekannter Fehler der ZIP"_s),
                 qPrintable(german));
    }
    for (int code = XML_ERROR_NONE; code <= XML_ERROR_AMPLIFICATION_LIMIT_BREACH; ++code) {
        const QString german = zz::ExpatErrorText(code);
        const char* english = XML_ErrorString(static_cast<XML_Error>(code));
        // XML_ErrorString gives null for XML_ERROR_NONE; there is then nothing to compare, and
        // only the check below applies.
        QVERIFY2(english == nullptr || german != QString::fromLatin1(english), qPrintable(german));
        QVERIFY2(!german.startsWith(u"unbekannter XML-Fehler"_s), qPrintable(german));
    }
}

QTEST_GUILESS_MAIN(TestLibraryErrorTexts)
#include "TestLibraryErrorTexts.moc"
