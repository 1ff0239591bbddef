// Long use of one window: opens and saves one workbook 50 times in a row in one main window (no
// display needed) and prints the resident memory and the count of open file descriptors after
// the first run and after 10, 25 and 50 runs. Memory that keeps growing from line to line, or a
// count of descriptors that does, is a leak.
//
//   bench_window_longuse WORKBOOK [RUNS]
//
// Settings and output live in a temporary folder; dialogs are answered by the window's test hooks.

#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/MessageBox.h"
#include "import/FieldCatalogue.h"
#include "settings/ZurezereSettings.h"

#include <cstdio>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace zz;

namespace {

long ResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

long OpenFileDescriptors()
{
    return long(
        QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_window_longuse WORKBOOK [RUNS]\n");
        return 2;
    }
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 50;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The workbook under a few names, so the window sees other files in turn.
    QStringList books;
    for (int i = 0; i < 3; ++i) {
        books.append(dir.filePath(u"Liste%1.xlsx"_s.arg(i)));
        if (!QFile::copy(arguments[1], books.last())) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(arguments[1]));
            return 1;
        }
    }
    const QString folder = dir.filePath(u"out"_s);
    int problems = 0;
    MessageBox::setAnswererForTesting(
        [&](QMessageBox::Icon icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
            if (icon != QMessageBox::Warning) { // not the question before replacing the earlier set
                ++problems;
                std::fprintf(stderr, "message: %s\n", qPrintable(text));
            }
            return QMessageBox::Yes;
        });
    FileChooser::setDirectoryAnswererForTesting([&](const QString&) { return folder; });

    ZurezereSettings settings(
        std::make_unique<QSettings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat), u"Inhaber"_s);
    settings.FormCreate();
    {
        TForm_ZurezereMain window(settings);
        window.reporter().setFieldMappingAnswererForTesting(
            [](const QStringList&, SpaltenIndexTable&) { return false; });
        window.show();
        auto* save = window.findChild<QPushButton*>(u"But3"_s);
        std::printf("%8s %12s %8s\n", "runs", "RSS [KiB]", "open fds");
        std::printf("%8d %12ld %8ld\n", 0, ResidentKiB(), OpenFileDescriptors());
        for (int run = 1; run <= runs; ++run) {
            window.OpenWorkbook(books[run % books.size()]);
            save->click();
            QCoreApplication::processEvents();
            if (run == 1 || run == 10 || run == 25 || run == runs || run % 50 == 0)
                std::printf("%8d %12ld %8ld\n", run, ResidentKiB(), OpenFileDescriptors());
        }
    }
    MessageBox::setAnswererForTesting(nullptr);
    FileChooser::setDirectoryAnswererForTesting(nullptr);
    if (problems > 0)
        std::printf("%d messages other than the overwrite question\n", problems);
    return problems > 0 ? 1 : 0;
}
