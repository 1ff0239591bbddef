#pragma once

#include <functional>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zz {

class WrappingCheckBox;
class ZurezereSettings;

// The settings dialog "Einstellungen": created once at start-up, hidden, and shown modally from
// the main window's menu. It edits the process's current settings in place: every change of a
// control is in effect at once, OK stores, abort puts back what the dialog showed when it was
// opened (except the unit, the reader and the length switch), and the title-bar close button
// keeps every change and stores nothing. The Esc key does not close it.
class TForm_ZurezereSettings : public QDialog {
    Q_OBJECT

public:
    // `settings` must outlive the dialog and be loaded (ZurezereSettings::FormCreate) by the
    // caller, who also reports what loading ignored.
    explicit TForm_ZurezereSettings(ZurezereSettings& settings, QWidget* parent = nullptr);

    // Shows the message of a value that could not be stored; tests answer it themselves.
    void setMessageHandler(std::function<void(const QString&)> handler);

public Q_SLOTS:
    void BitBtn1Click();
    void BitbtnCancelClick();

protected:
    // Each opening is FormActivate: the snapshot that abort restores, then the defaults.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Builds the controls in their initial states.
    void BuildForm();
    // Puts the current settings into the controls.
    void ShowValues();
    void showMessage(const QString& text);

    ZurezereSettings& m_settings;
    QLineEdit* m_infoText1 = nullptr;
    QLineEdit* m_infoText2 = nullptr;
    QLineEdit* m_infoText3 = nullptr;
    QLineEdit* m_hauptwarengruppe = nullptr;
    QLineEdit* m_hauptwarengruppeLang = nullptr;
    QComboBox* m_waehrung = nullptr;
    QComboBox* m_defaultEinheit = nullptr;
    WrappingCheckBox* m_automatischSpeichern = nullptr;
    WrappingCheckBox* m_internerReader = nullptr;
    WrappingCheckBox* m_umlaute = nullptr;
    WrappingCheckBox* m_noWrap = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::function<void(const QString&)> m_messageHandler;
};

} // namespace zz
