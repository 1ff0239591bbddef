/*
 * Builds and runs the dialog in which the user assigns workbook columns to catalogue fields.
 * ShowFieldMapping creates the dialog, hands the request to prepare and copies the result back
 * only after an accepted run. FillFieldChoices loads the pick lists from m_headings and
 * RunIntelliMap then sets a choice in each of them; prepare and KopfdatenZeileChange both need
 * that order, because choices are selected by item position. Item j of a list stands for column j
 * + 1. Saving and OK both read the lists through currentChoices, but only OK hands over
 * m_spaltenIndex, the table the caller gets.
 */
#include "import/gui/F_ZurezereMapping.h"

#include "import/ColumnMapping.h"
#include "import/FieldCatalogue.h"
#include "import/gui/MappingFileChooser.h"
#include "import/MappingFile.h"
#include "support/Error.h"
#include "support/gui/ScreenFit.h"
#include "support/gui/WheelGuard.h"
#include "support/Log.h"

#include <algorithm>
#include <exception>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The least width of the caption column in pixels; FormCreate widens it when a caption needs more.
constexpr int CaptionWidth = 172;

// HeaderKey wants a sink for its lines; OpenMapClick has no use for them and passes this one.
class DiscardingSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

} // namespace

// Control characters such as line breaks and tabs become blanks, one for one, so a heading broken
// over two lines stays on one: column 3 with "Rate", a line feed and "(USD)" gives "C  Rate
// (USD)". An empty heading leaves the letters alone, without the two blanks.
QString PickListText(int column, const QString& heading)
{
    QString text = heading;
    for (QChar& ch : text) {
        if (ch.unicode() < 32)
            ch = u' ';
    }
    return text.isEmpty() ? ColumnLetters(column) : ColumnLetters(column) + u"  "_s + text;
}

