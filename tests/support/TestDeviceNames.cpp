// The reserved names that Windows opens as devices, whatever folder they stand in.

#include "support/DeviceNames.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each row pairs a path with the device it would open, spelled in upper case, or with an empty
// text for an ordinary file.
class TestDeviceNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsDeviceName_data();
    void windowsDeviceName();
};

void TestDeviceNames::windowsDeviceName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("device"); // empty: a plain file name
    QTest::newRow("NUL in a folder") << u"C:/Daten/NUL"_s << u"NUL"_s;
    QTest::newRow("lower case with an extension") << u"C:\\Daten\\nul.txt"_s << u"NUL"_s;
    // The extension goes first, then the blanks before it: "Con .ini" leaves "Con " and then CON.
    QTest::newRow("blanks before the extension") << u"Con .ini"_s << u"CON"_s;
    // The name ends at the first dot, not the last: aux.tar.gz counts as aux.
    QTest::newRow("two extensions") << u"//server/share/aux.tar.gz"_s << u"AUX"_s;
    QTest::newRow("PRN") << u"prn"_s << u"PRN"_s;
    QTest::newRow("COM1") << u"com1.txt"_s << u"COM1"_s;
    QTest::newRow("LPT9") << u"LPT9"_s << u"LPT9"_s;
    QTest::newRow("COM with a superscript digit") << u"COM\u00B2.txt"_s << u"COM\u00B2"_s;
    QTest::newRow("CONOUT$") << u"conout$"_s << u"CONOUT$"_s;
    // The drive's colon ends the folder part just as a slash does.
    QTest::newRow("drive-relative") << u"C:nul"_s << u"NUL"_s;
    QTest::newRow("a longer name") << u"C:/Daten/nulltarif.txt"_s << QString();
    QTest::newRow("the name after a dot") << u"liste.nul"_s << QString();
    // COM takes a single digit; with a second one it is an ordinary name.
    QTest::newRow("COM10") << u"COM10"_s << QString();
    // Only the last part of the path counts, so con as a folder is not reported.
    QTest::newRow("a folder of a device's name") << u"C:/con/Liste.txt"_s << QString();
    QTest::newRow("a letter before it") << u"xcon.txt"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestDeviceNames::windowsDeviceName()
{
    QFETCH(QString, path);
    QFETCH(QString, device);
    QCOMPARE(zz::WindowsDeviceName(path), device);
}

QTEST_GUILESS_MAIN(TestDeviceNames)
#include "TestDeviceNames.moc"
