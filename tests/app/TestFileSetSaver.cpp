#include "app/FileSetSaver.h"
#include "import/ImportTestSupport.h"
#include "settings/ZurezereSettings.h"
#include "support/Cp1252.h"
#include "support/Error.h"
#include "testsupport/TestHelpers.h"
#include "zurezere/TextShaping.h"

#include <csignal>
#include <memory>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

// A full disk is met through a file-size limit, which only POSIX systems have.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                                       \
    QSKIP("Windows has no file-size limit (setrlimit) to stand for a full disk")
#else
#define SKIP_WITHOUT_FILE_SIZE_LIMIT()
#endif
#include <tuple>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ReadFile;
using test::WriteFile;

QStringList EntryNames(const QString& path)
{
    QStringList names;
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive)
        return {u"<no archive>"_s};
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0)));
    return names;
}

// Name, packed size and bytes of every entry, in the archive's order.
QList<std::tuple<QString, zip_uint64_t, QByteArray>> Entries(const QString& path)
{
    QList<std::tuple<QString, zip_uint64_t, QByteArray>> entries;
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat);
        QByteArray bytes(static_cast<qsizetype>(stat.size), '\0');
        if (zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.append({QString::fromUtf8(stat.name), stat.comp_size, bytes});
    }
    return entries;
}

const QString Header = u"V 010124Kopf"_s;

// An archive with the given entries, each holding "alt"; with an archive comment when asked.
void MakeArchive(const QString& path, const QStringList& names, bool comment)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(zip);
    static const char old[] = "alt";
    for (const QString& name : names) {
        zip_source_t* source = zip_source_buffer(zip, old, sizeof old - 1, 0);
        QVERIFY(zip_file_add(zip, name.toUtf8().constData(), source, 0) >= 0);
    }
    if (comment)
        QCOMPARE(zip_set_archive_comment(zip, "Kommentar", 9), 0);
    QCOMPARE(zip_close(zip), 0);
}

} // namespace

class TestFileSetSaver : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ZurezereSettings> m_settings;
    SilentReporter m_reporter;
    RunValues m_values;
    std::unique_ptr<Views> m_views;
    std::unique_ptr<FileSetSaver> m_saver;

    QString out(const QString& name = {}) const { return m_dir->filePath(u"out/"_s + name); }

    // Saves the set while no file may grow beyond `limit` bytes (a full disk, as the writer meets
    // it); the message of the failure, or empty.
    QString saveWithFileSizeLimit(std::uint64_t limit)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(limit);
        return {};
