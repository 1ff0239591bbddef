#include "app/gui/FileChooser.h"

#include "app/InputKinds.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

FileChooser::Answerer& OpenAnswerer()
{
    static FileChooser::Answerer answerer;
    return answerer;
}

FileChooser::Answerer& DirectoryAnswerer()
{
    static FileChooser::Answerer answerer;
    return answerer;
}

} // namespace

const QString FileChooser::OpenTitle = u"Exceldatei mit den Stammdaten für die Konvertierung öffnen"_s;
const QString FileChooser::DirectoryTitle =
    u"Bitte wählen Sie das Verzeichnis, in dem die Zurezere-Hauptdatei (ZUREZERE.001) und die zugehörige "
    u"Warengruppen-Datei (ZUREZERE.WRG) sowie die Rabattgruppendatei (ZUREZERE.RAB) gespeichert werden sollen!"_s;

QString FileChooser::openWorkbook(QWidget* parent)
{
    if (OpenAnswerer())
        return OpenAnswerer()(OpenTitle);
    QFileDialog dialog(parent, OpenTitle);
    dialog.setObjectName(u"OpenDialog1"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The list shows the kinds by name; their patterns stand in every case of their letters.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(InputFileFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString FileChooser::chooseDirectory(QWidget* parent, const QString& title, const QString& startFolder)
{
    if (DirectoryAnswerer())
        return DirectoryAnswerer()(title);
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

void FileChooser::setOpenAnswererForTesting(Answerer answerer)
{
    OpenAnswerer() = std::move(answerer);
}

void FileChooser::setDirectoryAnswererForTesting(Answerer answerer)
{
    DirectoryAnswerer() = std::move(answerer);
}

} // namespace zz
