#include "app/FileSetSaver.h"
#include "app/FolderLock.h"
#include "app/SaveTransaction.h"
#include "import/ImportTestSupport.h"
#include "settings/ZurezereSettings.h"
#include "support/CheckedFile.h"
#include "support/Cp1252.h"
#include "support/Error.h"
#include "support/SignalCleanup.h"
#include "support/ThreadStart.h"
#include "testsupport/TestHelpers.h"
#include "zurezere/TextShaping.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/wait.h>
#endif

// A full disk is met through a file-size limit, which only POSIX systems have.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                                       \
    QSKIP("Windows has no file-size limit (setrlimit) to stand for a full disk")
#else
#define SKIP_WITHOUT_FILE_SIZE_LIMIT()
#endif
#include <tuple>
#include <unistd.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

using test::ReadFile;
using test::WriteFile;

// A path as messages show it: with the system's separators (backslashes on Windows).
QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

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

// Every entry of a folder, hidden ones too, with the bytes of each file and the target of each
// link: what "the folder as it was" means.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo entry(dir.filePath(name));
        entries[name] = entry.isSymLink() ? "-> " + QFile::encodeName(entry.symLinkTarget())
                        : entry.isDir()   ? QByteArray("<folder>")
                                          : ReadFile(entry.filePath());
    }
    return entries;
}

// A file that takes the first `room` bytes and then refuses every write as a full disk does, or
// (`silent`) reports success for bytes it never writes, as a buffer that a failed flush lost.
class FaultyFile : public QFile {
public:
    FaultyFile(const QString& path, qint64 room, bool silent) : QFile(path), m_room(room), m_silent(silent) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 taken = std::min(size, m_room);
        if (taken > 0 && QFile::writeData(data, taken) != taken)
            return -1;
        m_room -= taken;
        if (taken == size)
            return size;
        if (m_silent)
            return size;
        errno = ENOSPC;
        return taken > 0 ? taken : -1;
    }

