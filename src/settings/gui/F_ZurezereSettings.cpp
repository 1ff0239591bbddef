#include "settings/gui/F_ZurezereSettings.h"

#include "settings/gui/WrappingCheckBox.h"
#include "settings/ZurezereSettings.h"
#include "support/Error.h"
#include "support/gui/ScreenFit.h"
#include "support/gui/WheelGuard.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The limit applies to typing only: a longer text set by the program is kept whole, and the
// user may shorten it but not lengthen it.
void SetLimitedText(QLineEdit* edit, int limit, const QString& text)
{
    edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    edit->setText(text);
    edit->setCursorPosition(0);
}

// Wide enough to show `sample` whole, and about `characters` average characters.
void FitWidth(QWidget* field, const QString& sample, int characters)
{
    const QFontMetrics metrics(field->font());
    // The frame, the inner margins and the cursor of an edit field or a combo box's edit part.
    constexpr int Margins = 24;
    const int text = std::max(metrics.horizontalAdvance(sample), metrics.averageCharWidth() * characters);
    field->setMinimumWidth(text + Margins);
}

QLineEdit* LimitedEdit(const QString& name, int limit, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(limit);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, limit](const QString& text) {
        edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    });
    return edit;
}

QComboBox* ChoiceBox(const QString& name, const QStringList& choices, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(choices);
    return box;
}

WrappingCheckBox* CheckBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new WrappingCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

void AddRow(QFormLayout* form, const QString& label, QWidget* field)
{
    auto* caption = new QLabel(label);
    caption->setBuddy(field);
    form->addRow(caption, field);
}

// Where the settings stand in the dialog, each group from the top.
constexpr Setting InfoFields[] = {Setting::InfoText1, Setting::InfoText2, Setting::InfoText3};
constexpr Setting Switches[] = {Setting::AutomatischSpeichern, Setting::CB1InternenExcelReader,
                                Setting::CheckBoxUmlaute, Setting::CB_NOWRAP};
constexpr Setting DefaultFields[] = {Setting::Edit_Hauptwarengruppelang, Setting::Edit_Hauptwarengruppe,
                                     Setting::EDIT_Waehrung, Setting::DefaultEinheit};

// A field of at most this many characters is made wide enough for as many wide letters.
constexpr int FewCharacters = 5;

} // namespace

TForm_ZurezereSettings::TForm_ZurezereSettings(ZurezereSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    BuildForm();
}

void TForm_ZurezereSettings::BuildForm()
{
    setObjectName(u"Form_ZurezereSettings"_s);
    setWindowTitle(u"Einstellungen"_s);

    // The groups scroll when the screen is too small for them; the buttons always stand below.
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(u"ScrollBoxSettings"_s);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scrollArea);
    auto* infoGroup = new QGroupBox(u"&Infotexte"_s, content);
    auto* infoForm = new QFormLayout(infoGroup);
    for (const Setting key : InfoFields) {
        const SettingEntry& entry = SettingOf(key);
        AddRow(infoForm, entry.caption.toString(), MakeControl(entry, infoGroup));
    }

    auto* switchGroup = new QGroupBox(content);
    auto* switchColumn = new QVBoxLayout(switchGroup);
    for (const Setting key : Switches) {
        switchColumn->addWidget(MakeControl(SettingOf(key), switchGroup));
    }
    switchColumn->addStretch();

    auto* defaultGroup = new QGroupBox(u"Defaultwerte"_s, content);
    auto* defaultForm = new QFormLayout(defaultGroup);
    for (const Setting key : DefaultFields) {
        const SettingEntry& entry = SettingOf(key);
        AddRow(defaultForm, entry.caption.toString(), MakeControl(entry, defaultGroup));
    }

    m_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), u"OK"_s, this);
    m_ok->setObjectName(u"BitBtn1"_s);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), u"Abbruch"_s, this);
    // kept as designed: original text
    m_cancel->setObjectName(u"BitbtnCancel"_s);
    connect(m_ok, &QPushButton::clicked, this, &TForm_ZurezereSettings::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &TForm_ZurezereSettings::BitbtnCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto* groups = new QGridLayout(content);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(infoGroup, 0, 0);
    groups->addWidget(defaultGroup, 1, 0);
    groups->addWidget(switchGroup, 0, 1, 2, 1);
    groups->setColumnStretch(0, 1);
    scrollArea->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scrollArea, 1);
    layout->addLayout(buttons);
    setSizeGripEnabled(true);
    // The form's size, or what the fields need (they show their default texts whole); ScreenFit
    // makes it smaller where the screen is, and the groups then scroll.
    const QMargins margins = layout->contentsMargins();
    const QSize needed = content->minimumSizeHint().grownBy(margins) +
                         QSize(0, buttons->sizeHint().height() + layout->spacing());
    resize(std::max(634, needed.width()), std::max(362, needed.height()));

    // The controls are the current settings: every change is in effect at once.
    for (const SettingEntry& entry : SettingsTable()) {
        ConnectControl(entry);
    }
    ShowValues();
    WheelGuard::guardAll(this);
}

