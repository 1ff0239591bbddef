// Replays the kept inputs of every fuzz target (its seeds and the inputs that once broke it)
// through the same entry the fuzzer runs, so that a fixed fault stays fixed.
#include "../../fuzz/FuzzEntries.h"
#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Entry = QString (*)(const std::uint8_t*, std::size_t);

// One row of the table below. The name is both the folder looked up under fuzz/regressions and
// fuzz/seeds and the start of each row's name; the entry returns an empty string when the input
// passes, else the text of the failure.
struct Target {
    const char* name;
    Entry entry;
};

// The position here is what keptInputs_data stores as "target" and keptInputs uses as index, so
// the order of the entries is free.
const Target Targets[] = {
    {"fuzz_mapping", &zz::fuzz::RunMapping}, {"fuzz_cellcleaning", &zz::fuzz::RunCellCleaning},
    {"fuzz_wrap", &zz::fuzz::RunWrap},       {"fuzz_convert", &zz::fuzz::RunConvert},
    {"fuzz_xlsx", &zz::fuzz::RunXlsx},       {"fuzz_xlsx_xml", &zz::fuzz::RunXlsxXml},
    {"fuzz_csv", &zz::fuzz::RunCsv},         {"fuzz_ods", &zz::fuzz::RunOds},
    {"fuzz_xls", &zz::fuzz::RunXls},
};

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QStandardPaths then hands out test locations, so the entries do not meet the user's own
    // files there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void keptInputs_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        int rows = 0;
        for (int t = 0; t < int(std::size(Targets)); ++t) {
            const QString name = QString::fromLatin1(Targets[t].name);
            for (const QString& kind : {u"regressions"_s, u"seeds"_s}) {
                const QString folder = QStringLiteral(ZZ_SOURCE_DIR "/fuzz/") + kind + u'/' + name;
                // A folder that does not exist yields no files, so a target without kept
                // regressions just adds no rows.
                QDirIterator it(folder, QDir::Files | QDir::Hidden);
                QStringList files;
                while (it.hasNext())
                    files.append(it.next());
                // The iterator promises no order; sorting keeps the rows in the same order on
                // every run.
                files.sort();
                for (const QString& file : files) {
                    const QString row = name + u'/' + kind + u'/' + QFileInfo(file).fileName();
                    QTest::newRow(row.toUtf8().constData()) << t << file;
                    ++rows;
                }
            }
        }
        // Counted over all targets together: a wrong source folder must fail here, not pass with
        // nothing replayed.
        QVERIFY2(rows > 0, "no kept fuzz inputs found");
    }

    void keptInputs()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QByteArray bytes = zz::test::ReadFile(path);
        const QString failure = Targets[target].entry(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "TestFuzzRegressions.moc"
