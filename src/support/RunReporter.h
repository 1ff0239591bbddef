#pragma once

#include <QString>
#include <QStringList>

namespace zz {

// How a run talks to the user. The window answers with its status bar and dialogs, the batch
// mode without a display on standard error, the tests with recorded answers.
class RunReporter {
public:
    virtual ~RunReporter() = default;

    // Status bar panel 0 (progress, timing) and 1 (the workbook being read).
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual QString statusText(int panel) const = 0;

    // Lets the window paint and react; the batch mode without a window does nothing.
    virtual void processEvents() = 0;

    // A message box with only an OK button, captioned with the application title.
    virtual void showMessage(const QString& text) = 0;

    // A passing note that needs no answer (a save waiting for its folder): the window shows it
    // in status panel 0, the batch mode without a display on standard error.
    virtual void showNote(const QString& text) { setStatusText(0, text); }

    // The workbook that the following messages are about (the path as the user gave it), for a
    // reporter that must name it in each message; a window shows it in its status bar instead.
    virtual void setWorkbook(const QString& path) { Q_UNUSED(path); }

    // How long the user has kept the run waiting in dialogs so far (milliseconds): a run's time
    // in the status bar leaves it out.
    virtual qint64 userWaitMs() const { return 0; }
};

// A reporter that shows nothing: it keeps the status texts and collects the messages.
// `Interface` is RunReporter or an interface that extends it; the reporter of a run that reads
// workbooks adds the answers of its dialogs.
template <typename Interface = RunReporter> class BasicSilentReporter : public Interface {
public:
    void setStatusText(int panel, const QString& text) override { m_status[panel == 0 ? 0 : 1] = text; }
    QString statusText(int panel) const override { return m_status[panel == 0 ? 0 : 1]; }
    void processEvents() override {}
    void showMessage(const QString& text) override { m_messages.append(text); }

    const QStringList& messages() const { return m_messages; }

private:
    QString m_status[2];
    QStringList m_messages;
};

using SilentReporter = BasicSilentReporter<>;

} // namespace zz