TFormZurezereMapping::TFormZurezereMapping(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Projekt Feldmapping Verir2ERUDUDOV"_s);
    // Set before FormCreate, which measures the captions in the font the labels inherit from the
    // dialog.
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
    std::array<QLabel*, 28> captions{};
    // i is the field number and also the index into the member arrays. Slot 0 stays unused, so 28
    // slots serve field numbers up to 27.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        auto* panel = new QWidget(rows);
        panel->setObjectName(u"Panel_"_s + QString::number(i));
        panel->setFixedHeight(38);
        // The filter sits on the row and not on the combo box: Qt passes a key press on to the
        // parent widget only when the child has ignored it, so the combo box handles Enter first
        // and eventFilter stops it here, before it reaches the dialog.
        panel->installEventFilter(this);
        m_captions[i] = FieldRowCaption(i);
        captions[i] = new QLabel(panel);
        captions[i]->setObjectName(u"Label_"_s + QString::number(i));
        auto* combo = new QComboBox(panel);
        combo->setObjectName(u"CB_"_s + QString::number(i));
        combo->setEditable(true);
        // Typed text must not become an item: the lists hold exactly one item per column, and an
        // extra one would have no column behind it.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr); // what the user types stays as typed
        WheelGuard::guard(combo);
        captions[i]->setBuddy(combo);
        rowLayout->insertWidget(0, panel);
        m_panels[i] = panel;
        m_comboBoxes[i] = combo;
    }
    // The caption column is wide enough for every catalogue name in the labels' font.
    const QFontMetrics metrics = captions[1]->fontMetrics();
    int captionWidth = CaptionWidth;
    // Captions are measured in one pass and placed in a second, because the longest one decides
    // where all combo boxes start. A widest text of 200 pixels gives a caption width of 204, combo
    // boxes at x = 212 and rows at least 212 + 305 + 4 = 521 wide.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        captionWidth = std::max(captionWidth, metrics.horizontalAdvance(m_captions[i]) + 4);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        captions[i]->setGeometry(4, 8, captionWidth, 24);
        captions[i]->setText(m_captions[i]);
        m_labels[i] = captions[i];
        m_comboBoxes[i]->setGeometry(captionWidth + 8, 8, 305, 24);
        m_panels[i]->setMinimumWidth(captionWidth + 8 + 305 + 4);
    }
    // Takes up the spare height below the last row, so that a tall window does not spread the rows
    // apart.
    rowLayout->addStretch();
    scrollBox->setWidget(rows);

    layout->addWidget(buildHeadingRowPanel());
    auto* scrollMargins = new QHBoxLayout;
    scrollMargins->setContentsMargins(10, 0, 10, 0);
    scrollMargins->addWidget(scrollBox);
    layout->addLayout(scrollMargins, 1);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(u"Panel1"_s);
    buttonPanel->setFixedHeight(70);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(10, 10, 10, 10);
    const auto button = [buttonPanel](const QString& name, const QString& caption, int width) {
        auto* b = new QPushButton(caption, buttonPanel);
        b->setObjectName(name);
        b->setMinimumSize(width, 50);
        // Push buttons in a dialog are auto-default unless told otherwise and would take over
        // Enter when focused. Without that, OK remains the default button.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* intelliMap = button(u"IntelliMap"_s, u"Intelli Map"_s, 95);
    intelliMap->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    QPushButton* openMap = button(u"OpenMap"_s, u"Öffne Map"_s, 95);
    QPushButton* saveMap = button(u"SaveMap"_s, u"Speichere Map"_s, 95);
    QPushButton* ok = button(u"BitBtnOK"_s, u"OK"_s, 126);
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ok->setDefault(true);
    // kept as designed: original text
    QPushButton* cancel = button(u"BitbtnCancel"_s, u"Abbruch"_s, 126);
    cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    buttons->addWidget(intelliMap);
    buttons->addWidget(openMap);
    buttons->addWidget(saveMap);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(buttonPanel);

    connect(intelliMap, &QPushButton::clicked, this, &TFormZurezereMapping::IntelliMapClick);
    connect(openMap, &QPushButton::clicked, this, &TFormZurezereMapping::OpenMapClick);
    connect(saveMap, &QPushButton::clicked, this, &TFormZurezereMapping::SaveMapClick);
    connect(ok, &QPushButton::clicked, this, &TFormZurezereMapping::BitBtnOKClick);
    // Cancel runs no code of this class; exec returns Rejected and ShowFieldMapping leaves the
    // request as it was.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Makes the row number field and the hidden notice below it. Both get their contents later: the
// number from prepare, the notice from FillFieldChoices.
QWidget* TFormZurezereMapping::buildHeadingRowPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"PanelKopfdaten"_s);
    panel->installEventFilter(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 10, 6);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(u"Kopfdaten in Excel-Zeile"_s, panel);
    m_kopfdatenZeile = new QSpinBox(panel);
    m_kopfdatenZeile->setObjectName(u"KopfdatenZeile"_s);
    m_kopfdatenZeile->setRange(1, MaxKopfdatenZeile);
    // Every number typed reads its row at once: the lists show what the row holds.
    m_kopfdatenZeile->setKeyboardTracking(true);
    // Stays disabled until prepare has been given a function that can read another row.
    m_kopfdatenZeile->setEnabled(false);
    WheelGuard::guard(m_kopfdatenZeile);
    label->setBuddy(m_kopfdatenZeile);
    row->addWidget(label);
    row->addWidget(m_kopfdatenZeile);
    row->addStretch();
    column->addLayout(row);
    m_noHeadings = new QLabel(panel);
    m_noHeadings->setObjectName(u"KeineKopfdaten"_s);
    m_noHeadings->setWordWrap(true);
    m_noHeadings->hide();
    column->addWidget(m_noHeadings);
    // Connected last, because setRange moves the value from 0 to 1 and setting up the field should
    // not count as a change of row.
    connect(m_kopfdatenZeile, &QSpinBox::valueChanged, this, &TFormZurezereMapping::KopfdatenZeileChange);
    return panel;
}

bool TFormZurezereMapping::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in a pick list or in the row number, once the field has taken it, goes no further:
    // it must not accept the dialog half-way through the choices.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormZurezereMapping::prepare(const FieldMappingRequest& request)
{
    m_headings = request.headings;
    m_headingRow = request.headingRow;
    // m_headingRow follows the number field, while m_foundRow stays as it is: it tells
    // RunIntelliMap for which row the columns in m_found are valid.
    m_foundRow = request.headingRow;
    m_found = request.table;
    m_expected = request.expected;
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        // A heading that a mapping file expects for the field shows where the field is named.
        const bool other = m_expected[i].compare(ArtikelFeldName(i), Qt::CaseInsensitive) != 0;
        m_labels[i]->setToolTip(other ? u"Erwartete Spaltenüberschrift: "_s + m_expected[i] : QString());
    }
    m_readHeadingRow = request.readHeadingRow;
    m_workbookPath = request.workbookPath;
    m_mapFile = request.mapFile;
    m_spaltenIndex = request.table;
    {
        // Showing the row must not run KopfdatenZeileChange: the request already brings the
        // headings of this row.
        const QSignalBlocker blocker(m_kopfdatenZeile);
        m_kopfdatenZeile->setValue(m_headingRow);
    }
    m_kopfdatenZeile->setEnabled(bool(m_readHeadingRow));
    // The items must be there before RunIntelliMap, since choose can only select a column that has
    // an item.
    FillFieldChoices();
    RunIntelliMap();
}

