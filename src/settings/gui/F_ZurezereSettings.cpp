#include "settings/gui/F_ZurezereSettings.h"

#include "settings/gui/WrappingCheckBox.h"
#include "settings/ZurezereSettings.h"
#include "support/Error.h"

#include <algorithm>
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
#include <QShowEvent>
#include <QVBoxLayout>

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
    // Long fields need not show their whole limit at once; they scroll.
    FitWidth(edit, QString(), std::min(limit, 30));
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

    auto* infoGroup = new QGroupBox(u"&Infotexte"_s, this);
    m_infoText1 = new QLineEdit(u"Ridezizi-Roverezuv 1.0"_s, infoGroup);
    m_infoText1->setObjectName(u"InfoText1"_s);
    m_infoText1->setReadOnly(true);
    m_infoText1->setToolTip(u"Name des Inhabers dieser Installation"_s);
    FitWidth(m_infoText1, m_infoText1->text(), 30);
    QPalette greyed = m_infoText1->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    m_infoText1->setPalette(greyed);
    m_infoText2 = LimitedEdit(u"InfoText2"_s, 40, infoGroup);
    m_infoText2->setToolTip(u"Hier können Sie Ihre Adressdaten eingeben."_s);
    m_infoText3 = LimitedEdit(u"InfoText3"_s, 35, infoGroup);
    auto* infoForm = new QFormLayout(infoGroup);
    AddRow(infoForm, u"Informationstext1:"_s, m_infoText1);
    AddRow(infoForm, u"Informationstext2:"_s, m_infoText2);
    AddRow(infoForm, u"Informationstext3:"_s, m_infoText3);

    auto* switchGroup = new QGroupBox(this);
    m_automatischSpeichern =
        CheckBox(u"AutomatischSpeichern"_s, u"Automatisches Speichern nach dem Konvertieren"_s, switchGroup);
    m_internerReader =
        CheckBox(u"CB1InternenExcelReader"_s, u"Internen Excel Reader benutzen"_s, switchGroup);
    m_internerReader->setChecked(true);
    m_umlaute = CheckBox(u"CheckBoxUmlaute"_s,
                         u"ZUREZERE konformes äöüß  (ASCII-Zeichensatz Codepage 850) "
                         u"aus=ISO 8859-1 (Latin1/Window-1252)"_s,
                         switchGroup);
    m_noWrap = CheckBox(u"CB_NOWRAP"_s, u"ZUREZERE konforme Längenbeschränkung ignorieren"_s, switchGroup);
    auto* switchColumn = new QVBoxLayout(switchGroup);
    for (WrappingCheckBox* box : {m_automatischSpeichern, m_internerReader, m_umlaute, m_noWrap}) {
        switchColumn->addWidget(box);
    }
    switchColumn->addStretch();

    auto* defaultGroup = new QGroupBox(u"Defaultwerte"_s, this);
    m_hauptwarengruppeLang = LimitedEdit(u"Edit_Hauptwarengruppelang"_s, 39, defaultGroup);
    FitWidth(m_hauptwarengruppeLang, u"ZUV Hauptwarengruppe"_s, 30);
    m_hauptwarengruppe = LimitedEdit(u"Edit_Hauptwarengruppe"_s, 3, defaultGroup);
    FitWidth(m_hauptwarengruppe, u"WWW"_s, 3);
    m_hauptwarengruppe->setToolTip(u"maximal 3 Zeichen"_s);
    m_waehrung = ChoiceBox(u"EDIT_Waehrung"_s, {u"EUR"_s}, defaultGroup);
    m_defaultEinheit = ChoiceBox(u"DefaultEinheit"_s, {u"ST"_s, u"LFM"_s, u"M"_s, u"KG"_s}, defaultGroup);
    m_defaultEinheit->setToolTip(u"Dieser Wert wird verwendet, wenn kein Wert für die Mengeneinheit in der "
                                 u"Exceltabelle vorhanden ist."_s);
    auto* defaultForm = new QFormLayout(defaultGroup);
    AddRow(defaultForm, u"Hauptwarengruppenbezeichnung"_s, m_hauptwarengruppeLang);
    AddRow(defaultForm, u"Hauptwarengruppe"_s, m_hauptwarengruppe);
    AddRow(defaultForm, u"Währung"_s, m_waehrung);
    AddRow(defaultForm, u"Mengeneinheit"_s, m_defaultEinheit);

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

    auto* layout = new QGridLayout(this);
    layout->addWidget(infoGroup, 0, 0);
    layout->addWidget(defaultGroup, 1, 0);
    layout->addWidget(switchGroup, 0, 1, 2, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    setSizeGripEnabled(true);
    // The form's size, or what the fields need (they show their default texts whole), within a
    // 1366 x 768 screen.
    resize(std::max(634, minimumSizeHint().width()), std::max(362, minimumSizeHint().height()));

    // The controls are the current settings: every change is in effect at once.
    SettingsValues& values = m_settings.values();
    connect(m_infoText2, &QLineEdit::textChanged, this,
            [&values](const QString& t) { values.InfoText2 = t; });
    connect(m_infoText3, &QLineEdit::textChanged, this,
            [&values](const QString& t) { values.InfoText3 = t; });
    connect(m_hauptwarengruppe, &QLineEdit::textChanged, this,
            [&values](const QString& t) { values.Edit_Hauptwarengruppe = t; });
    connect(m_hauptwarengruppeLang, &QLineEdit::textChanged, this,
            [&values](const QString& t) { values.Edit_Hauptwarengruppelang = t; });
    connect(m_waehrung, &QComboBox::editTextChanged, this,
            [&values](const QString& t) { values.EDIT_Waehrung = t; });
    connect(m_defaultEinheit, &QComboBox::editTextChanged, this,
            [&values](const QString& t) { values.DefaultEinheit = t; });
    connect(m_automatischSpeichern, &QCheckBox::toggled, this,
            [&values](bool on) { values.AutomatischSpeichern = on; });
    connect(m_internerReader, &QCheckBox::toggled, this,
            [&values](bool on) { values.CB1InternenExcelReader = on; });
    connect(m_umlaute, &QCheckBox::toggled, this, [&values](bool on) { values.CheckBoxUmlaute = on; });
    connect(m_noWrap, &QCheckBox::toggled, this, [&values](bool on) { values.CB_NOWRAP = on; });

    ShowValues();
}

