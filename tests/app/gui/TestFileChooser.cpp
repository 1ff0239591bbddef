// The window's folder chooser and open dialog as a user meets them: the real dialogs, driven
// through their widgets while they run.

#include "app/gui/FileChooser.h"
#include "app/gui/MessageBox.h"
#include "app/gui/StandardTexts.h"
#include "app/InputKinds.h"
#include "testsupport/TestHelpers.h"

#include <memory>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace zz;

namespace {

// One message box as the answerer set up in initTestCase() saw it; the title and the offered
// buttons are not kept.
struct Question {
    QMessageBox::Icon icon;
    QString text;
};

} // namespace

// The chooser functions return only after their dialog has closed. Each test therefore arms
// whenShown() first and calls the chooser second; the callback copies out what it needs and ends
// the dialog.
class TestFileChooser : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Grows by one entry per message box, in the order asked. init() runs before each data row as
    // well, so sizes and positions refer to the current row alone.
    QList<Question> m_questions;
    // Given to every message box until it is changed; typedFolder() sets it for each of its rows.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;

    // The running file dialog of this name, once it is shown.
    static QFileDialog* runningDialog(const QString& name)
    {
        // The dialog is created inside the chooser, which hands out no pointer, so it has to be
        // found among the application's top-level windows. Until it is visible the result is null
        // and the caller tries again.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QFileDialog*>(widget);
        }
        return nullptr;
    }

    // Runs `inDialog` once the dialog is shown, inside its event loop.
    void whenShown(const QString& name, std::function<void(QFileDialog&)> inDialog)
    {
        // The timer is started before the blocking call and fires in the dialog's own event loop.
        // The lambda copies the name and the callback because whenShown() has returned by then;
        // the test's locals that the callback refers to are still alive, as the test is waiting in
        // the chooser.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, name, inDialog] {
            if (QFileDialog* dialog = runningDialog(name)) {
                // Stopped before the callback, so that events processed in there cannot run it a
                // second time. deleteLater() is needed because the timer is still emitting its
                // signal.
                poll->stop();
                poll->deleteLater();
                inDialog(*dialog);
            }
        });
        poll->start(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A real message box would wait for a user in the middle of a test. The answerer reads
        // m_answer at the time of the question, so a test can change it after this registration.
        MessageBox::setAnswererForTesting([this](QMessageBox::Icon icon, const QString&, const QString& text,
                                                 QMessageBox::StandardButtons) {
            m_questions.append({icon, text});
            return m_answer;
        });
    }

    void init() { m_questions.clear(); }

    // The title is short; the long explanation stands in the dialog.
    void folderChooserExplainsInside()
    {
        QString title;
        QString text;
        whenShown(u"SelectDirectory1"_s, [&](QFileDialog& dialog) {
            // Only copied here and compared after the dialog has closed: a failing QCOMPARE
            // returns from the function it stands in, which would be this lambda, before reject()
            // is reached.
            title = dialog.windowTitle();
            // A label that exists but is hidden gives an empty text, so the comparison below also
            // requires that the user can see it.
            if (auto* label = dialog.findChild<QLabel*>(u"DirectoryText"_s))
                text = label->isVisible() ? label->text() : QString();
            dialog.reject();
        });
        QCOMPARE(FileChooser::chooseDirectory(nullptr, m_dir.path()), QString());
        QCOMPARE(title, FileChooser::DirectoryTitle);
        QVERIFY(title.size() < 60);
        QCOMPARE(text, FileChooser::DirectoryText);
    }

    // The folder list's date column shows its caption and a date with its time whole, under
    // Qt's German texts ("Änderungsdatum") as well as its English ones.
    void folderChooserShowsWholeDates_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("Qt's English texts") << false;
        QTest::newRow("Qt's German texts") << true;
    }

    void folderChooserShowsWholeDates()
    {
        QFETCH(bool, german);
        // The translator stays installed for as long as this pointer holds it; its destruction at
        // the end of the row takes the German texts away again.
        const std::unique_ptr<QTranslator> texts =
            german ? InstallStandardTexts(QLocale(QLocale::German, QLocale::Germany)) : nullptr;
        if (german && !texts)
            QSKIP("Qt's German catalogue qtbase_de.qm is not installed (Debian: qt6-translations-l10n)");
        QString caption;
        int width = 0;
        int captionWidth = 0;
        int dateWidth = 0;
        whenShown(u"SelectDirectory1"_s, [&](QFileDialog& dialog) {
            if (auto* view = dialog.findChild<QTreeView*>(u"treeView"_s)) {
                const QHeaderView* header = view->header();
                caption = view->model()->headerData(3, Qt::Horizontal).toString();
                // Section 3 is the date column of Qt's file system model. If no tree view is
                // found, the caption stays empty and the comparison after the call fails.
                width = header->sectionSize(3);
                captionWidth = header->sectionSizeHint(3);
                // Day, month, hour and minute all have two digits in 31.12.2026 23:59, so the
                // sample is not a short one by chance.
                dateWidth = view->fontMetrics().horizontalAdvance(QLocale::system().toString(
                    QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat));
            }
            dialog.reject();
        });
        FileChooser::chooseDirectory(nullptr, m_dir.path());
        QCOMPARE(caption, german ? u"Änderungsdatum"_s : u"Date Modified"_s);
        // The header's size hint already includes its margins, so equal width is enough for the
        // caption. The date is measured as bare text and needs some room beyond it.
        QVERIFY2(width >= captionWidth && width > dateWidth,
                 qPrintable(u"%1 wide, caption %2, date %3"_s.arg(width).arg(captionWidth).arg(dateWidth)));
    }

    // A typed folder: one that exists is taken, a new one is made after one question, and the
    // dialog stays open for a "Nein" or a folder that cannot be made.
    void typedFolder_data()
    {
        QTest::addColumn<QString>("typed"); // below the temporary folder
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("asked"); // the start of the question, empty for none
        QTest::newRow("an existing folder is taken without a question")
            << u"da"_s << int(QMessageBox::Yes) << true << QString();
        // Neither "neu" nor "tiefer" exists, so the missing parent has to be made along with the
        // folder.
        QTest::newRow("a new folder is made after Ja")
            << u"neu/tiefer"_s << int(QMessageBox::Yes) << true << u"Das Verzeichnis "_s;
        QTest::newRow("Nein keeps the dialog open and makes nothing")
            << u"nicht"_s << int(QMessageBox::No) << false << u"Das Verzeichnis "_s;
        QTest::newRow("a folder below a file cannot be made: the dialog says why and stays")
            << u"datei/unter"_s << int(QMessageBox::Yes) << false << u"Das Verzeichnis "_s;
    }

    void typedFolder()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, taken);
        QFETCH(QString, asked);
        // Each row gets its own root with a unique name, so a folder made by one row cannot
        // already exist for another.
        QTemporaryDir root(m_dir.filePath(u"XXXXXX"_s));
        QVERIFY(QDir(root.path()).mkdir(u"da"_s));
        test::WriteFile(root.filePath(u"datei"_s), "x");
        m_answer = QMessageBox::StandardButton(answer);
        const QString folder = root.filePath(typed);
        bool stayed = false;
        whenShown(u"SelectDirectory1"_s, [&](QFileDialog& dialog) {
            auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
            QVERIFY(name);
            name->setText(folder);
            // accept() is protected in QFileDialog but can be reached as a slot. The direct call
            // finishes before the next line, which can then see whether the dialog closed.
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
            stayed = dialog.isVisible();
            // A dialog that refused the folder has to be ended here, or chooseDirectory() would
            // never return; the rejection makes its result empty.
            if (stayed)
                dialog.reject();
        });
        const QString chosen = FileChooser::chooseDirectory(nullptr, root.path());
        QCOMPARE(chosen, taken ? folder : QString());
        QCOMPARE(stayed, !taken);
        // Looks at the disk as well as the result: after a "Nein" or a failed attempt there must
        // be no folder of that name.
        QCOMPARE(QFileInfo(folder).isDir(), taken);
        if (asked.isEmpty()) {
            QVERIFY(m_questions.isEmpty());
        } else {
            QVERIFY(!m_questions.isEmpty());
            QVERIFY2(m_questions.first().text.startsWith(asked), qPrintable(m_questions.first().text));
            QVERIFY2(m_questions.first().text.contains(QDir::toNativeSeparators(folder)),
                     qPrintable(m_questions.first().text));
        }
        if (typed == u"datei/unter"_s) {
            // "datei" is an ordinary file, so making "datei/unter" fails even after a "Ja". The
            // first box is the question, the second gives the reason.
            QCOMPARE(m_questions.size(), 2);
            QVERIFY2(m_questions.last().text.contains(u"ist kein Verzeichnis"_s),
                     qPrintable(m_questions.last().text));
        }
    }

    // The open dialog starts in the folder given and offers every readable kind first.
    void openDialogStartsInTheFolderWithEveryKind()
    {
        QString folder;
        QStringList filters;
        whenShown(u"OpenDialog1"_s, [&](QFileDialog& dialog) {
            folder = dialog.directory().absolutePath();
            filters = dialog.nameFilters();
            dialog.reject();
        });
        QCOMPARE(FileChooser::openWorkbook(nullptr, m_dir.path()), QString());
        QCOMPARE(folder, QDir(m_dir.path()).absolutePath());
        // The order is compared too, because the dialog starts with the first filter selected.
        QCOMPARE(filters, InputFileFilters());
        QVERIFY(filters.first().startsWith(u"Alle Preislisten"_s));
    }
};

QTEST_MAIN(TestFileChooser)
#include "TestFileChooser.moc"
