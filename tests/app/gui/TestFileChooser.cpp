// The window's folder chooser and open dialog as a user meets them: the real dialogs, driven
// through their widgets while they run.

#include "app/gui/FileChooser.h"
#include "app/gui/MessageBox.h"
#include "app/InputKinds.h"
#include "testsupport/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace zz;

namespace {

struct Question {
    QMessageBox::Icon icon;
    QString text;
};

} // namespace

class TestFileChooser : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<Question> m_questions;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;

    // The running file dialog of this name, once it is shown.
    static QFileDialog* runningDialog(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QFileDialog*>(widget);
        }
        return nullptr;
    }

    // Runs `inDialog` once the dialog is shown, inside its event loop.
    void whenShown(const QString& name, std::function<void(QFileDialog&)> inDialog)
    {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, name, inDialog] {
            if (QFileDialog* dialog = runningDialog(name)) {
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
            title = dialog.windowTitle();
            if (auto* label = dialog.findChild<QLabel*>(u"DirectoryText"_s))
                text = label->isVisible() ? label->text() : QString();
            dialog.reject();
        });
        QCOMPARE(FileChooser::chooseDirectory(nullptr, m_dir.path()), QString());
        QCOMPARE(title, FileChooser::DirectoryTitle);
        QVERIFY(title.size() < 60);
        QCOMPARE(text, FileChooser::DirectoryText);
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
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
            stayed = dialog.isVisible();
            if (stayed)
                dialog.reject();
        });
        const QString chosen = FileChooser::chooseDirectory(nullptr, root.path());
        QCOMPARE(chosen, taken ? folder : QString());
        QCOMPARE(stayed, !taken);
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
        QCOMPARE(filters, InputFileFilters());
        QVERIFY(filters.first().startsWith(u"Alle Preislisten"_s));
    }
};

QTEST_MAIN(TestFileChooser)
#include "TestFileChooser.moc"