private:
    qint64 m_room;
    bool m_silent;
};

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

    // The new set of killedAtEveryStep: it differs from fillViews(2, 2) in every file and drops
    // the price file.
    void fillNewSetOfKilledSave()
    {
        m_views = std::make_unique<Views>();
        fillViews(3, 0);
        m_views->RichEdit_Error.append(u"neu"_s);
        m_saver = std::make_unique<FileSetSaver>(m_values, *m_views, m_settings->values(), m_reporter);
    }

    // While another process holds the folder's lock, a save waits, saying so, then gives up naming
    // the folder; the folder stays as it was (`earlier`) but for the lock file.
    void checkSaveWaitsAndGivesUp(const QMap<QString, QByteArray>& earlier)
    {
        m_saver->setLockTimeout(300);
        try {
            m_saver->SaveZurezereFiles(out());
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(
                error.message(),
                u"In den Ordner %1 speichert gerade ein anderer Vorgang; nichts wurde gespeichert."_s.arg(
                    Shown(out().chopped(1))));
        }
        QVERIFY2(m_reporter.statusText(0).startsWith(u"Warte auf den Ordner "_s),
                 qPrintable(m_reporter.statusText(0)));
        auto now = Snapshot(out());
        QCOMPARE(now.remove(FolderLock::FileName), 1);
        QCOMPARE(now, earlier);
    }

    // Starts this program again with helperProcess and `task`, on the folder out().
    void StartHelper(QProcess& process, const QString& task) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ZZ_TEST_HELPER"_s, task);
        environment.insert(u"ZZ_TEST_HELPER_FOLDER"_s, out());
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {u"helperProcess"_s});
    }

    // Waits until the process prints `line` on its standard output; false when it ends first.
    // (Line ends differ on Windows, so the text alone is looked for.)
    static bool WaitForLine(QProcess& process, const QByteArray& line)
    {
        QByteArray printed;
        while (!printed.contains(line)) {
            if (!process.waitForReadyRead(120000))
                return false;
            printed += process.readAllStandardOutput();
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        m_saver.reset(); // before its views: a test that failed may leave it streaming into them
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
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
        fillArticles(300000); // about 20 MB

        const QString message = saveWithFileSizeLimit(14 << 20);

        QVERIFY2(message.contains(out(u"ZUREZERE.001"_s)), qPrintable(message));
        QCOMPARE(Snapshot(out()), earlier);
    }

    void folderThatCannotBeCreated()
    {
        fillViews(1, 1);
        QFile(m_dir->filePath(u"datei"_s)).open(QIODevice::WriteOnly);
        try {
            m_saver->SaveZurezereFiles(m_dir->filePath(u"datei/out"_s));
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.message().startsWith(u"Der Ordner "_s + Shown(m_dir->filePath(u"datei/out"_s))),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(Shown(m_dir->filePath(u"datei"_s)) + u" ist kein Ordner"_s),
                     qPrintable(error.message()));
        }
    }

    // A full disk: the save fails naming the file that does not fit and the cause; the earlier
    // set stays as it was, byte for byte, and no file of this save is left.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("large");
        QTest::newRow("price file") << u"DATPREIS.001"_s;
        QTest::newRow("article file") << u"ZUREZERE.001"_s;
        QTest::newRow("log copy") << u"PlexaZUREZERE4Konverter.LOG"_s;
    }

    void fullDisk()
    {
        SKIP_WITHOUT_FILE_SIZE_LIMIT();
        QFETCH(QString, large);
        fillViews(1, 0);
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
        LineList& view = large == u"DATPREIS.001"_s   ? m_views->Preise
                         : large == u"ZUREZERE.001"_s ? m_views->Data
                                                      : m_views->RichEdit_Error;
        for (int i = 0; i < 20000; ++i)
            view.append(u"P;A;%1;1;100000;1;90000;;;;;;;;;;;;;;;;;;;;;;;;"_s.arg(i));
        const QString message = saveWithFileSizeLimit(64 * 1024);

        QCOMPARE(message, u"Die Datei %1 konnte nicht geschrieben werden: die Datei ist zu groß"_s.arg(
                              Shown(out(large))));
        QCOMPARE(Snapshot(out()), earlier);
    }

    // An earlier archive that cannot be read does not block the save: it is replaced by a new
    // one, and the log copy and a message say so.
    void unreadableArchiveIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not an archive") << QByteArray("kein Archiv");
        QTest::newRow("an archive cut short") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    }

    void unreadableArchiveIsReplaced()
    {
        QFETCH(QByteArray, bytes);
        fillViews(0, 0);
        QDir().mkpath(out());
        const QString archive = out(u"ZUREZERE_Preisliste.xlsx.zip"_s);
        WriteFile(archive, bytes);
        m_saver->SaveZurezereFiles(out());
        QCOMPARE(EntryNames(archive), (QStringList{u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s}));
        const QString expected =
            u"Das Archiv %1 konnte nicht gelesen werden: das vorhandene Archiv ist beschädigt. Es w"_s.arg(
                Shown(archive));
        QCOMPARE(m_reporter.messages().size(), 1);
        QVERIFY2(m_reporter.messages().first().startsWith(expected),
                 qPrintable(m_reporter.messages().first()));
        QVERIFY(ReadFile(out(u"PlexaZUREZERE4Konverter.LOG"_s)).contains(ToZurezereCodepage(expected)));
    }

    // Every write is checked to its end: a disk that refuses a write, or that silently keeps
    // fewer bytes than it took (a buffer lost in a failed flush), fails the save naming the file
    // that did not fit, and the earlier set stays as it was. A failure in the archive names the
    // archive, never a data file.
    void checkedWrites_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("cause");
        const QString archive = u"ZUREZERE_Preisliste.xlsx.zip"_s;
        for (const bool silent : {false, true}) {
            const QString cause = silent ? u"auf dem Laufwerk stehen nur"_s : u"kein Speicherplatz mehr"_s;
            const char* how = silent ? "drops bytes" : "refuses";
            QTest::addRow("article file, %s", how)
                << u"ZUREZERE.001"_s << silent << u"ZUREZERE.001"_s << cause;
            QTest::addRow("product groups, %s", how)
                << u"ZUREZERE.WRG"_s << silent << u"ZUREZERE.WRG"_s << cause;
            QTest::addRow("log copy, %s", how)
                << u"PlexaZUREZERE4Konverter.LOG"_s << silent << u"PlexaZUREZERE4Konverter.LOG"_s << cause;
            QTest::addRow("archive, %s", how) << archive << silent << archive << cause;
        }
    }

    void checkedWrites()
    {
        QFETCH(QString, failing);
        QFETCH(bool, silent);
        QFETCH(QString, named);
        QFETCH(QString, cause);
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
        fillArticles(2000);
        CheckedFile::setFactoryForTesting([&](const QString& path) -> std::unique_ptr<QFile> {
            if (QFileInfo(path).fileName().endsWith(u'.' + failing))
                return std::make_unique<FaultyFile>(path, 20, silent);
            return std::make_unique<QFile>(path);
        });
        const auto restore = qScopeGuard([] { CheckedFile::setFactoryForTesting({}); });
        try {
            m_saver->SaveZurezereFiles(out());
            QFAIL("no error");
        } catch (const Error& error) {
            const QString message = error.message();
            QVERIFY2(message.contains(Shown(out(named)) + u" konnte nicht geschrieben werden: "_s + cause),
                     qPrintable(message));
            if (named.endsWith(u".zip"_s)) {
                QVERIFY2(message.startsWith(u"Das Archiv "_s), qPrintable(message));
                QVERIFY2(!message.contains(u"ZUREZERE.001"_s), qPrintable(message));
            }
        }
        QCOMPARE(Snapshot(out()), earlier);
    }

    // A nearly full disk as users meet it: a small file system holding an earlier set. The save
    // fails with the German cause and the earlier set stays, byte for byte.
    void smallFileSystem()
    {
#ifdef Q_OS_WIN
        QSKIP("a small file system is mounted the POSIX way");
#else
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QDir().mkpath(out());
        if (QProcess::execute(u"mount"_s,
                              {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=128k"_s, u"tmpfs"_s, out()}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {out()}); });
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
        fillArticles(3000); // about 180 KB: more than is free
        try {
            m_saver->SaveZurezereFiles(out());
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.message().endsWith(u": kein Speicherplatz mehr"_s), qPrintable(error.message()));
        }
        QCOMPARE(Snapshot(out()), earlier);
#endif
    }

    // A link in the folder under a name of the set is replaced by a regular file; what it points
    // to, outside the folder, is never written, and a dangling link creates nothing there.
    void linksAreReplaced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dangling");
        for (const QString& name :
             {u"ZUREZERE.001"_s, u"PlexaZUREZERE4Konverter.LOG"_s, u"ZUREZERE_Preisliste.xlsx.zip"_s}) {
            QTest::addRow("%s to a file", qPrintable(name)) << name << false;
            QTest::addRow("%s dangling", qPrintable(name)) << name << true;
        }
    }

    void linksAreReplaced()
    {
        QFETCH(QString, name);
        QFETCH(bool, dangling);
        QDir().mkpath(out());
        const QString outside = m_dir->filePath(u"draussen.txt"_s);
        if (!dangling)
            WriteFile(outside, "fremd");
        QVERIFY(QFile::link(outside, out(name)));
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        const QFileInfo replaced(out(name));
        QVERIFY(!replaced.isSymLink());
        QVERIFY(replaced.isFile());
        QCOMPARE(QFileInfo::exists(outside), !dangling);
        if (!dangling)
            QCOMPARE(ReadFile(outside), QByteArray("fremd"));
    }

    // A folder under a name the set writes fails the save before anything changes.
    void folderInTheWay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("article file") << u"ZUREZERE.001"_s;
        QTest::newRow("product groups") << u"ZUREZERE.WRG"_s;
        QTest::newRow("archive") << u"ZUREZERE_Preisliste.xlsx.zip"_s;
    }

    void folderInTheWay()
    {
        QFETCH(QString, name);
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        QFile::remove(out(name));
        QVERIFY(QDir().mkpath(out(name)));
        const auto earlier = Snapshot(out());
        try {
            m_saver->SaveZurezereFiles(out());
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(error.message(),
                     u"Die Datei %1 konnte nicht geschrieben werden: an ihrer Stelle steht ein Ordner"_s.arg(
                         Shown(out(name))));
        }
        QCOMPARE(Snapshot(out()), earlier);
    }

    // A save killed at any step of putting the new set in place: the next save first completes
    // the interrupted one, so the folder holds the whole new set (and never a mix); then it
    // writes its own. The kill is a child process ending itself at that step.
    void killedAtEveryStep()
    {
        fillViews(2, 2);
        m_saver->SaveZurezereFiles(out());
        const auto oldSet = Snapshot(out());
        // The new set differs in every file and drops the price file.
        fillNewSetOfKilledSave();
        const QString reference = m_dir->filePath(u"reference"_s);
        m_saver->SaveZurezereFiles(reference);
        // Archives by their entries: the entries' times follow the clock.
        const auto contents = [](const QString& folder) {
            auto entries = Snapshot(folder);
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (!it.key().endsWith(u".zip"_s))
                    continue;
                QByteArray listed;
                for (const auto& [name, packed, bytes] : Entries(folder + u'/' + it.key()))
                    listed += name.toUtf8() + '\0' + bytes + '\0';
                it.value() = listed;
            }
            return entries;
        };
        const auto newSet = contents(reference);
        int steps = 0;
        SaveTransaction::setStepHookForTesting([&](int step) { steps = std::max(steps, step + 1); });
        const auto restore = qScopeGuard([] { SaveTransaction::setStepHookForTesting({}); });
        m_saver->SaveZurezereFiles(m_dir->filePath(u"count"_s));
        QCOMPARE(steps, 1 + 5 + 1 + 1); // journal, five files, one removal, the journal's end

        for (int kill = 0; kill < steps; ++kill) {
            QDir(out()).removeRecursively();
            QDir().mkpath(out());
            for (auto it = oldSet.cbegin(); it != oldSet.cend(); ++it)
                WriteFile(out(it.key()), it.value());
#ifdef Q_OS_WIN
            // No fork: this program again, saving the same new set (helperProcess).
            QProcess child;
            StartHelper(child, u"kill %1"_s.arg(kill));
            QVERIFY(child.waitForFinished(120000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(u"step %1"_s.arg(kill)));
#else
            SaveTransaction::setStepHookForTesting([kill](int step) {
                if (step == kill)
                    _exit(0);
            });
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                try {
                    m_saver->SaveZurezereFiles(out());
                } catch (...) {
                }
                _exit(1); // not killed
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(u"step %1"_s.arg(kill)));
            SaveTransaction::setStepHookForTesting({});
#endif
            // What the folder holds once the next save has looked at it: the whole new set (the
            // commit had begun) or the whole old one, with nothing of the dead save left.
            {
                SaveTransaction recovered(out());
            }
            QDir().remove(out(FolderLock::FileName));
            const auto now = contents(out());
            QVERIFY2(now == newSet || (kill == 0 && Snapshot(out()) == oldSet),
                     qPrintable(u"step %1: "_s.arg(kill) + QStringList(now.keys()).join(u' ')));
        }
    }

    // What a dead save left (staged files, a spool, a pack folder) goes with the next save; a
    // user's files of other names stay.
    void leftoversOfADeadSaveAreRemoved()
    {
        QDir().mkpath(out(u".ZUREZERE_pack-a1B2c3"_s));
        WriteFile(out(u".ZUREZERE_pack-a1B2c3/0.zip"_s), "halb");
        WriteFile(out(u".ZUREZERE_save-new.ZUREZERE.001"_s), "halb");
        WriteFile(out(u".ZUREZERE_save-spool-x1Y2z3"_s), "halb");
        WriteFile(out(u".ZUREZERE_save-journal.new"_s), "+ZUREZERE.001\n");
        WriteFile(out(u"Notizen.txt"_s), "meins");
        QDir().mkpath(out(u".ZUREZERE_pack-meins"_s));
        fillViews(0, 0);
        m_saver->SaveZurezereFiles(out());
        QCOMPARE(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{u".ZUREZERE_pack-meins"_s, u"Notizen.txt"_s, u"PlexaZUREZERE4Konverter.LOG"_s,
                              u"ZUREZERE.001"_s, u"ZUREZERE.WRG"_s, u"ZUREZERE_Preisliste.xlsx.zip"_s}));
    }

    // A signal that ends the program before the commit takes the new files with it; from the
    // journal on they are the set and stay for the next save to complete.
    void signalBeforeTheCommitTakesTheNewFiles()
    {
        {
            SaveTransaction transaction(out());
            WriteFile(transaction.add(u"ZUREZERE.001"_s), "neu");
            RunSignalCleanupsForTesting();
            QCOMPARE(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
        SaveTransaction transaction(out());
        WriteFile(transaction.add(u"ZUREZERE.001"_s), "neu");
        transaction.commit();
        RunSignalCleanupsForTesting(); // nothing of the committed set is registered any more
        QCOMPARE(ReadFile(out(u"ZUREZERE.001"_s)), QByteArray("neu"));
    }

    // A save waits for another one in the same folder, saying so; when the other holds on, it
    // gives up naming the folder and writes nothing. A lock whose process is gone is taken over.
    void folderLock()
    {
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
#ifdef Q_OS_WIN
        // No fork: the other process is this program again (helperProcess), holding the lock
        // until its standard input closes, or killed while it holds it.
        {
            QProcess holder;
            StartHelper(holder, u"lock"_s);
            const auto release = qScopeGuard([&] {
                holder.closeWriteChannel();
                if (!holder.waitForFinished(60000))
                    holder.kill();
            });
            QVERIFY(WaitForLine(holder, "locked"));
            checkSaveWaitsAndGivesUp(earlier);
            if (QTest::currentTestFailed())
                return;
        }
        {
            QProcess dead;
            StartHelper(dead, u"lock"_s);
            QVERIFY(WaitForLine(dead, "locked"));
            dead.kill();
            QVERIFY(dead.waitForFinished(60000));
            QVERIFY(QFile::exists(out(FolderLock::FileName)));
            m_saver->SaveZurezereFiles(out());
            QCOMPARE(Snapshot(out()).keys(), earlier.keys());
            QVERIFY(!QFile::exists(out(FolderLock::FileName)));
        }
#else
        {
            // Another process holds the lock until the test tells it to end.
            int ready[2];
            int done[2];
            QCOMPARE(pipe(ready), 0);
            QCOMPARE(pipe(done), 0);
            const pid_t holder = fork();
            QVERIFY(holder >= 0);
            if (holder == 0) {
                try {
                    SilentReporter quiet;
                    const FolderLock lock(out(), quiet, 1000);
                    char byte = 0;
                    (void)!write(ready[1], &byte, 1);
                    (void)!read(done[0], &byte, 1);
                } catch (const Error& error) {
                    qWarning("%s", qPrintable(error.message()));
                }
                _exit(0);
            }
            char byte = 0;
            const auto release = qScopeGuard([&] {
                (void)!write(done[1], &byte, 1);
                int status = 0;
                waitpid(holder, &status, 0);
                for (const int end : {ready[0], ready[1], done[0], done[1]})
                    close(end);
            });
            QCOMPARE(read(ready[0], &byte, 1), 1);
            checkSaveWaitsAndGivesUp(earlier);
            if (QTest::currentTestFailed())
                return;
        }
        {
            // A process took the lock and died holding it.
            const pid_t dead = fork();
            QVERIFY(dead >= 0);
            if (dead == 0) {
                try {
                    SilentReporter quiet;
                    new FolderLock(out(), quiet, 1000);
                } catch (const Error& error) {
                    qWarning("%s", qPrintable(error.message()));
                }
                _exit(0);
            }
            int status = 0;
            QCOMPARE(waitpid(dead, &status, 0), dead);
            QVERIFY(QFile::exists(out(FolderLock::FileName)));
            m_saver->SaveZurezereFiles(out());
            QCOMPARE(Snapshot(out()).keys(), earlier.keys());
            QVERIFY(!QFile::exists(out(FolderLock::FileName)));
        }
#endif
    }

    // Not a test of its own: the other process of folderLock and killedAtEveryStep on Windows,
    // which has no fork. They start this program again with this function alone and the task in
    // ZZ_TEST_HELPER.
    void helperProcess()
    {
        const QString task = qEnvironmentVariable("ZZ_TEST_HELPER");
        if (task.isEmpty())
            QSKIP("the other process of folderLock and killedAtEveryStep on Windows, started by them");
        const QString folder = qEnvironmentVariable("ZZ_TEST_HELPER_FOLDER");
        if (task == u"lock"_s) {
            // Holds the lock until standard input closes (or the process is killed).
            SilentReporter quiet;
            const FolderLock lock(folder, quiet, 10000);
            std::fputs("locked\n", stdout);
            std::fflush(stdout);
            QFile input;
            QVERIFY(input.open(stdin, QIODevice::ReadOnly));
            input.readAll();
            return;
        }
        // "kill N": saves the new set of killedAtEveryStep and ends itself at step N.
        const int kill = task.section(u' ', 1).toInt();
        fillNewSetOfKilledSave();
        SaveTransaction::setStepHookForTesting([kill](int step) {
            if (step == kill) {
                std::fflush(nullptr);
                _exit(0);
            }
        });
        try {
            m_saver->SaveZurezereFiles(folder);
        } catch (...) {
        }
        _exit(1); // not killed
    }

    // A save streamed while the lines come writes the same set as saving the lines held: the
    // discount and price files only with more than the header, the note about an unreadable
    // archive at the end of the log copy, and the old files the set lacks removed.
    void streamedSaveWritesTheSameSet_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("unreadableArchive");
        QTest::newRow("header only in discount and price files") << 0 << false;
        QTest::newRow("discounts, prices, several blocks, unreadable archive") << 3 << true;
    }

    void streamedSaveWritesTheSameSet()
    {
        const QString logName = u"PlexaZUREZERE4Konverter.LOG"_s;
        QFETCH(int, groups);
        QFETCH(bool, unreadableArchive);
        const QString held = m_dir->filePath(u"held"_s);
        QMap<QString, QByteArray> sets[2];
        const auto freshViews = [this] {
            m_saver.reset();
            m_views = std::make_unique<Views>();
            m_saver = std::make_unique<FileSetSaver>(m_values, *m_views, m_settings->values(), m_reporter);
        };
        for (const bool streamed : {false, true}) {
            const QString folder = streamed ? out() : held;
            // An earlier set with every file, so that what the new one lacks must go.
            freshViews();
            fillViews(1, 1);
            m_saver->SaveZurezereFiles(folder);
            if (unreadableArchive)
                WriteFile(folder + u"/ZUREZERE_Preisliste.xlsx.zip"_s, "kein Archiv");
            freshViews();
            fillViews(0, 0); // the header lines come before the save begins, as in a run
            if (streamed)
                m_saver->BeginStreamedSave(folder);
            fillArticles(groups == 0 ? 10 : 120000);
            for (int i = 0; i < groups; ++i) {
                m_views->Rabatte.append(u"R;;R%1;1;500;Gruppe;"_s.arg(i));
                m_views->Preise.append(u"P;A;%1;1;1000;1;500;;;"_s.arg(i));
                m_views->Waren.append(u"S;;ZUV;;W%1;Gruppe %1;"_s.arg(i));
                m_views->RichEdit_Error.append(u"Info: Zeile %1 für Ärger"_s.arg(i));
            }
            if (streamed) {
                QVERIFY(m_views->Data.passesLines());
                m_saver->FinishStreamedSave();
                QVERIFY(!m_views->Data.passesLines());
            } else {
                m_saver->SaveZurezereFiles(folder);
            }
            sets[streamed] = Snapshot(folder);
            sets[streamed].remove(u"ZUREZERE_Preisliste.xlsx.zip"_s);
            QCOMPARE(Entries(folder + u"/ZUREZERE_Preisliste.xlsx.zip"_s),
                     Entries(held + u"/ZUREZERE_Preisliste.xlsx.zip"_s));
        }
        QCOMPARE(sets[1].keys(), sets[0].keys());
        QCOMPARE(sets[1].contains(u"DATPREIS.001"_s), groups > 0);
        // The note names the archive in its own folder.
        sets[1][logName].replace(QFile::encodeName(QDir::toNativeSeparators(out(u"ZUREZERE_"_s))),
                                 QFile::encodeName(QDir::toNativeSeparators(held + u"/ZUREZERE_"_s)));
        for (const QString& name : sets[0].keys())
            QVERIFY2(sets[1].value(name) == sets[0].value(name), qPrintable(name));
        if (unreadableArchive)
            QCOMPARE(m_reporter.messages().size(), 2);
    }

    // A disk that fills while the lines are streamed: the failure comes back with every later line
    // (the article file, written behind the run, from the next batch on) and at the end of the
    // save, even when a caller passed over it once; the earlier set stays byte for byte, and
    // nothing of the streamed save is left.
    void streamedSaveOnAFullDisk_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("threads");
        QTest::newRow("article file, written behind the run") << u"ZUREZERE.001"_s << true;
        QTest::newRow("article file, no thread to be had") << u"ZUREZERE.001"_s << false;
        QTest::newRow("log copy") << u"PlexaZUREZERE4Konverter.LOG"_s << true;
    }

    void streamedSaveOnAFullDisk()
    {
        QFETCH(QString, failing);
        QFETCH(bool, threads);
        std::optional<RefuseHelperThreads> refused;
        if (!threads)
            refused.emplace();
        fillViews(1, 1);
        m_saver->SaveZurezereFiles(out());
        const auto earlier = Snapshot(out());
        CheckedFile::setFactoryForTesting([&](const QString& path) -> std::unique_ptr<QFile> {
            if (QFileInfo(path).fileName().endsWith(u'.' + failing))
                return std::make_unique<FaultyFile>(path, 20, false);
            return std::make_unique<QFile>(path);
        });
        const auto restore = qScopeGuard([] { CheckedFile::setFactoryForTesting({}); });
        m_saver->BeginStreamedSave(out());
        LineList& view = failing == u"ZUREZERE.001"_s ? m_views->Data : m_views->RichEdit_Error;
        const QString expected =
            u"Die Datei %1 konnte nicht geschrieben werden: kein Speicherplatz mehr"_s.arg(
                QDir::toNativeSeparators(out(failing)));
        int failures = 0;
        for (int i = 0; i < 40000; ++i) {
            try {
                view.append(u"A;N;%1;0Kugelhahn DN 15 verzinkt;;1;0;Stk;100;R1;ZUV; ;"_s.arg(i));
            } catch (const Error& error) {
                QCOMPARE(error.message(), expected);
                ++failures;
            }
        }
        // Written in step, each line after the first failure fails again; written behind the run,
        // the failure shows when a later batch is handed over, or at the end.
        if (!threads || failing != u"ZUREZERE.001"_s)
            QVERIFY(failures > 1000);
        try {
            m_saver->FinishStreamedSave();
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(error.message(), expected);
        }
        m_saver.reset();
        QCOMPARE(Snapshot(out()), earlier);
    }

    // With no thread to be had, every helper's work is done on the saving thread, and the set
    // and its archive are the same bytes.
    void noThreadToBeHad()
    {
        fillViews(2, 2);
        fillArticles(150000); // several blocks for the packers
        m_saver->SaveZurezereFiles(out());
        const auto withThreads = Snapshot(out());
        const RefuseHelperThreads refused;
        const QString other = m_dir->filePath(u"ohne"_s);
        m_saver->SaveZurezereFiles(other);
        QCOMPARE(Snapshot(other).keys(), withThreads.keys());
        for (const QString& name : withThreads.keys())
            QVERIFY2(Snapshot(other).value(name) == withThreads.value(name) || name.endsWith(u".zip"_s),
                     qPrintable(name));
        QCOMPARE(Entries(other + u"/ZUREZERE_Preisliste.xlsx.zip"_s),
                 Entries(out(u"ZUREZERE_Preisliste.xlsx.zip"_s)));
    }
};

} // namespace zz

QTEST_GUILESS_MAIN(zz::TestFileSetSaver)
#include "TestFileSetSaver.moc"
