// The system's causes in German, whatever the locale: errno values, English texts inside
// messages, and exceptions.

#include "support/ErrorCauses.h"
#include "support/SystemErrorTable.h"
#include "support/SystemErrorText.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <new>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>
#include <system_error>

#if defined(Q_OS_LINUX)
#include <locale.h>
#endif
#ifdef Q_OS_WIN
#include <winerror.h>
#endif

using namespace Qt::StringLiterals;

// Each slot ending in _data fills the rows for the slot of the same name, which Qt Test then runs
// once per row. The slot without such a partner runs once and walks the error tables itself.
class TestSystemErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commonValues_data();
    void commonValues();
    void everyValueIsGermanAndKnowsTheSystemsText();
    void germanCauses_data();
    void germanCauses();
    void exceptionCauses_data();
    void exceptionCauses();
};

void TestSystemErrorText::commonValues_data()
{
    // The values streamed into a row must have exactly the column's type and order, which Qt Test
    // checks only at run time. A new row therefore needs an int first and a QString second.
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("ENOSPC") << int(ENOSPC) << u"kein Speicherplatz mehr"_s;
    QTest::newRow("EACCES") << int(EACCES) << u"keine Berechtigung"_s;
    QTest::newRow("ENOENT") << int(ENOENT) << u"die Datei oder der Ordner existiert nicht"_s;
    QTest::newRow("EROFS") << int(EROFS) << u"das Dateisystem ist schreibgeschützt"_s;
    QTest::newRow("ENOMEM") << int(ENOMEM) << u"kein Arbeitsspeicher mehr"_s;
    // A number the table doesn't know must still give a text: the German word for a system error
    // followed by the number itself.
    QTest::newRow("unknown") << 100000 << u"Systemfehler 100000"_s;
#ifdef Q_OS_WIN
    // Windows' own codes, as the calls of support/Platform.h hand them on: the words of Linux.
    QTest::newRow("ERROR_DISK_FULL") << zz::WindowsError(ERROR_DISK_FULL) << u"kein Speicherplatz mehr"_s;
    // Windows has two codes for a full disk, and both must lead to the one text that ENOSPC has.
    QTest::newRow("ERROR_HANDLE_DISK_FULL")
        << zz::WindowsError(ERROR_HANDLE_DISK_FULL) << u"kein Speicherplatz mehr"_s;
    QTest::newRow("ERROR_ACCESS_DENIED") << zz::WindowsError(ERROR_ACCESS_DENIED) << u"keine Berechtigung"_s;
    QTest::newRow("ERROR_SHARING_VIOLATION") << zz::WindowsError(ERROR_SHARING_VIOLATION)
                                             << u"die Datei wird von einem anderen Programm verwendet"_s;
    QTest::newRow("ERROR_FILE_NOT_FOUND")
        << zz::WindowsError(ERROR_FILE_NOT_FOUND) << u"die Datei oder der Ordner existiert nicht"_s;
    QTest::newRow("ERROR_PATH_NOT_FOUND")
        << zz::WindowsError(ERROR_PATH_NOT_FOUND) << u"die Datei oder der Ordner existiert nicht"_s;
    QTest::newRow("ERROR_ALREADY_EXISTS")
        << zz::WindowsError(ERROR_ALREADY_EXISTS) << u"die Datei gibt es schon"_s;
    // The fallback has to show the Windows code as such, 0xFFFF being 65535 in decimal, whatever
    // int WindowsError makes of it for the call.
    QTest::newRow("unknown Windows code") << zz::WindowsError(0xFFFF) << u"Systemfehler 65535"_s;
#endif
}

void TestSystemErrorText::commonValues()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(zz::SystemErrorText(value), text);
}

// Each cause begins in lower case (it stands after a colon), and the English text the table
// replaces is the one the C library gives in the C locale, as Qt's texts carry it.
void TestSystemErrorText::everyValueIsGermanAndKnowsTheSystemsText()
{
#if defined(Q_OS_LINUX)
    // A locale object of its own lets strerror_l give the C locale's texts without changing the
    // locale of the process. It has to be released with freelocale after the loop.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    QVERIFY(c != locale_t(0));
#endif
    for (const zz::SystemError& error : zz::SystemErrors()) {
        const QString german = zz::SystemErrorText(error.code);
        // This also catches a table entry that falls through to the fallback, because
        // "Systemfehler" begins with a capital. The call at(0) needs a text that isn't empty.
        QVERIFY2(german.at(0).isLower(), qPrintable(german));
        QVERIFY2(german != QString::fromUtf8(error.english), qPrintable(german));
#if defined(Q_OS_LINUX)
        // Code 0 stands for no error, so its entry is held only to the two checks above and not to
        // the C library's wording.
        if (error.code != 0)
            QCOMPARE(QString::fromUtf8(strerror_l(error.code, c)), QString::fromUtf8(error.english));
#endif
    }
#if defined(Q_OS_LINUX)
    freelocale(c);
#endif
#ifdef Q_OS_WIN
    // The same code is looked up in two ways, directly and through the int that WindowsError makes
    // of it. Both must end at the same text, or a code handed on as an int would lose its meaning.
    for (const zz::WindowsErrorRow& error : zz::WindowsErrorRows) {
        const QString german = zz::WindowsErrorText(error.code);
        QVERIFY2(german.at(0).isLower(), qPrintable(german));
        QCOMPARE(zz::SystemErrorText(zz::WindowsError(error.code)), german);
    }
#endif
}

