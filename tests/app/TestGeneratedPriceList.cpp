// A generated price list of 2,000 articles (bench/gen_pricelist.py 2000) converted by the real
// program: every data file and the log must match the stored set byte for byte (the header
// date masked), in both code pages. This pins the output while the fast paths change.
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace Qt::StringLiterals;
using zz::test::MaskHeaderDate;
using zz::test::ReadFile;
using zz::test::WriteFile;

namespace {

const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/");

// The bytes of every entry of an archive, by name.
QMap<QString, QByteArray> ZipEntriesByName(const QString& path)
{
    QMap<QString, QByteArray> entries;
    for (const auto& [name, bytes] : zz::test::ZipEntries(path))
        entries.insert(name, bytes);
    return entries;
}

} // namespace

class TestGeneratedPriceList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dataSetUnchanged_data()
    {
        QTest::addColumn<QString>("codepage");
        QTest::addColumn<QByteArray>("umlaute");
        QTest::newRow("cp1252") << u"cp1252"_s << QByteArray("0");
        QTest::newRow("cp850") << u"cp850"_s << QByteArray("1");
    }

    void dataSetUnchanged()
    {
        QFETCH(QString, codepage);
        QFETCH(QByteArray, umlaute);
        const QMap<QString, QByteArray> expected =
            ZipEntriesByName(DataDir + u"pricelist-2000-expected.zip"_s);
        QVERIFY(!expected.isEmpty());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.filePath(u"home"_s);
        WriteFile(zz::test::BatchSettingsFile(home), "[General]\nUmlaute=" + umlaute + "\n");
        const QString book = dir.filePath(u"pricelist-2000.xlsx"_s);
        QVERIFY(QFile::copy(DataDir + u"pricelist-2000.xlsx"_s, book));
        const QString out = dir.filePath(u"out"_s);

        QCOMPARE(zz::test::RunBatch({u"InFile="_s + book, u"OutDir="_s + out}, home, dir.path()).status, 0);

        const QStringList files{u"ZUREZERE.001"_s, u"DATPREIS.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s,
                                u"PlexaZUREZERE4Konverter.LOG"_s};
        for (const QString& name : files) {
            const QByteArray actual = MaskHeaderDate(ReadFile(out + u'/' + name));
            const QByteArray wanted = expected.value(codepage + u'/' + name);
            QVERIFY2(!wanted.isEmpty(), qPrintable(name));
            QVERIFY2(actual == wanted,
                     qPrintable(name + u", "_s + zz::test::FirstDifference(actual, wanted)));
        }
        // The archive holds the four data files unchanged.
        const QMap<QString, QByteArray> archived =
            ZipEntriesByName(out + u"/ZUREZERE_pricelist-2000.xlsx.zip"_s);
        QCOMPARE(archived.keys(),
                 (QStringList{u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s}));
        for (auto it = archived.cbegin(); it != archived.cend(); ++it)
            QVERIFY2(it.value() == ReadFile(out + u'/' + it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestGeneratedPriceList)
#include "TestGeneratedPriceList.moc"