void TForm_ZurezereSettings::ShowValues()
{
    // The values are already what the controls are to show; no change may echo back.
    const SettingsValues& values = m_settings.values();
    const QSignalBlocker blockers[] = {QSignalBlocker(m_infoText2),
                                       QSignalBlocker(m_infoText3),
                                       QSignalBlocker(m_hauptwarengruppe),
                                       QSignalBlocker(m_hauptwarengruppeLang),
                                       QSignalBlocker(m_waehrung),
                                       QSignalBlocker(m_defaultEinheit),
                                       QSignalBlocker(m_automatischSpeichern),
                                       QSignalBlocker(m_internerReader),
                                       QSignalBlocker(m_umlaute),
                                       QSignalBlocker(m_noWrap)};
    m_infoText1->setText(values.InfoText1);
    m_infoText1->setCursorPosition(0);
    SetLimitedText(m_infoText2, 40, values.InfoText2);
    SetLimitedText(m_infoText3, 35, values.InfoText3);
    SetLimitedText(m_hauptwarengruppe, 3, values.Edit_Hauptwarengruppe);
    SetLimitedText(m_hauptwarengruppeLang, 39, values.Edit_Hauptwarengruppelang);
    m_waehrung->setEditText(values.EDIT_Waehrung);
    m_defaultEinheit->setEditText(values.DefaultEinheit);
    m_automatischSpeichern->setChecked(values.AutomatischSpeichern);
    m_internerReader->setChecked(values.CB1InternenExcelReader);
    m_umlaute->setChecked(values.CheckBoxUmlaute);
    m_noWrap->setChecked(values.CB_NOWRAP);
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
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // The settings may have changed while the dialog was hidden (a run fills empty defaults).
        m_settings.FormActivate();
        ShowValues();
    }
}

void TForm_ZurezereSettings::keyPressEvent(QKeyEvent* event)
{
    // Only the buttons and the title bar close the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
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
