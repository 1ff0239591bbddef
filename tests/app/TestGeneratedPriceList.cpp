// A generated price list of 2,000 articles (bench/gen_pricelist.py 2000) converted by the real
// program: every data file and the log must match the stored set byte for byte (the header
// date masked), in both code pages. This pins the output while the fast paths change.
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"
#include "testsupport/ZipEntries.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

const QString DataDir = QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/");

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The header line carries the day of the run; the stored files hold DDMMYY in its place.
QByteArray MaskDate(QByteArray bytes)
{
    static const QRegularExpression header(u"(^|\n)V \\d{6}"_s);
    QString text = QString::fromLatin1(bytes);
    text.replace(header, u"\\1V DDMMYY"_s);
    return text.toLatin1();
}

// The bytes of every entry of an archive, by name.
QMap<QString, QByteArray> ZipEntriesByName(const QString& path)
{
    QMap<QString, QByteArray> entries;
    for (const auto& [name, bytes] : zz::test::ZipEntries(path))
        entries.insert(name, bytes);
    return entries;
}

// The first line in which two texts differ, for a readable failure.
QString FirstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
        const QByteArray left = i < a.size() ? a.at(i) : "<end>";
        const QByteArray right = i < e.size() ? e.at(i) : "<end>";
        if (left != right)
            return u"line %1:\n  actual   %2\n  expected %3"_s.arg(i + 1).arg(QString::fromLatin1(left),
                                                                              QString::fromLatin1(right));
    }
    return {};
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
        QDir().mkpath(home + u"/cfg/ZUV"_s);
        {
            QFile config(home + u"/cfg/ZUV/Zurezere.conf"_s);
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("[General]\nUmlaute=" + umlaute + "\n");
        }
        const QString book = dir.filePath(u"pricelist-2000.xlsx"_s);
        QVERIFY(QFile::copy(DataDir + u"pricelist-2000.xlsx"_s, book));
        const QString out = dir.filePath(u"out"_s);

        QProcess process;
        process.setProcessEnvironment(zz::test::BatchEnvironment(home));
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(ZZ_ZUREZERE_EXE), {u"InFile="_s + book, u"OutDir="_s + out});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QStringList files{u"ZUREZERE.001"_s, u"DATPREIS.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s,
                                u"PlexaZUREZERE4Konverter.LOG"_s};
        for (const QString& name : files) {
            const QByteArray actual = MaskDate(ReadAll(out + u'/' + name));
            const QByteArray wanted = expected.value(codepage + u'/' + name);
            QVERIFY2(!wanted.isEmpty(), qPrintable(name));
            QVERIFY2(actual == wanted, qPrintable(name + u", "_s + FirstDifference(actual, wanted)));
        }
        // The archive holds the four data files unchanged.
        const QMap<QString, QByteArray> archived =
            ZipEntriesByName(out + u"/ZUREZERE_pricelist-2000.xlsx.zip"_s);
        QCOMPARE(archived.keys(),
                 (QStringList{u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s}));
        for (auto it = archived.cbegin(); it != archived.cend(); ++it)
            QVERIFY2(it.value() == ReadAll(out + u'/' + it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestGeneratedPriceList)
#include "TestGeneratedPriceList.moc"