void TestSystemErrorText::germanCauses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("german");
    QTest::newRow("Qt's file text")
        << u"Die Datei /x/a.csv kann nicht geöffnet werden (Permission denied)."_s
        << u"Die Datei /x/a.csv kann nicht geöffnet werden (keine Berechtigung)."_s;
    // "Too many open files" is a system text of its own and the beginning of this one. Replaced
    // first, it would leave "in system" standing in English behind the German words.
    QTest::newRow("the longer text first")
        << u"/x/b: Too many open files in system"_s << u"/x/b: zu viele offene Dateien im System"_s;
    // Replacement must not stop at the first hit: both causes change, and the separator between
    // them stays.
    QTest::newRow("two causes") << u"No space left on device; Read-only file system"_s
                                << u"kein Speicherplatz mehr; das Dateisystem ist schreibgeschützt"_s;
    // An exception's what() can carry a class name instead of an errno text, and it has to become
    // the same words as ENOMEM.
    QTest::newRow("the C++ library's name") << u"std::bad_alloc"_s << u"kein Arbeitsspeicher mehr"_s;
    // A text without a known English cause comes back unchanged, so running a finished German
    // message through GermanCauses does no harm to it.
    QTest::newRow("German stays") << u"Die Datei gibt es nicht."_s << u"Die Datei gibt es nicht."_s;
}

void TestSystemErrorText::germanCauses()
{
    QFETCH(QString, text);
    QFETCH(QString, german);
    QCOMPARE(zz::GermanCauses(text), german);
}

// The rows name the exception by a word, and the test slot throws the object that belongs to it. A
// new word here needs its own branch there, or it ends in the runtime_error at the bottom.
void TestSystemErrorText::exceptionCauses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("bad_alloc") << u"bad_alloc"_s << u"kein Arbeitsspeicher mehr"_s;
    // The "write" given to the system_error's constructor must not show up: the expected text is
    // the cause alone.
    QTest::newRow("system_error") << u"system"_s << u"kein Speicherplatz mehr"_s;
    // The path as the system writes it (backslashes on Windows).
    QTest::newRow("filesystem_error")
        << u"filesystem"_s << QDir::toNativeSeparators(u"/x/ZUREZERE.001"_s) + u": keine Berechtigung"_s;
#ifdef Q_OS_WIN
    QTest::newRow("Windows code") << u"windows"_s << u"die Datei wird von einem anderen Programm verwendet"_s;
#endif
    // A failure of the C++ library's own: German whatever the library takes its codes from.
    QTest::newRow("the library's filesystem_error")
        << u"library"_s << u"ein Teil des Pfades ist kein Ordner"_s;
    // The what() text of an unknown exception is kept from the user, who is pointed to the
    // program's log instead.
    QTest::newRow("anything else") << u"runtime"_s
                                   << u"ein unerwarteter Fehler im Programm (die Einzelheiten stehen im "
                                      u"Programmprotokoll)"_s;
}

void TestSystemErrorText::exceptionCauses()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    // Except in the "library" case, the exception arrives at the bottom as a const
    // std::exception&, so ExceptionCause has to find the cause from the object's dynamic type.
    try {
        if (kind == u"bad_alloc"_s)
            throw std::bad_alloc();
        if (kind == u"system"_s)
            throw std::system_error(ENOSPC, std::generic_category(), "write");
        // The generic category reads EACCES as an errno value on every platform. A
        // filesystem_error also carries a path, which is expected in front of the cause.
        if (kind == u"filesystem"_s)
            throw std::filesystem::filesystem_error("create", "/x/ZUREZERE.001",
                                                    std::error_code(EACCES, std::generic_category()));
#ifdef Q_OS_WIN
        // On Windows the system category holds Windows' own codes, so this number must not be read
        // as an errno value.
        if (kind == u"windows"_s)
            throw std::system_error(int(ERROR_SHARING_VIOLATION), std::system_category(), "rename");
#endif
        if (kind == u"library"_s) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            QFile file(dir.filePath(u"datei"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // A folder below a file; the path in front is the library's, the cause is compared.
            try {
                // "datei" is a regular file, so no folder can be made below it and the library
                // throws an error of its own making.
                std::filesystem::create_directories(dir.filePath(u"datei/ordner"_s).toStdWString());
            } catch (const std::filesystem::filesystem_error& error) {
                const QString text = zz::ExceptionCause(error);
                // The temporary folder has a different name in each run, so only the end of the
                // text can be fixed. The colon makes sure the cause stands there whole.
                QVERIFY2(text.endsWith(u": "_s + cause), qPrintable(text));
                // Without this return the case would go on to the runtime_error below and be
                // compared a second time.
                return;
            }
            QFAIL("no error");
        }
        throw std::runtime_error("vector::_M_range_check");
    } catch (const std::exception& error) {
        QCOMPARE(zz::ExceptionCause(error), cause);
    }
}

// This main creates a QCoreApplication, so the test needs no display. The moc include below it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSystemErrorText)
#include "TestSystemErrorText.moc"
