// The real program in a real X server: the names of its top-level windows as the window system
// holds them. Offscreen tests cannot see what the platform plugin adds to a title.

#include "TestConfig.h"
#include "testsupport/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString MainCaption = u"Plexa Verir2ERUDUDOV 4 KonverterII V2025"_s;
const QString ApplicationTitle = u"Plexa Verir2ERUDUDOV 4 Konverter 2024"_s;
const QString OpenTitle = u"Exceldatei mit den Stammdaten für die Konvertierung öffnen"_s;
const QString FolderTitle = u"Verzeichnis für die Zurezere-Dateien wählen"_s;
const QString MappingTitle = u"Projekt Feldmapping Verir2ERUDUDOV"_s;

// A value as xprop prints it: bytes beyond ASCII as octal escapes ("\\303\\274"), quotes and
// backslashes escaped; the bytes are UTF-8.
QString Unescape(const QString& printed)
{
    QByteArray bytes;
    const QByteArray in = printed.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            bytes.append(in[i]);
        } else if (i + 3 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7') {
            bytes.append(static_cast<char>(in.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            bytes.append(in[++i]);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

class TestWindowTitlesX11 : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
    QString m_xdotool;
    QString m_xprop;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"cfg"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
        env.insert(u"LANG"_s, u"de_DE.UTF-8"_s);
        env.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
        env.remove(u"SESSION_MANAGER"_s);
        return env;
    }

    // Runs an X tool against the test's server; its standard output.
    QString tool(const QString& program, const QStringList& arguments) const
    {
        return zz::test::RunProcess(program, arguments, environment(), {}, 10000).out;
    }

    // The id and _NET_WM_NAME of every visible top-level window that has a name.
    QList<std::pair<QString, QString>> windows() const
    {
        QList<std::pair<QString, QString>> found;
        const QStringList ids = tool(m_xdotool, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u""_s})
                                    .split(u'\n', Qt::SkipEmptyParts);
        static const QRegularExpression value(u"^_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"$"_s);
        for (const QString& id : ids) {
            const QString line = tool(m_xprop, {u"-id"_s, id, u"_NET_WM_NAME"_s}).trimmed();
            const QRegularExpressionMatch match = value.match(line);
            if (match.hasMatch())
                found.append({id, Unescape(match.captured(1))});
        }
        return found;
    }

    // The names of the visible top-level windows, sorted.
    QStringList windowNames() const
    {
        QStringList names;
        for (const auto& window : windows())
            names.append(window.second);
        names.sort();
        return names;
    }

    // Waits until exactly these windows are visible (the order does not matter).
    bool waitForWindows(QStringList expected, QStringList* seen)
    {
        expected.sort();
        QElapsedTimer clock;
        clock.start();
        // Generous: under the sanitizers on a busy machine a dialog can take many seconds.
        while (clock.elapsed() < 60000) {
            *seen = windowNames();
            if (*seen == expected)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // The id of the visible window with this name (as the window system holds it, umlauts and
    // all).
    QString windowId(const QString& name) const
    {
        for (const auto& window : windows()) {
            if (window.second == name)
                return window.first;
        }
        return QString();
    }

    void keys(const QStringList& sequence)
    {
        tool(m_xdotool, QStringList{u"key"_s, u"--delay"_s, u"50"_s} + sequence);
    }
    void type(const QString& text) { tool(m_xdotool, {u"type"_s, u"--delay"_s, u"10"_s, text}); }

    // Gives the window of this name the input focus and waits until the server says it has it:
    // keys sent before that would go to the window that had it, on a busy machine even while the
    // new dialog is already on screen.
    bool focus(const QString& name)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const QString id = windowId(name);
            if (!id.isEmpty()) {
                tool(m_xdotool, {u"windowfocus"_s, u"--sync"_s, id});
                if (tool(m_xdotool, {u"getwindowfocus"_s}).trimmed() == id)
                    return true;
            }
            QTest::qWait(100);
        }
        return false;
    }

    // Keys and text go only to a window that has the focus.
    void keysTo(const QString& name, const QStringList& sequence)
    {
        QVERIFY2(focus(name), qPrintable(u"the window \""_s + name + u"\" never had the focus"_s));
        keys(sequence);
    }

    // Types a path into a file dialog's name field and accepts it, until the dialog is gone. Its
    // completer may still be open (a second window of the same title); Return then only closes
    // that, so Return is pressed again once the dialog stands alone. A dialog still there after
    // that gets the whole path again: on a loaded machine a key can be lost in between.
    void acceptFileDialog(const QString& title, const QString& path)
    {
        QElapsedTimer clock;
        clock.start();
        int tries = 0;
        while (clock.elapsed() < 90000) {
            const QStringList names = windowNames();
            if (!names.contains(title))
                return;
            if (names.count(title) == 1) {
                if (tries % 3 == 0) {
                    keysTo(title, {u"ctrl+a"_s});
                    type(path);
                }
                keysTo(title, {u"Return"_s});
                ++tries;
            }
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 3000 && windowNames().contains(title))
                QTest::qWait(100);
        }
        QFAIL(qPrintable(u"the dialog \""_s + title + u"\" did not take "_s + path));
    }

    // The save command is enabled only once the run is over, which under the sanitizers may take
    // a while: Ctrl+S is pressed again until the folder chooser appears.
    void openFolderChooser(const QString& title)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            keysTo(MainCaption, {u"ctrl+s"_s});
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 3000) {
                if (windowNames().contains(title))
                    return;
                QTest::qWait(200);
            }
        }
    }

