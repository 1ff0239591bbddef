// zurezere-cells WORKBOOK [--source internal|automation]
// Prints the cells of the sheet the reader would read, as the cell sources give them (before
// cleaning): one line per non-empty cell, the cell reference, a tab, the text with tab, CR and LF
// written as \t, \r and \n. A workbook that cannot be read gives the error on standard error and
// exit status 1, as does a path that is no file (a folder, a pipe, a device). The reader is the one
// a conversion run takes: delimited text (.csv, .tsv, .txt) always our own text reader; with the
// internal source an OpenDocument spreadsheet (.ods) our own .ods reader, an .xls our .xls reader,
// or LibreOffice for an .xls it does not take.

#include "import/csv/CsvCellSource.h"
#include "import/ods/OdsCellSource.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"
#include "import/xlsx/XlsxCellText.h"
#include "support/PathProblem.h"
#include "support/SignalCleanup.h"

#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t')
            out += u"\\t"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else
            out += c;
    }
    return out;
}

int Usage()
{
    std::fputs("Aufruf: zurezere-cells ARBEITSMAPPE [--source internal|automation]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // Ctrl+C while LibreOffice reads ends it and removes its folders, as in the program.
    zz::StartSignalCleanup();
#ifdef Q_OS_WIN
    // The lines end in LF on Windows too, as on Linux: the standard streams take the bytes as given.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString path;
    QString source = u"internal"_s;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--source"_s && i + 1 < args.size())
            source = args[++i];
        else if (args[i].startsWith(u"--source="_s))
            source = args[i].mid(9);
        else if (path.isEmpty() && !args[i].startsWith(u"--"_s))
            path = args[i];
        else
            return Usage();
    }
    if (path.isEmpty() || (source != u"internal"_s && source != u"automation"_s))
        return Usage();

    // A pipe or a device given as the workbook would hold the reader: only a file is opened.
    if (const QString problem = QFileInfo::exists(path) ? zz::PathProblem(path) : QString();
        !problem.isEmpty()) {
        std::fputs((problem + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    try {
        const auto print = [](int column, int row, const QString& text) {
            const QByteArray line = (zz::CellReference(column, row) + u'\t' + Escaped(text) + u'\n').toUtf8();
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        };
        if (zz::CsvCellSource::HandlesPath(path)) {
            zz::CsvCellSource cells;
            cells.open(path);
            cells.forEachCell(print);
        } else if (source == u"internal"_s && zz::OdsCellSource::HandlesPath(path)) {
            zz::OdsCellSource cells;
            cells.open(path);
            cells.forEachCell(print);
        } else if (source == u"internal"_s && zz::XlsCellSource::HandlesPath(path) &&
                   zz::XlsCellSource::Takes(path)) {
            zz::XlsCellSource cells;
            cells.open(path);
            cells.forEachCell(print);
        } else if (source == u"internal"_s && !zz::XlsCellSource::HandlesPath(path)) {
            zz::XlsxCellSource cells;
            cells.open(path);
            cells.forEachCell(print);
        } else {
            zz::AutomationCellSource cells;
            cells.open(path);
            cells.forEachCell(print);
        }
    } catch (const zz::Error& e) {
        std::fflush(stdout);
        std::fputs((e.message() + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
