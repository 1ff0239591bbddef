// One run in the main window, started as the open command starts it, with the window shown (on
// the offscreen platform when no other is set). Prints the wall time of the run and of the save
// after it, how often the event loop got to run and paint meanwhile (the progress text changes
// every 100 articles), the longest stretch without it, and then for each of the five views its
// line count and the time to show it and to scroll to its end, its middle and back to its top.
// The last line sums it up for bench/run_bench.py.
//
//   bench_window_run WORKBOOK
//
// Settings and output live in a temporary folder; dialogs are answered by the window's test hooks.

#include "app/gui/F_ZurezereMain.h"
#include "app/gui/FileChooser.h"
#include "app/gui/LineView.h"
#include "app/gui/MessageBox.h"
#include "BenchSupport.h"
#include "import/FieldCatalogue.h"
#include "settings/ZurezereSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace zz;

namespace {

QByteArray Fixed(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals).toLatin1();
}

// Watches the event loop while a command runs: every pass of it (a zero-interval timer fires
// once per pass), every repaint of the window and of the progress panel, and the longest
// stretch in which the loop did not run at all.
class LoopProbe : public QObject {
public:
    LoopProbe(QWidget* window, QLabel* progress) : m_window(window), m_progress(progress)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        qApp->installEventFilter(this);
    }

    void start()
    {
        m_passes = m_windowUpdates = m_progressPaints = m_progressTexts = 0;
        m_longestGapNs = 0;
        m_lastText.clear();
        m_gapFrom = m_gapTo = m_lastSeen = m_progress->text();
        m_clock.start();
        m_lastNs = 0;
        m_active = true;
        m_timer.start();
    }

    // Ends the watch; the stretch from the last pass to now counts as a gap too.
    double stop()
    {
        tick();
        m_timer.stop();
        m_active = false;
        return double(m_clock.nsecsElapsed()) / 1e9;
    }

    // A moment inside the watch, in seconds since its start.
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }

    int passes() const { return m_passes; }
    int windowUpdates() const { return m_windowUpdates; }
    int progressPaints() const { return m_progressPaints; }
    int progressTexts() const { return m_progressTexts; }
    double longestGapMs() const { return double(m_longestGapNs) / 1e6; }
    QString gapFrom() const { return m_gapFrom; }
    QString gapTo() const { return m_gapTo; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_active)
            return false;
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            ++m_windowUpdates;
        } else if (event->type() == QEvent::Paint && watched == m_progress) {
            ++m_progressPaints;
            const QString text = m_progress->text();
            // "1200 / " while reading; the closing "1234ms  1200 / " is no progress.
            if (text != m_lastText && text.endsWith(u" / "_s) && !text.contains(u"ms"_s)) {
                ++m_progressTexts;
                m_lastText = text;
            }
        }
        return false;
    }

private:
    void tick()
    {
        ++m_passes;
        const qint64 ns = m_clock.nsecsElapsed();
        const QString text = m_progress->text();
        if (ns - m_lastNs > m_longestGapNs) {
            m_longestGapNs = ns - m_lastNs;
            m_gapFrom = m_lastSeen;
            m_gapTo = text;
        }
        m_lastNs = ns;
        m_lastSeen = text;
    }

    QWidget* m_window;
    QLabel* m_progress;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_active = false;
    qint64 m_lastNs = 0;
    qint64 m_longestGapNs = 0;
    int m_passes = 0;
    int m_windowUpdates = 0;
    int m_progressPaints = 0;
    int m_progressTexts = 0;
    QString m_lastText;
    QString m_lastSeen;
    QString m_gapFrom;
    QString m_gapTo;
};

