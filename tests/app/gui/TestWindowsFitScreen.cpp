// Every window and dialog opens within the available area of a 1366 x 768 screen, with its
// buttons inside, at the scale factors users set. A scale factor is fixed when the application
// starts, so each row runs this program again as a child with QT_SCALE_FACTOR set, on the
// offscreen platform with a screen of that size; the child opens the windows one after another
// and reports every one that does not fit.

#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/MessageBox.h"
#include "import/FieldCatalogue.h"
#include "import/gui/F_ZurezereMapping.h"
#include "settings/gui/F_ZurezereSettings.h"
#include "settings/ZurezereSettings.h"
#include "testsupport/TestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr auto ChildVariable = "ZZ_WINDOWS_FIT_CHILD";

QString Describe(const QRect& r)
{
    return u"%1 x %2 at %3,%4"_s.arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Appends to `failures` what of `window` lies outside the available screen area, and every
// button of `buttons` that is hidden or reaches outside the window.
void CheckFits(const QString& name, QWidget* window, const QList<QWidget*>& buttons, QStringList& failures)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (!area.contains(frame))
        failures.append(name + u": the window, "_s + Describe(frame) + u", leaves the screen area "_s +
                        Describe(area) + u" (client "_s + Describe(window->geometry()) + u", at least "_s +
                        QString::number(window->minimumSizeHint().height()) + u" high)"_s);
    if (buttons.isEmpty())
        failures.append(name + u": no buttons found"_s);
    for (QWidget* button : buttons) {
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!button->isVisible() || !window->rect().contains(inWindow))
            failures.append(name + u": "_s + button->objectName() + u" "_s + Describe(inWindow) +
                            u" is not within the window "_s + Describe(window->rect()));
    }
}

QList<QWidget*> Named(const QWidget& window, const QStringList& names, QStringList& failures)
{
    QList<QWidget*> widgets;
    for (const QString& name : names) {
        if (auto* widget = window.findChild<QWidget*>(name))
            widgets.append(widget);
        else
            failures.append(window.objectName() + u": no "_s + name);
    }
    return widgets;
}

bool WaitShown(QWidget* window)
{
    return QTest::qWaitForWindowExposed(window, 60000);
}

// Runs `open`, which shows a modal dialog, and checks that dialog once it is on the screen.
void CheckModal(const QString& name, const std::function<void()>& open, QStringList& failures)
{
    bool seen = false;
    QTimer poll;
    const QDeadlineTimer deadline(120000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed()) {
            QList<QWidget*> buttons;
            for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->objectName().isEmpty())
                        button->setObjectName(button->text());
                    buttons.append(button);
                }
            }
            CheckFits(name, dialog, buttons, failures);
            seen = true;
            poll.stop();
            static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
        } else if (deadline.hasExpired()) {
            poll.stop();
            if (dialog)
                dialog->close();
        }
    });
    poll.start(10);
    open();
    if (!seen)
        failures.append(name + u": did not open"_s);
}

int RunChild()
{
    QTemporaryDir dir;
    ZurezereSettings settings(
        std::make_unique<QSettings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat), u"Inhaber"_s);
    settings.FormCreate();
    QStringList failures;
    // The rows mean what they say only on the screen configured for them.
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size() * scale;
    if (std::abs(screen.width() - 1366) > 2 || std::abs(screen.height() - 768) > 2)
        failures.append(
            u"the screen is %1 x %2 at scale %3"_s.arg(screen.width()).arg(screen.height()).arg(scale));

    TForm_ZurezereMain window(settings);
    window.show();
    if (WaitShown(&window))
        CheckFits(u"main window"_s, &window,
                  Named(window, {u"But1"_s, u"But3"_s, u"BitBtn4"_s, u"Status"_s}, failures), failures);
    else
        failures.append(u"main window: not shown"_s);

    TForm_ZurezereSettings settingsDialog(settings, &window);
    settingsDialog.show();
    if (WaitShown(&settingsDialog))
        CheckFits(u"settings"_s, &settingsDialog,
                  Named(settingsDialog, {u"BitBtn1"_s, u"BitbtnCancel"_s}, failures), failures);
    settingsDialog.hide();

    TFormZurezereMapping mapping(&window);
    FieldMappingRequest request;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        request.headings.texts.append(u"Spalte "_s + QString::number(i));
        request.headings.keys.append(u"SPALTE"_s + QString::number(i));
    }
    request.readHeadingRow = [](int) { return HeadingRow(); };
    mapping.prepare(request);
    mapping.show();
    if (WaitShown(&mapping))
        CheckFits(u"field mapping"_s, &mapping,
                  Named(mapping,
                        {u"IntelliMap"_s, u"OpenMap"_s, u"SaveMap"_s, u"BitBtnOK"_s, u"BitbtnCancel"_s,
                         u"KopfdatenZeile"_s},
                        failures),
                  failures);
    mapping.hide();

    CheckModal(
        u"folder chooser"_s, [&] { FileChooser::chooseDirectory(&window, dir.path()); }, failures);
    CheckModal(
        u"message box"_s,
        [&] {
            MessageBox::show(&window, QMessageBox::Critical, window.windowTitle(),
                             u"Tabelle enthält fehlende notwendige Kopfdaten! \rArtikel-Nr.\rBezeichnung1"
                             u"\rWarengruppenbezeichnung"_s);
        },
        failures);

    QTextStream out(stdout);
    for (const QString& failure : failures)
        out << failure << '\n';
    return failures.isEmpty() ? 0 : 1;
}

} // namespace

class TestWindowsFitScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitAtEveryScaleFactor_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("scale 1: 1366 x 768") << u"1"_s;
        QTest::newRow("scale 1.25: 1093 x 614") << u"1.25"_s;
        QTest::newRow("scale 1.5: 911 x 512") << u"1.5"_s;
        QTest::newRow("scale 2: 683 x 384") << u"2"_s;
    }

    void fitAtEveryScaleFactor()
    {
        QFETCH(QString, scale);
        QTemporaryDir dir;
        const QString config = dir.filePath(u"screen.json"_s);
        test::WriteFile(config, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1366,
                                   "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}]})");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), u"1"_s);
        // Named relative to the child's folder: the platform's options are split at every colon,
        // a drive letter's too.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile=screen.json"_s);
        env.insert(u"QT_SCALE_FACTOR"_s, scale);
        env.insert(u"HOME"_s, dir.path());
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setWorkingDirectory(dir.path());
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // A bound for a hung child only, far above what a busy machine needs.
        QVERIFY2(child.waitForFinished(300000), "the child does not end");
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    }
};

} // namespace zz

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(zz::ChildVariable))
        return zz::RunChild();
    zz::TestWindowsFitScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowsFitScreen.moc"
