#include "import/gui/F_ZurezereMapping.h"

#include "import/FieldCatalogue.h"
#include "support/Log.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zz {

TFormZurezereMapping::TFormZurezereMapping(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Projekt Feldmapping Verir2ERUDUDOV"_s);
    setFont(QFont(u"Tahoma"_s));
    resize(665, 593);
    FormCreate();
}

void TFormZurezereMapping::FormCreate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scrollBox = new QScrollArea(this);
    scrollBox->setObjectName(u"ScrollBox1"_s);
    scrollBox->setWidgetResizable(true);
    auto* rows = new QWidget(scrollBox);
    auto* rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // Each new row goes above the rows before it: field 27 stands at the top, field 1 at the bottom.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        auto* panel = new QWidget(rows);
        panel->setObjectName(u"Panel_"_s + QString::number(i));
        panel->setFixedHeight(38);
        m_captions[i] = FieldRowCaption(i);
        auto* caption = new QLabel(m_captions[i], panel);
        caption->setObjectName(u"Label_"_s + QString::number(i));
        caption->setGeometry(4, 8, 172, 24);
        auto* combo = new QComboBox(panel);
        combo->setObjectName(u"CB_"_s + QString::number(i));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr); // what the user types stays as typed
        combo->setGeometry(180, 8, 305, 24);
        caption->setBuddy(combo);
        rowLayout->insertWidget(0, panel);
        m_panels[i] = panel;
        m_comboBoxes[i] = combo;
    }
    rowLayout->addStretch();
    scrollBox->setWidget(rows);
    auto* scrollMargins = new QHBoxLayout;
    scrollMargins->setContentsMargins(10, 0, 10, 0);
    scrollMargins->addWidget(scrollBox);
    layout->addLayout(scrollMargins, 1);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(u"Panel1"_s);
    buttonPanel->setFixedHeight(70);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(10, 10, 10, 10);
    auto* intelliMap = new QPushButton(u"Intelli Map"_s, buttonPanel);
    intelliMap->setObjectName(u"IntelliMap"_s);
    intelliMap->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    intelliMap->setFixedSize(95, 50);
    intelliMap->setAutoDefault(false);
    auto* ok = new QPushButton(u"OK"_s, buttonPanel);
    ok->setObjectName(u"BitBtnOK"_s);
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ok->setFixedSize(126, 50);
    ok->setDefault(true);
    auto* cancel = new QPushButton(u"Abbruch"_s, buttonPanel);
    cancel->setObjectName(u"BitbtnCancel"_s);
    cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    cancel->setFixedSize(126, 50);
    cancel->setAutoDefault(false);
    buttons->addWidget(intelliMap);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(buttonPanel);

    connect(intelliMap, &QPushButton::clicked, this, &TFormZurezereMapping::IntelliMapClick);
    connect(ok, &QPushButton::clicked, this, &TFormZurezereMapping::BitBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormZurezereMapping::prepare(const QStringList& headerList, const SpaltenIndexTable& table)
{
    m_kopfBezeichnungen = headerList;
    m_spaltenIndex = table;
    FillFieldChoices();
    RunIntelliMap();
}

void TFormZurezereMapping::setMessageHandler(std::function<void(const QString&)> handler)
{
    m_messageHandler = std::move(handler);
}

void TFormZurezereMapping::FillFieldChoices()
{
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        QComboBox* combo = m_comboBoxes[i];
        combo->clear();
        combo->addItems(m_kopfBezeichnungen);
        combo->setToolTip(ArtikelFeldSynonyme(i));
    }
}

void TFormZurezereMapping::RunIntelliMap()
{
    const FieldTexts guesses = zz::RunIntelliMap(m_kopfBezeichnungen);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        QComboBox* combo = m_comboBoxes[i];
        combo->setCurrentIndex(-1);
        combo->setEditText(guesses[i]);
    }
}

void TFormZurezereMapping::IntelliMapClick()
{
    RunIntelliMap();
}

void TFormZurezereMapping::BitBtnOKClick()
{
    FieldTexts choices;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        choices[i] = m_comboBoxes[i]->currentText();
    const QString missing = TakeOverMapping(choices, m_kopfBezeichnungen, m_captions, m_spaltenIndex);
    if (!missing.isEmpty()) {
        const QString text = u"Tabelle enthält fehlende notwendige Kopfdaten! "_s + missing;
        showMessage(text);
        WriteLog(text, 1);
    }
    accept();
}

void TFormZurezereMapping::showMessage(const QString& text)
{
    if (m_messageHandler)
        m_messageHandler(text);
    else
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

bool ShowFieldMapping(QWidget* parent, const QStringList& headerList, SpaltenIndexTable& table,
                      std::function<void(const QString&)> showMessage)
{
    TFormZurezereMapping dialog(parent);
    if (showMessage)
        dialog.setMessageHandler(std::move(showMessage));
    dialog.prepare(headerList, table);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    table = dialog.columnTable();
    return true;
}

} // namespace zz