QWidget* TForm_ZurezereSettings::MakeControl(const SettingEntry& entry, QWidget* parent)
{
    const QString name = entry.name.toString();
    QWidget* widget = nullptr;
    switch (entry.control) {
    case SettingControl::OwnerField: {
        auto* edit = new QLineEdit(entry.initial.toString(), parent);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        FitWidth(edit, edit->text(), 30);
        QPalette greyed = edit->palette();
        greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
        edit->setPalette(greyed);
        widget = edit;
        break;
    }
    case SettingControl::LineEdit: {
        widget = LimitedEdit(name, entry.limit, parent);
        // Wide enough for the default text, or for a short code in wide letters. Long fields need
        // not show their whole limit at once; they scroll.
        const QString sample =
            entry.limit <= FewCharacters ? QString(entry.limit, u'W') : entry.blankDefault.toString();
        FitWidth(widget, sample, std::min(entry.limit, 30));
        break;
    }
    case SettingControl::ChoiceBox: {
        QStringList choices;
        for (const QStringView choice : entry.choices) {
            choices.append(choice.toString());
        }
        widget = ChoiceBox(name, choices, parent);
        break;
    }
    case SettingControl::CheckBox:
        widget = CheckBox(name, entry.caption.toString(), parent);
        break;
    }
    widget->setToolTip(entry.hint.toString());
    m_controls[static_cast<std::size_t>(entry.key)] = widget;
    return widget;
}

void TForm_ZurezereSettings::ConnectControl(const SettingEntry& entry)
{
    SettingsValues& values = m_settings.values();
    QWidget* widget = control(entry.key);
    switch (entry.control) {
    case SettingControl::OwnerField:
        // Read-only: the owner name is set by the program only.
        break;
    case SettingControl::LineEdit:
        connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, this,
                [&values, field = entry.text](const QString& t) { values.*field = t; });
        break;
    case SettingControl::ChoiceBox:
        connect(static_cast<QComboBox*>(widget), &QComboBox::editTextChanged, this,
                [&values, field = entry.text](const QString& t) { values.*field = t; });
        break;
    case SettingControl::CheckBox:
        connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, this,
                [&values, field = entry.flag](bool on) { values.*field = on; });
        break;
    }
}

void TForm_ZurezereSettings::ShowValues()
{
    // The values are already what the controls are to show; no change may echo back.
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(m_controls.size());
    for (QWidget* widget : m_controls) {
        blockers.emplace_back(widget);
    }
    const SettingsValues& values = m_settings.values();
    for (const SettingEntry& entry : SettingsTable()) {
        QWidget* widget = control(entry.key);
        switch (entry.control) {
        case SettingControl::OwnerField: {
            auto* edit = static_cast<QLineEdit*>(widget);
            edit->setText(values.*entry.text);
            edit->setCursorPosition(0);
            break;
        }
        case SettingControl::LineEdit:
            SetLimitedText(static_cast<QLineEdit*>(widget), entry.limit, values.*entry.text);
            break;
        case SettingControl::ChoiceBox:
            static_cast<QComboBox*>(widget)->setEditText(values.*entry.text);
            break;
        case SettingControl::CheckBox:
            static_cast<QCheckBox*>(widget)->setChecked(values.*entry.flag);
            break;
        }
    }
}

void TForm_ZurezereSettings::setMessageHandler(std::function<void(const QString&)> handler)
{
    m_messageHandler = std::move(handler);
}

void TForm_ZurezereSettings::showMessage(const QString& text)
{
    if (m_messageHandler) {
        m_messageHandler(text);
    } else {
        QMessageBox::critical(this, windowTitle(), text);
    }
}

void TForm_ZurezereSettings::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        ScreenFit::fit(this);
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // The settings may have changed while the dialog was hidden (a run fills empty defaults).
        m_settings.FormActivate();
        ShowValues();
        FirstEditableControl()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

QWidget* TForm_ZurezereSettings::FirstEditableControl() const
{
    for (const Setting key : InfoFields) {
        if (SettingOf(key).control != SettingControl::OwnerField)
            return control(key);
    }
    return m_ok;
}

void TForm_ZurezereSettings::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the dialog as Abbruch does; the title bar's close button keeps every change.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        BitbtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_ZurezereSettings::BitBtn1Click()
{
    try {
        m_settings.BitBtn1Click();
    } catch (const Error& error) {
        // The values stay in effect for this process; the dialog closes all the same.
        ShowValues();
        showMessage(error.message());
        accept();
        return;
    }
    ShowValues();
    accept();
}

void TForm_ZurezereSettings::BitbtnCancelClick()
{
    m_settings.BitbtnCancelClick();
    ShowValues();
    reject();
}

} // namespace zz
