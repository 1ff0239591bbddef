#pragma once

#include <QString>
#include <QStringList>

namespace zz {

// How the program is asked to start. The program's own options count only as the first argument,
// so every other command line keeps the batch rules unchanged; a workbook whose name looks like
// an option is given as "./--help" or "InFile=--help".
//   (none)            the window
//   --help, -h        the usage text on standard output
//   --version         the program name and version on standard output
//   --open [FILE]     the window, opening FILE there as the open command does (a start from the
//                     desktop menu or "Öffnen mit"); never a batch
//   anything else     the batch with these arguments
class StartOptions {
public:
    enum Mode { Window, Batch, Open, Help, Version, Invalid };

    // `arguments` without the program name; `headless` when no window can be shown.
    StartOptions(const QStringList& arguments, bool headless);

    Mode mode() const { return m_mode; }
    // The arguments the batch reads: all of them for Batch, none otherwise.
    QStringList batchArguments() const { return m_mode == Batch ? m_arguments : QStringList(); }
    // The workbook of --open; empty when none was given.
    const QString& workbook() const { return m_workbook; }
    // Why the arguments cannot be used (mode Invalid), in German.
    const QString& error() const { return m_error; }

    // Help, Version and Invalid are answered on the terminal before anything else starts.
    bool answersOnTerminal() const { return m_mode == Help || m_mode == Version || m_mode == Invalid; }

    // "zurezere (ZUREZERE 4.0 Konverter) " and the version.
    static QString VersionText();

private:
    Mode m_mode = Window;
    QStringList m_arguments;
    QString m_workbook;
    QString m_error;
};

} // namespace zz