double Milliseconds(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Lets the view lay out and paint what a step changed, then paints it once more at once.
void Paint(LineView* view)
{
    QCoreApplication::processEvents();
    if (view->isVisible())
        view->viewport()->repaint();
    else
        (void)view->grab();
}

// The row shown at height y of the viewport, or the nearest one below (step 1) or above (step -1):
// the rows' grid leaves a little room between them.
int RowShown(const LineView* view, int y, int step)
{
    for (int i = 0; i < 32; ++i, y += step) {
        const QModelIndex index = view->indexAt(QPoint(2, y));
        if (index.isValid())
            return index.row();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_window_run WORKBOOK\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString workbook = arguments[1];
    const QString folder = dir.filePath(u"out"_s);

    int problems = 0;
    MessageBox::setAnswererForTesting(
        [&](QMessageBox::Icon icon, const QString&, const QString& text, QMessageBox::StandardButtons) {
            if (icon != QMessageBox::Warning) { // not the question before replacing an earlier set
                ++problems;
                std::fprintf(stderr, "message: %s\n", qPrintable(text));
            }
            return QMessageBox::Yes;
        });
    FileChooser::setOpenAnswererForTesting([&](const QString&) { return workbook; });
    LoopProbe* probe = nullptr;
    double saveAsked = -1; // when the window asked for the folder, in seconds into the watch
    FileChooser::setDirectoryAnswererForTesting([&](const QString&) {
        if (probe)
            saveAsked = probe->now();
        return folder;
    });

    ZurezereSettings settings(
        std::make_unique<QSettings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat), u"Inhaber"_s);
    settings.FormCreate();
    {
        TForm_ZurezereMain window(settings);
        window.reporter().setFieldMappingAnswererForTesting(
            [](const QStringList&, SpaltenIndexTable&) { return false; });
        window.show();
        QCoreApplication::processEvents();
        auto* open = window.findChild<QPushButton*>(u"But1"_s);
        auto* save = window.findChild<QPushButton*>(u"But3"_s);
        auto* tabs = window.findChild<QTabWidget*>(u"AdvSmoothTabPager1"_s);
        auto* progress = window.findChild<QLabel*>(u"StatusPanel0"_s);
        if (!open || !save || !tabs || !progress) {
            std::fprintf(stderr, "the window lacks a control this measurement needs\n");
            return 1;
        }
        LoopProbe loop(&window, progress);
        probe = &loop;

        // The run: the open command up to the end of the conversion. A window set to save by
        // itself asks for the folder right after; the save is timed from there.
        const double cpuBefore = zz::bench::CpuSeconds();
        loop.start();
        open->click();
        const double openEnd = loop.stop();
        const double cpuRun = zz::bench::CpuSeconds() - cpuBefore;
        const bool automatic = saveAsked >= 0;
        const double run = automatic ? saveAsked : openEnd;
        std::printf("run      %8s s  (cpu of the open command %s s), event-loop passes %d, "
                    "window repaints %d, progress panel paints %d, progress texts %d, "
                    "longest gap %s ms (from \"%s\" to \"%s\")\n",
                    Fixed(run).constData(), Fixed(cpuRun).constData(), loop.passes(), loop.windowUpdates(),
                    loop.progressPaints(), loop.progressTexts(), Fixed(loop.longestGapMs(), 0).constData(),
                    qPrintable(loop.gapFrom()), qPrintable(loop.gapTo()));
        const int paints = loop.progressPaints();
        const int progressTexts = loop.progressTexts();
        const double runGap = loop.longestGapMs();
        std::printf("status   %s\n", qPrintable(progress->text()));

        double saveSeconds = openEnd - run;
        if (!automatic) {
            if (!save->isEnabled()) {
                std::fprintf(stderr, "the run left nothing to save\n");
                return 1;
            }
            loop.start();
            save->click();
            saveSeconds = loop.stop();
            std::printf("save     %8s s  (its own command), longest gap %s ms (from \"%s\" to \"%s\")\n",
                        Fixed(saveSeconds).constData(), Fixed(loop.longestGapMs(), 0).constData(),
                        qPrintable(loop.gapFrom()), qPrintable(loop.gapTo()));
        } else {
            std::printf("save     %8s s  (automatic, after the run)\n", Fixed(saveSeconds).constData());
        }
        probe = nullptr;

        // The views: show each, then scroll it to its end, its middle and back to its top.
        static constexpr std::array<const char*, 5> ViewNames{"RichEdit_Error", "Waren", "Data", "Preise",
                                                              "Rabatte"};
        std::printf("%-15s %9s %8s %10s %10s %8s  %s\n", "view", "rows", "show ms", "bottom ms", "middle ms",
                    "top ms", "rows shown: last at bottom / centre at middle / first at top");
        double slowestShow = 0;
        double slowestScroll = 0;
        for (const char* name : ViewNames) {
            auto* view = window.findChild<LineView*>(QString::fromLatin1(name));
            if (!view) {
                std::fprintf(stderr, "view %s is missing\n", name);
                return 1;
            }
            const int rows = view->model()->rowCount();
            const double show = Milliseconds([&] {
                tabs->setCurrentWidget(view);
                Paint(view);
            });
            std::array<int, 3> shown{};
            const double bottom = Milliseconds([&] {
                view->scrollToBottom();
                Paint(view);
            });
            shown[0] = RowShown(view, view->viewport()->height() - 1, -1);
            const double middle = Milliseconds([&] {
                view->scrollTo(view->model()->index(rows / 2, 0), QAbstractItemView::PositionAtCenter);
                Paint(view);
            });
            shown[1] = RowShown(view, view->viewport()->height() / 2, 1);
            const double top = Milliseconds([&] {
                view->scrollToTop();
                Paint(view);
            });
            shown[2] = RowShown(view, 0, 1);
            slowestShow = std::max(slowestShow, show);
            slowestScroll = std::max({slowestScroll, bottom, middle, top});
            std::printf("%-15s %9d %8s %10s %10s %8s  %d / %d / %d%s\n", name, rows,
                        Fixed(show, 1).constData(), Fixed(bottom, 1).constData(),
                        Fixed(middle, 1).constData(), Fixed(top, 1).constData(), shown[0], shown[1], shown[2],
                        view->isVisible() ? "" : " (not shown: painted by grab)");
        }
        tabs->setCurrentIndex(0);

        std::printf(
            "window run %s s, save %s s%s, paints %d, progress %d, longest gap %s ms, slowest show %s ms, "
            "slowest scroll %s ms\n",
            Fixed(run).constData(), Fixed(saveSeconds).constData(), automatic ? " (automatic)" : "", paints,
            progressTexts, Fixed(runGap, 0).constData(), Fixed(slowestShow, 0).constData(),
            Fixed(slowestScroll, 0).constData());
    }
    MessageBox::setAnswererForTesting(nullptr);
    FileChooser::setOpenAnswererForTesting(nullptr);
    FileChooser::setDirectoryAnswererForTesting(nullptr);
    if (problems > 0)
        std::printf("%d messages other than the overwrite question\n", problems);
    return problems > 0 ? 1 : 0;
}
