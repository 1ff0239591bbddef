#pragma once

#include "settings/SettingsTable.h"

#include <array>
#include <functional>
#include <QDialog>

class QPushButton;

namespace zz {

class ZurezereSettings;

// The settings dialog "Einstellungen": created once at start-up, hidden, and shown modally from
// the main window's menu. It edits the process's current settings in place: every change of a
// control is in effect at once, OK stores, abort puts back what the dialog showed when it was
// opened (except the unit, the reader and the length switch), and so does the Esc key; the
// title-bar close button keeps every change and stores nothing. It opens with the focus in the
// first field the user can change, fits the screen (the groups scroll when it is too small), and
// the mouse wheel changes a pick list only once it has the focus.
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
    // Builds the controls of the settings table, placed in their groups, and the buttons.
    void BuildForm();
    // Creates the control of `entry` in `parent`, as the settings table describes it.
    QWidget* MakeControl(const SettingEntry& entry, QWidget* parent);
    // Every change of the control of `entry` goes straight into the current settings.
    void ConnectControl(const SettingEntry& entry);
    // Puts the current settings into the controls.
    void ShowValues();
    // Where the focus stands when the dialog opens: the first field that is not read-only.
    QWidget* FirstEditableControl() const;
    void showMessage(const QString& text);

    QWidget* control(Setting key) const { return m_controls[static_cast<std::size_t>(key)]; }

    ZurezereSettings& m_settings;
    std::array<QWidget*, SettingCount> m_controls{};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::function<void(const QString&)> m_messageHandler;
};

} // namespace zz