#else
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = rlim_t(limit);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
            return u"the file-size limit could not be set"_s;
        QString message;
        try {
            m_saver->SaveZurezereFiles(out());
        } catch (const Error& error) {
            message = error.message();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        return message;
#endif
    }

    // The views as a run leaves them: the header in each, the main group in Waren.
    void fillViews(int rabatte, int preise)
    {
        m_views->Data.append(Header);
        m_views->Data.append(u"A;N;1;"_s);
        m_views->Waren.append(Header);
        m_views->Waren.append(u"S;;ZUV;ZUV Hauptwarengruppe;;;"_s);
        m_views->Rabatte.append(Header);
        for (int i = 0; i < rabatte; ++i)
            m_views->Rabatte.append(u"R;;R%1;"_s.arg(i));
        m_views->Preise.append(Header);
        for (int i = 0; i < preise; ++i)
            m_views->Preise.append(u"P;A;%1;"_s.arg(i));
        m_views->RichEdit_Error.append(u"Info DecimalSeparator: ,"_s);
    }

    // Article lines of some variety, so that the article file packs about as a real one does.
    void fillArticles(int count)
    {
        for (int i = 0; i < count; ++i)
            m_views->Data.append(u"A;N;%1;0Kugelhahn DN %2 verzinkt;;1;0;Stk;%3;R%4;ZUV; ;"_s.arg(i)
                                     .arg(i % 97)
                                     .arg(qint64(i) * 7919 % 100003)
                                     .arg(i % 13));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<ZurezereSettings>(
            std::make_unique<QSettings>(m_dir->filePath(u"settings.ini"_s), QSettings::IniFormat),
            u"Inhaber"_s);
        m_settings->values().CheckBoxUmlaute = true;
        m_reporter = SilentReporter();
        m_values = RunValues();
        m_values.InFile = u"/daten/Preisliste.xlsx"_s;
        m_views = std::make_unique<Views>();
        m_saver = std::make_unique<FileSetSaver>(m_values, *m_views, m_settings->values(), m_reporter);
    }

    // Which files a save writes, which it removes, what goes into the archive and the log.
    void fileSet_data()
    {
        QTest::addColumn<int>("rabatte");
        QTest::addColumn<int>("preise");
        QTest::addColumn<QStringList>("archived");
        QTest::newRow("no discount and price records")
            << 0 << 0 << QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
        QTest::newRow("full set") << 2 << 3
                                  << QStringList{u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s,
                                                 u"ZUREZERE.WRG"_s};
        QTest::newRow("prices only") << 0 << 1
                                     << QStringList{u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
    }

    void fileSet()
    {
        QFETCH(int, rabatte);
        QFETCH(int, preise);
        QFETCH(QStringList, archived);
        test::TemporaryLog log;
        // An earlier set whose discount and price files must not survive.
        QDir().mkpath(out());
        for (const QString& name : {u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s})
            QFile(out(name)).open(QIODevice::WriteOnly);
        fillViews(rabatte, preise);

        m_saver->SaveZurezereFiles(out());
        QStringList expectedFiles = archived;
        expectedFiles << u"PlexaZUREZERE4Konverter.LOG"_s << u"ZUREZERE_Preisliste.xlsx.zip"_s;
        QStringList files = QDir(out()).entryList(QDir::Files);
        files.sort();
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        QCOMPARE(EntryNames(out(u"ZUREZERE_Preisliste.xlsx.zip"_s)), archived);
        QCOMPARE(ReadFile(out(u"DATPREIS.001"_s)).count("\r\n"), preise > 0 ? preise + 1 : 0);

        QStringList zipLines = log.messages().filter(u" to zip:"_s);
        QStringList expectedLog;
        for (const QString& name : archived)
            expectedLog.append(u"Add to zip:"_s + out(name));
        expectedLog.append(u"Files added to zip:"_s + QString::number(archived.size()));
        QCOMPARE(zipLines, expectedLog);
    }

    void encoding_data()
    {
        QTest::addColumn<bool>("umlaute");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("code page 850")
            << true << QByteArray("\x84\x94\x81\x8e\x99\x9a\xe1 1\x1bt\x13\xd5 \xe9\r\n");
        QTest::newRow("Windows-1252") << false << QByteArray("\xe4\xf6\xfc\xc4\xd6\xdc\xdf 1\x80 \xe9\r\n");
    }

    void encoding()
    {
        QFETCH(bool, umlaute);
        QFETCH(QByteArray, bytes);
        m_settings->values().CheckBoxUmlaute = umlaute;
        LineList view;
        view.append(u"äöüÄÖÜß 1€ é"_s);
        m_saver->SaveViewToFile(view, m_dir->filePath(u"f.txt"_s));
        QCOMPARE(ReadFile(m_dir->filePath(u"f.txt"_s)), bytes);
    }

    // Every kind of character reaches the file as the code page converters give it, also in
    // lines longer than the write buffer and across many lines.
    void encodingMatchesConverters_data()
    {
        QTest::addColumn<bool>("umlaute");
        QTest::addColumn<QStringList>("lines");
        const QString mixed = u"A\0b\t\u0081\u009D\u00A0\u00FF\u0100\u0142\u201A\u20AC\u2122\uFFFD\uFFFF"_s +
                              QString(QChar(0xD83D)) + QChar(0xDE00) + u"x"_s + QChar(0xD800) + u"y"_s +
                              QChar(0xDC00) + u"ÄßÖ"_s;
        const QString longLine = QString(600000, QChar(0x20AC)) + u"ä"_s;
        for (const bool umlaute : {true, false}) {
            const char* page = umlaute ? "850" : "1252";
            QTest::addRow("%s, every kind", page) << umlaute << QStringList{mixed, QString(), u"plain"_s};
            QTest::addRow("%s, longer than the buffer", page)
                << umlaute << QStringList{u"a"_s, longLine, u"z"_s};
            QStringList many;
            for (int i = 0; i < 40000; ++i)
                many.append(u"Zeile %1 ä € ł ;"_s.arg(i));
            QTest::addRow("%s, many lines", page) << umlaute << many;
        }
    }

    void encodingMatchesConverters()
    {
        QFETCH(bool, umlaute);
        QFETCH(QStringList, lines);
        m_settings->values().CheckBoxUmlaute = umlaute;
        LineList view;
        QByteArray expected;
        for (const QString& line : lines) {
            view.append(line);
            const QString stored = view.line(view.count() - 1);
            expected += (umlaute ? ToZurezereCodepage(stored) : ToCp1252(stored)) + "\r\n";
        }
        m_saver->SaveViewToFile(view, m_dir->filePath(u"f.txt"_s));
        const QByteArray actual = ReadFile(m_dir->filePath(u"f.txt"_s));
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // Progress every 500 lines in code page 850 only; the last number stays in panel 0.
    void progress_data()
    {
        QTest::addColumn<bool>("umlaute");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("panel");
        QTest::newRow("850, short file") << true << 500 << u"0"_s;
        QTest::newRow("850, 1001 lines") << true << 1001 << u"1000"_s;
        QTest::newRow("1252: timing text kept") << false << 1001 << u"12ms  "_s;
    }

    void progress()
    {
        QFETCH(bool, umlaute);
        QFETCH(int, lines);
        QFETCH(QString, panel);
        m_settings->values().CheckBoxUmlaute = umlaute;
        m_reporter.setStatusText(0, u"12ms  "_s);
        LineList view;
        for (int i = 0; i < lines; ++i)
            view.append(u"Zeile"_s);
        m_saver->SaveViewToFile(view, m_dir->filePath(u"f.txt"_s));
        QCOMPARE(m_reporter.statusText(0), panel);
        QCOMPARE(ReadFile(m_dir->filePath(u"f.txt"_s)).size(), lines * 7);
    }

    void productGroupsDescending()
    {
        LineList waren;
        for (const QString& line :
             {Header, u"S;;ZUV;;A1;Armaturen;"_s, u"S;;ZUV;;b1;Bad;"_s, u"S;;ZUV;;B0;Bad;"_s})
            waren.append(line);
        FileSetSaver::ResortWaren(waren);
        const QStringList expected{Header, u"S;;ZUV;;b1;Bad;"_s, u"S;;ZUV;;B0;Bad;"_s,
                                   u"S;;ZUV;;A1;Armaturen;"_s};
        QCOMPARE(waren.takeAll(), expected);
        for (const QString& line : expected)
            waren.append(line);
        FileSetSaver::ResortWaren(waren); // sorting again changes nothing
        QCOMPARE(waren.takeAll(), expected);
    }

    // One archive per workbook name; saving the same workbook again updates its archive.
    void archivePerWorkbook()
    {
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        m_saver->SaveZurezereFiles(out());
        QCOMPARE(EntryNames(out(u"ZUREZERE_Preisliste.xlsx.zip"_s)).size(), 4);
        m_values.InFile = u"/daten/Andere.xlsm"_s;
        m_saver->SaveZurezereFiles(out());
        QCOMPARE(EntryNames(out(u"ZUREZERE_Andere.xlsm.zip"_s)).size(), 4);
        QVERIFY(QFile::exists(out(u"ZUREZERE_Preisliste.xlsx.zip"_s)));
    }

    // Saving into a folder that holds the archive already packs the entries as the first save
    // did (same packed sizes, same order) and keeps an entry the set does not write.
    void archiveSavedAgain()
    {
        fillViews(1, 1);
        fillArticles(20000);
        const QString archive = out(u"ZUREZERE_Preisliste.xlsx.zip"_s);
        m_saver->SaveZurezereFiles(out());
        const auto first = Entries(archive);
        QCOMPARE(first.size(), 4);
        m_saver->SaveZurezereFiles(out());
        QCOMPARE(Entries(archive), first);

        {
            int error = 0;
            zip_t* zip = zip_open(QFile::encodeName(archive).constData(), 0, &error);
            QVERIFY(zip);
            static const char note[] = "Notiz";
            zip_source_t* source = zip_source_buffer(zip, note, sizeof note - 1, 0);
            QVERIFY(zip_file_add(zip, "Notiz.txt", source, 0) >= 0);
            QCOMPARE(zip_close(zip), 0);
        }
        m_saver->SaveZurezereFiles(out());
        auto again = Entries(archive);
        QCOMPARE(again.size(), 5);
        const auto noteAt = std::find_if(again.cbegin(), again.cend(), [](const auto& entry) {
            return std::get<0>(entry) == u"Notiz.txt"_s;
        });
        QVERIFY(noteAt != again.cend());
        QCOMPARE(std::get<2>(*noteAt), QByteArray("Notiz"));
        again.removeAt(noteAt - again.cbegin());
        QCOMPARE(again, first);
    }

    // The archive holds exactly the data files of this save: an entry of a data-file name that
    // this save did not write goes (in any case of its letters), entries of other names stay.
    void archiveHoldsThisSave_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("comment");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("expected");
        const QStringList oldSet{u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
        const QStringList twoFiles{u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
        QTest::newRow("old discount and price entries go when this save has none")
            << oldSet << false << 0 << twoFiles;
        QTest::newRow("the same in an archive with a comment") << oldSet << true << 0 << twoFiles;
        QTest::newRow("a user's own entry stays, the old discounts and prices go")
            << QStringList{u"ZUREZERE.RAB"_s, u"Notiz.txt"_s, u"DATPREIS.001"_s} << false << 0
            << QStringList{u"Notiz.txt"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
        QTest::newRow("a full save replaces every old entry and keeps the user's")
            << QStringList{u"ZUREZERE.RAB"_s, u"Notiz.txt"_s, u"DATPREIS.001"_s} << false << 1
            << QStringList{u"DATPREIS.001"_s, u"Notiz.txt"_s, u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s,
                           u"ZUREZERE.WRG"_s};
        QTest::newRow("data-file names in other case go too")
            << QStringList{u"zurezere.rab"_s, u"Datpreis.001"_s, u"zurezere.001"_s, u"Notiz.txt"_s} << false
            << 0 << QStringList{u"Notiz.txt"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s};
        QTest::newRow("entries in a folder are the user's")
            << QStringList{u"alt/ZUREZERE.RAB"_s, u"DATPREIS.001"_s} << false << 0
            << QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s, u"alt/ZUREZERE.RAB"_s};
    }

    void archiveHoldsThisSave()
    {
        QFETCH(QStringList, existing);
        QFETCH(bool, comment);
        QFETCH(int, records);
        QFETCH(QStringList, expected);
        const QString archive = out(u"ZUREZERE_Preisliste.xlsx.zip"_s);
        MakeArchive(archive, existing, comment);
        test::TemporaryLog log;
        fillViews(records, records);

        m_saver->SaveZurezereFiles(out());
        QStringList names;
        for (const auto& [name, packed, bytes] : Entries(archive)) {
            names.append(name);
            // A data file as this save wrote it; any other entry as the user left it.
            const QByteArray wanted = existing.contains(name) && !QFile::exists(out(name))
                                          ? QByteArray("alt")
                                          : ReadFile(out(name));
            QVERIFY2(bytes == wanted, qPrintable(name));
        }
        names.sort();
        QCOMPARE(names, expected);
        const int written = records > 0 ? 4 : 2;
        QCOMPARE(log.messages().filter(u"Files added to zip:"_s),
                 QStringList{u"Files added to zip:"_s + QString::number(written)});
    }

    // The article file is packed while it is written; the archive must be the one packing the
    // written files gives, byte for byte where our packer writes it whole, and hold the same
    // bytes where libzip keeps a user's entry beside them. The article file spans several blocks.
    void archiveAsPackedFromTheFiles_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("identical");
        QTest::newRow("new archive, identical") << QStringList{} << true;
        QTest::newRow("over an earlier set, identical")
            << QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s, u"ZUREZERE.RAB"_s} << true;
        QTest::newRow("beside a user's entry, same bytes") << QStringList{u"Notiz.txt"_s} << false;
    }

    void archiveAsPackedFromTheFiles()
    {
        QFETCH(QStringList, existing);
        QFETCH(bool, identical);
        fillViews(3, 2);
        fillArticles(250000); // about 16 MB
        const QString archive = out(u"ZUREZERE_Preisliste.xlsx.zip"_s);
        if (!existing.isEmpty())
            MakeArchive(archive, existing, false);

        m_saver->SaveZurezereFiles(out());
        QVERIFY(QFileInfo(out(u"ZUREZERE.001"_s)).size() > 3 * (4 << 20));
        const auto entries = Entries(archive);
        QCOMPARE(entries.size(), 4 + (identical ? 0 : 1));
        for (const auto& [name, packed, bytes] : entries)
            QVERIFY2(bytes == (name == u"Notiz.txt"_s ? QByteArray("alt") : ReadFile(out(name))),
                     qPrintable(name));
        if (identical) {
            ZipArchiver fromFiles;
            fromFiles.setArchiveFile(m_dir->filePath(u"from-files.zip"_s));
            for (const QString& name :
                 {u"ZUREZERE.RAB"_s, u"DATPREIS.001"_s, u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s})
                fromFiles.addFile(out(name));
            QCOMPARE(fromFiles.add(), 4);
            QVERIFY(ReadFile(archive) == ReadFile(fromFiles.archiveFile()));
        }
        // The spool of the packed bytes is gone.
        QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden).filter(u".zip."_s), QStringList{});
    }

    // The disk fills while the article file is written and several of its blocks are packed or
    // in flight: the save fails naming the file, the archive of the earlier save is left as it
    // was, and neither the spool nor a temporary file stays.
    void fullDiskWhilePacking()
    {
        SKIP_WITHOUT_FILE_SIZE_LIMIT();
        fillViews(1, 1);
        const QString archive = out(u"ZUREZERE_Preisliste.xlsx.zip"_s);
        m_saver->SaveZurezereFiles(out());
        const QByteArray earlier = ReadFile(archive);
        fillArticles(300000); // about 20 MB

        const QString message = saveWithFileSizeLimit(14 << 20);

        QVERIFY2(message.contains(out(u"ZUREZERE.001"_s)), qPrintable(message));
        QVERIFY(ReadFile(archive) == earlier);
        QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"PlexaZUREZERE4Konverter.LOG"_s, u"ZUREZERE_Preisliste.xlsx.zip"_s}));
    }

    void folderThatCannotBeCreated()
    {
        fillViews(1, 1);
        QFile(m_dir->filePath(u"datei"_s)).open(QIODevice::WriteOnly);
        try {
            m_saver->SaveZurezereFiles(m_dir->filePath(u"datei/out"_s));
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.message().contains(
                         QDir::toNativeSeparators(m_dir->filePath(u"datei/out/ZUREZERE.001"_s))),
                     qPrintable(error.message()));
        }
    }

    // A full disk: the save stops at the file that does not fit; nothing stands half written
    // under a final name, the files before it stay, the later ones and the archive are not
    // written. The article file is written beside the others, but the outcome is the same.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("large");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("price file") << u"DATPREIS.001"_s
                                    << QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s};
        QTest::newRow("article file") << u"ZUREZERE.001"_s << QStringList{};
        QTest::newRow("log copy") << u"PlexaZUREZERE4Konverter.LOG"_s
                                  << QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.RAB"_s, u"ZUREZERE.WRG"_s};
    }

    void fullDisk()
    {
        SKIP_WITHOUT_FILE_SIZE_LIMIT();
        QFETCH(QString, large);
        QFETCH(QStringList, files);
        fillViews(1, 0);
        LineList& view = large == u"DATPREIS.001"_s   ? m_views->Preise
                         : large == u"ZUREZERE.001"_s ? m_views->Data
                                                      : m_views->RichEdit_Error;
        for (int i = 0; i < 20000; ++i)
            view.append(u"P;A;%1;1;100000;1;90000;;;;;;;;;;;;;;;;;;;;;;;;"_s.arg(i));
        const QString message = saveWithFileSizeLimit(64 * 1024);

        QVERIFY2(message.contains(out(large)), qPrintable(message));
        QVERIFY2(!message.contains(u"Unknown error"_s), qPrintable(message)); // the cause is named
        QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden), files);
        if (!files.isEmpty())
            QCOMPARE(ReadFile(out(u"ZUREZERE.001"_s)).count("\r\n"), 2);
    }

    // An archive that cannot be updated ends the save with an error instead of a silent success;
    // the file in its place is left as it was.
    void archiveThatCannotBeWritten()
    {
        fillViews(0, 0);
        QDir().mkpath(out());
        WriteFile(out(u"ZUREZERE_Preisliste.xlsx.zip"_s), "kein Archiv");
        QVERIFY_THROWS_EXCEPTION(Error, m_saver->SaveZurezereFiles(out()));
        QCOMPARE(ReadFile(out(u"ZUREZERE_Preisliste.xlsx.zip"_s)), QByteArray("kein Archiv"));
        QVERIFY(QFile::exists(out(u"PlexaZUREZERE4Konverter.LOG"_s)));
    }
};

} // namespace zz

QTEST_GUILESS_MAIN(zz::TestFileSetSaver)
#include "TestFileSetSaver.moc"
