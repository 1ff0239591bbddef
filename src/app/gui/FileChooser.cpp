/*
 * Asks the user for a workbook to open or a folder to save into and hands back the path, or an
 * empty string on cancel. Both requests first look for an installed answer function; if there is
 * one, it gets the dialog's title and no dialog is built. Otherwise a dialog runs modally and its
 * selection is read after it closes. The folder request uses its own dialog class, which creates a
 * missing folder before it lets the base class accept.
 */
#include "app/gui/FileChooser.h"

#include "app/gui/MessageBox.h"
#include "app/InputKinds.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Returned by reference, so the setter and the request work on the same function object. It starts
// out empty, which means that the real dialog is used.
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

// The folder chooser: a folder typed that does not exist yet is created after one question,
// where the plain dialog only says that it cannot find it.
class SaveFolderDialog : public QFileDialog {
public:
    SaveFolderDialog(QWidget* parent, const QString& startFolder)
        : QFileDialog(parent, FileChooser::DirectoryTitle, startFolder)
    {
        setObjectName(u"SelectDirectory1"_s);
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        // The long explanation would be cut in the middle as a title; it stands in the dialog.
        setOption(QFileDialog::DontUseNativeDialog);
        auto* text = new QLabel(FileChooser::DirectoryText, this);
        text->setObjectName(u"DirectoryText"_s);
        text->setWordWrap(true);
        // Only Qt's own dialog has a layout that can be extended, so this relies on
        // DontUseNativeDialog being set. The text takes a new row below the last one, across all
        // columns.
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(text, grid->rowCount(), 0, 1, grid->columnCount());
        widenDateColumn();
    }

    // The folder has to exist before QFileDialog::accept() runs, because the base class refuses a
    // directory it cannot find. Each early return leaves the dialog open, so the user can correct
    // the name.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !QFileInfo::exists(chosen.first())) {
            // Drops a trailing slash and resolves dots, so the question, the creation and the
            // result name the same path: "D:/alt/../neu/" becomes "D:/neu".
            const QString folder = QDir::cleanPath(chosen.first());
            const QString shown = QDir::toNativeSeparators(folder);
            const QMessageBox::StandardButton answer = MessageBox::show(
                this, QMessageBox::Question, FileChooser::DirectoryTitle,
                u"Das Verzeichnis %1 gibt es noch nicht.\nSoll es angelegt werden?"_s.arg(shown),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
            // mkpath() also makes the missing folders in between, so one question covers a whole
            // typed path.
            if (!QDir().mkpath(folder)) {
                MessageBox::show(
                    this, QMessageBox::Warning, FileChooser::DirectoryTitle,
                    u"Das Verzeichnis %1 kann nicht angelegt werden: %2"_s.arg(shown, WhyNotCreated(folder)));
                return;
            }
            m_created = folder;
        }
        QFileDialog::accept();
    }

    // A folder created by accept() takes precedence over the dialog's selection. Without one the
    // first selected path counts, and an empty selection gives an empty string.
    QString chosenFolder() const
    {
        if (!m_created.isEmpty())
            return m_created;
        const QStringList chosen = selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.first();
    }

private:
    // The date column as wide as its caption ("Änderungsdatum") and a date with its time, which
    // the dialog's fixed start width cuts with wider fonts.
    void widenDateColumn()
    {
        // The name belongs to a widget inside Qt's dialog. If it is not found, the column keeps
        // its width and the dialog works as before.
        auto* view = findChild<QTreeView*>(u"treeView"_s);
        if (!view)
            return;
        constexpr int DateColumn = 3; // name, size, type, date
        QHeaderView* header = view->header();
        // Day, month, hour and minute all have two digits here, so the sample is a long case of
        // the system's short format.
        const QString sample =
            QLocale::system().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat);
        const int margin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                           2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
        const int wanted = std::max(header->sectionSizeHint(DateColumn),
                                    view->fontMetrics().horizontalAdvance(sample) + margin);
        // Only widens the column; one that is already wide enough is left alone.
        if (header->sectionSize(DateColumn) < wanted)
            header->resizeSection(DateColumn, wanted);
    }

    // Why a folder could not be made: the nearest folder above it that exists, and what it lacks.
    static QString WhyNotCreated(const QString& folder)
    {
        // Climbs from the parent until something exists. For C:/a/b/c with only C:/a present it
        // tries C:/a/b, then stops at C:/a. The root check ends the loop on a missing drive, since
        // the parent of a root is the root itself.
        QFileInfo above(QFileInfo(folder).absolutePath());
        while (!above.exists() && !above.isRoot())
            above = QFileInfo(above.absolutePath());
        const QString shown = QDir::toNativeSeparators(above.absoluteFilePath());
        // Reached when a file stands where a folder is needed, and also when the root itself does
        // not exist.
        if (!above.isDir())
            return u"%1 ist kein Verzeichnis"_s.arg(shown);
        // On Windows this may not reflect NTFS permissions; such a refusal then ends in the
        // general message below.
        if (!above.isWritable())
            return u"im Verzeichnis %1 darf nichts angelegt werden"_s.arg(shown);
        return u"das System hat es abgelehnt"_s;
    }

    QString m_created;
};

} // namespace

const QString FileChooser::OpenTitle = u"Exceldatei mit den Stammdaten für die Konvertierung öffnen"_s;
const QString FileChooser::DirectoryTitle = u"Verzeichnis für die Zurezere-Dateien wählen"_s;
const QString FileChooser::DirectoryText =
    u"Bitte wählen Sie das Verzeichnis, in dem die Zurezere-Hauptdatei (ZUREZERE.001) und die zugehörige "
    u"Warengruppen-Datei (ZUREZERE.WRG) sowie die Rabattgruppendatei (ZUREZERE.RAB) gespeichert werden sollen!"_s;

QString FileChooser::openWorkbook(QWidget* parent, const QString& startFolder)
{
    if (OpenAnswerer())
        return OpenAnswerer()(OpenTitle);
    QFileDialog dialog(parent, OpenTitle, startFolder);
    dialog.setObjectName(u"OpenDialog1"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The list shows the kinds by name; their patterns stand in every case of their letters.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(InputFileFilters());
    // The second test protects constFirst(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString FileChooser::chooseDirectory(QWidget* parent, const QString& startFolder)
{
    if (DirectoryAnswerer())
        return DirectoryAnswerer()(DirectoryTitle);
    SaveFolderDialog dialog(parent, startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenFolder();
}

void FileChooser::setOpenAnswererForTesting(Answerer answerer)
{
    OpenAnswerer() = std::move(answerer);
}

void FileChooser::setDirectoryAnswererForTesting(Answerer answerer)
{
    // An empty function makes the test in chooseDirectory() fail, which brings the dialog back.
    DirectoryAnswerer() = std::move(answerer);
}

} // namespace zz
