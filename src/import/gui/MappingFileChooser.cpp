/*
 * Asks the user for the path of a mapping file to open or save through Qt's file dialogs. Once an
 * answerer is installed, both methods return its answer and show no dialog.
 */
#include "import/gui/MappingFileChooser.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// A function-local static is created on first use, so it does not depend on the order in which
// other statics are initialized. Empty means real dialogs.
MappingFileChooser::Answerer& TestingAnswerer()
{
    static MappingFileChooser::Answerer answerer;
    return answerer;
}

} // namespace

const QString MappingFileChooser::OpenTitle = u"Mapping-Datei öffnen"_s;
const QString MappingFileChooser::SaveTitle = u"Mapping-Datei speichern"_s;
const QString MappingFileChooser::Filter = u"Mapping-Dateien (*.txt *.map);;Alle Dateien (*)"_s;

QString MappingFileChooser::openFile(QWidget* parent, const QString& title, const QString& offered)
{
    if (TestingAnswerer())
        return TestingAnswerer()(title, offered);
    const QFileInfo info(offered);
    // Where the offered file does not exist, the dialog starts in its folder: a missing
    // "/data/a.txt" gives "/data".
    const QString start = info.isFile() ? offered : info.absolutePath();
    return QFileDialog::getOpenFileName(parent, title, offered.isEmpty() ? QString() : start, Filter);
}

QString MappingFileChooser::saveFile(QWidget* parent, const QString& offered)
{
    if (TestingAnswerer())
        return TestingAnswerer()(SaveTitle, offered);
    return QFileDialog::getSaveFileName(parent, SaveTitle, offered, Filter);
}

void MappingFileChooser::setAnswererForTesting(Answerer answerer)
{
    TestingAnswerer() = std::move(answerer);
}

} // namespace zz