#define EXPECT_WINDOWS(...)                                                                                  \
    do {                                                                                                     \
        QStringList seen;                                                                                    \
        QVERIFY2(waitForWindows(QStringList{__VA_ARGS__}, &seen),                                            \
                 qPrintable(u"seen: "_s + seen.join(u" | "_s)));                                             \
    } while (false)

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        m_xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
        m_xprop = QStandardPaths::findExecutable(u"xprop"_s);
        if (xvfb.isEmpty() || m_xdotool.isEmpty() || m_xprop.isEmpty())
            QSKIP("no X server can start here: Xvfb, xdotool or xprop is not installed (Debian: xvfb, "
                  "xdotool, x11-utils)");
        // The server picks a free display and writes its number to the descriptor given. It must
        // not reset when its last client leaves: the program could not connect during a reset.
        m_xvfb.setProgram(xvfb);
        m_xvfb.setArguments({u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1366x768x24"_s, u"-nolisten"_s,
                             u"tcp"_s, u"-noreset"_s});
        m_xvfb.start();
        QElapsedTimer clock;
        clock.start();
        QByteArray number;
        while (clock.elapsed() < 15000 && !number.endsWith('\n') && m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.waitForReadyRead(200);
            number += m_xvfb.readAllStandardOutput();
        }
        bool ok = false;
        number.trimmed().toInt(&ok);
        if (!ok) {
            const QByteArray reason = m_xvfb.readAllStandardError().trimmed().right(300);
            m_xvfb.kill();
            m_xvfb.waitForFinished();
            QSKIP(qPrintable(u"no X server could start: "_s + QString::fromLocal8Bit(reason)));
        }
        m_display = u":"_s + QString::fromLatin1(number.trimmed());
        // On a busy machine the server may name its display before a client can reach it.
        clock.restart();
        QString unreachable;
        while (true) {
            const zz::test::ProcessRun probe =
                zz::test::RunProcess(m_xprop, {u"-root"_s, u"_NET_SUPPORTED"_s}, environment(), {}, 5000);
            if (probe.status == 0)
                break;
            unreachable = probe.err.trimmed();
            if (clock.elapsed() > 15000 || m_xvfb.state() == QProcess::NotRunning) {
                const QByteArray reason = m_xvfb.readAllStandardError().trimmed().right(300);
                m_xvfb.kill();
                m_xvfb.waitForFinished();
                QSKIP(qPrintable(u"the X server on "_s + m_display + u" cannot be reached: "_s + unreachable +
                                 u" "_s + QString::fromLocal8Bit(reason)));
            }
            QThread::msleep(100);
        }
        for (const char* folder : {"cfg", "data", "cache", "run"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_home.filePath(u"run"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanupTestCase()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(5000))
                m_xvfb.kill();
        }
    }

    // Every top-level window carries exactly its own caption: the main window, the settings
    // dialog, the file dialogs, the field-mapping dialog and the message boxes.
    void topLevelWindowsCarryTheirCaptions()
    {
        const QString rejected = m_home.filePath(u"Ohne Kopf.xlsx"_s);
        const QString workbook = m_home.filePath(u"Preisliste.xlsx"_s);
        const QString out = m_home.filePath(u"ausgabe"_s);
        QVERIFY(QFile::copy(QStringLiteral(ZZ_TESTS_SOURCE_DIR "/app/data/rejected.xlsx"), rejected));
        QVERIFY(QFile::copy(QStringLiteral(ZZ_SOURCE_DIR "/examples/Preisliste.xlsx"), workbook));
        QVERIFY(QDir().mkpath(out));
        zz::test::WriteFile(out + u"/ZUREZERE.001"_s, {});

        m_program.setProcessEnvironment(environment());
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(ZZ_ZUREZERE_EXE), {});
        QVERIFY(m_program.waitForStarted());
        EXPECT_WINDOWS(MainCaption);

        keysTo(MainCaption, {u"ctrl+e"_s});
        EXPECT_WINDOWS(MainCaption, u"Einstellungen"_s);
        keysTo(u"Einstellungen"_s, {u"Return"_s}); // Enter in a field is OK
        EXPECT_WINDOWS(MainCaption);

        keysTo(MainCaption, {u"ctrl+o"_s});
        EXPECT_WINDOWS(MainCaption, OpenTitle);
        acceptFileDialog(OpenTitle, rejected);
        EXPECT_WINDOWS(MainCaption, MappingTitle);
        keysTo(MappingTitle, {u"Escape"_s});           // the field-mapping dialog is cancelled
        EXPECT_WINDOWS(MainCaption, ApplicationTitle); // the missing headings
        keysTo(ApplicationTitle, {u"Return"_s});
        EXPECT_WINDOWS(MainCaption, ApplicationTitle); // "Fehler beim Konvertieren"
        keysTo(ApplicationTitle, {u"Return"_s});
        EXPECT_WINDOWS(MainCaption);

        keysTo(MainCaption, {u"ctrl+o"_s});
        EXPECT_WINDOWS(MainCaption, OpenTitle);
        acceptFileDialog(OpenTitle, workbook);
        EXPECT_WINDOWS(MainCaption);
        openFolderChooser(FolderTitle);
        EXPECT_WINDOWS(MainCaption, FolderTitle);
        acceptFileDialog(FolderTitle, out);
        EXPECT_WINDOWS(MainCaption, u"Warnung"_s);
        keysTo(u"Warnung"_s, {u"Escape"_s}); // No
        EXPECT_WINDOWS(MainCaption);

        keysTo(MainCaption, {u"ctrl+F4"_s});
        QVERIFY(m_program.waitForFinished(20000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWindowTitlesX11)
#include "TestWindowTitlesX11.moc"