void TFormZurezereMapping::setMessageHandler(std::function<void(const QString&)> handler)
{
    m_messageHandler = std::move(handler);
}

// Reloads every pick list from m_headings. The old choices are lost with the old items, so callers
// run RunIntelliMap afterwards.
void TFormZurezereMapping::FillFieldChoices()
{
    QStringList items;
    // The keys decide how many items there are, and a key that is empty still gets one, which
    // keeps item position and column in step. Where there are fewer texts than keys, the key
    // itself is shown.
    for (qsizetype j = 0; j < m_headings.keys.size(); ++j)
        items.append(
            PickListText(int(j + 1), j < m_headings.texts.size() ? m_headings.texts[j] : m_headings.keys[j]));
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        QComboBox* combo = m_comboBoxes[i];
        combo->clear();
        combo->addItems(items);
        combo->setToolTip(ArtikelFeldSynonyme(i));
    }
    const bool none = m_headings.keys.isEmpty();
    if (none) {
        QString text = u"In Zeile %1 stehen keine Spaltenüberschriften."_s.arg(m_headingRow);
        // The advice to enter another row appears only where the number field can be used.
        if (m_readHeadingRow)
            text += u" Geben Sie oben die Zeile an, in der die Überschriften stehen."_s;
        m_noHeadings->setText(text);
    }
    m_noHeadings->setVisible(none);
}

void TFormZurezereMapping::choose(int field, int column)
{
    QComboBox* combo = m_comboBoxes[field];
    // The field is emptied first, so a column without an item leaves it blank and does not keep
    // the previous choice. With five items, column 3 selects index 2, while 0 and 6 both end
    // blank.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    if (column >= 1 && column <= combo->count())
        combo->setCurrentIndex(column - 1);
}

void TFormZurezereMapping::RunIntelliMap()
{
    // The columns heading matching found in the row the dialog was opened on were handed in; in
    // another row they are matched here the same way.
    const SpaltenIndexTable found =
        m_headingRow == m_foundRow ? m_found : MatchExpectedHeadings(m_headings.keys, m_expected);
    const SpaltenIndexTable columns = StartingColumns(m_headings.keys, found, m_expected);
    // Each field is set, also those without a column, so whatever the user had picked or typed
    // before is replaced.
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i)
        choose(i, columns[i]);
}

void TFormZurezereMapping::currentChoices(FieldTexts& choices, SpaltenIndexTable& picked) const
{
    // Fields with typed text are not written to below and rely on this 0.
    picked.fill(0);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        const QComboBox* combo = m_comboBoxes[i];
        const QString text = combo->currentText();
        int index = combo->currentIndex();
        // In an editable combo box the current index can outlast a change of the text, so it
        // counts only while its item still reads the same. If "C  Rate" was picked and cut down to
        // "Rate", no item matches and "Rate" is taken as typed text. Typing "C  Rate" in full
        // finds the item again and counts as picking column 3.
        if (index < 0 || combo->itemText(index) != text)
            index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index < m_headings.keys.size()) {
            choices[i] = m_headings.keys[index];
            // A column whose heading key is empty cannot serve as a picked column and is reported
            // as 0.
            picked[i] = choices[i].isEmpty() ? 0 : index + 1;
        } else {
            choices[i] = text;
        }
    }
}

void TFormZurezereMapping::IntelliMapClick()
{
    RunIntelliMap();
}

void TFormZurezereMapping::KopfdatenZeileChange(int row)
{
    // Without a reader there is nothing to fetch, and the row already shown is not read again.
    // Typing 12 arrives here as 1 and then as 12, and each of them is read.
    if (row == m_headingRow || !m_readHeadingRow)
        return;
    HeadingRow headings;
    try {
        headings = m_readHeadingRow(row);
    } catch (const Error& error) {
        // After the message the method carries on with empty headings: the failed row becomes the
        // current one, the lists are emptied and the notice about missing headings appears.
        showMessage(error.message());
    } catch (const std::exception& error) {
        showMessage(QString::fromLocal8Bit(error.what()));
    }
    // Set before the two calls below: the notice names this row, and RunIntelliMap compares it
    // with m_foundRow.
    m_headingRow = row;
    m_headings = std::move(headings);
    FillFieldChoices();
    RunIntelliMap();
}

void TFormZurezereMapping::OpenMapClick()
{
    // The name offered is the workbook's with ".txt" added to its full name, so "prices.xlsx"
    // offers "prices.xlsx.txt". SaveMapClick offers the same one.
    const QString path =
        MappingFileChooser::openFile(this, MappingFileChooser::OpenTitle,
                                     m_workbookPath.isEmpty() ? QString() : m_workbookPath + u".txt"_s);
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile()) {
        showMessage(u"Die Mapping-Datei %1 gibt es nicht."_s.arg(QDir::toNativeSeparators(path)));
        return;
    }
    WriteLog(u"Lese Mappingfile"_s + path, 1);
    const MappingFileChoices file = ReadMappingFileChoices(path);
    if (!file.error.isEmpty()) {
        // An unreadable file changes no choice: the user is told why instead.
        showMessage(file.error);
        return;
    }
    // setValue runs KopfdatenZeileChange before it returns, so the loop below already matches
    // against the headings of the file's row. The choices RunIntelliMap makes on the way are all
    // overwritten by that loop.
    if (file.headingRow != m_headingRow && m_readHeadingRow)
        m_kopfdatenZeile->setValue(file.headingRow);
    for (int i = 1; i <= ArtikelFeldAnzahl; ++i) {
        DiscardingSink discard;
        // The expected heading is turned into a key first, because m_headings.keys holds keys and
        // not the headings as written. A result beyond the last heading counts as no match and
        // clears the field.
        const int column = MatchedColumn(m_headings.keys, HeaderKey(file.expected[i], discard));
        choose(i, column <= m_headings.keys.size() ? column : 0);
    }
}

void TFormZurezereMapping::SaveMapClick()
{
    const QString path =
        MappingFileChooser::saveFile(this, m_workbookPath.isEmpty() ? QString() : m_workbookPath + u".txt"_s);
    if (path.isEmpty())
        return;
    FieldTexts choices;
    SpaltenIndexTable picked;
    // Saves what the fields hold at this moment. m_spaltenIndex is left alone, so saving a file
    // and then cancelling changes nothing for the caller.
    currentChoices(choices, picked);
    try {
        SaveMappingFile(path, m_headings, m_headingRow, ChoiceColumns(choices, m_headings.keys, picked),
                        m_mapFile);
    } catch (const Error& error) {
        WriteLog(error.message(), 1);
        showMessage(error.message());
        // The dialog stays open with its choices, and the user can try another name.
        return;
    }
    WriteLog(u"Mappingfile gespeichert: "_s + path, 1);
    showMessage(u"Die Mapping-Datei wurde gespeichert: "_s + QDir::toNativeSeparators(path));
}

// Missing required headings are reported and logged, but they do not hold the dialog back: it is
// accepted either way, and the caller gets the table as it is.
void TFormZurezereMapping::BitBtnOKClick()
{
    FieldTexts choices;
    SpaltenIndexTable picked;
    currentChoices(choices, picked);
    const QString missing = TakeOverMapping(choices, m_headings.keys, m_captions, m_spaltenIndex, picked);
    if (!missing.isEmpty()) {
        const QString text = u"Tabelle enthält fehlende notwendige Kopfdaten! "_s + missing;
        showMessage(text);
        WriteLog(text, 1);
    }
    accept();
}

void TFormZurezereMapping::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. The size the user has given the dialog by then is kept.
    if (!event->spontaneous())
        ScreenFit::fit(this);
    QDialog::showEvent(event);
}

void TFormZurezereMapping::showMessage(const QString& text)
{
    if (m_messageHandler)
        m_messageHandler(text);
    else
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

bool ShowFieldMapping(QWidget* parent, FieldMappingRequest& request,
                      std::function<void(const QString&)> showMessage)
{
    TFormZurezereMapping dialog(parent);
    if (showMessage)
        dialog.setMessageHandler(std::move(showMessage));
    dialog.prepare(request);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Table and row belong together: the column numbers were chosen among the headings of this
    // row.
    request.table = dialog.columnTable();
    request.headingRow = dialog.headingRow();
    return true;
}

} // namespace zz
