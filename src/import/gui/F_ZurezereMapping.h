#pragma once

#include "import/FieldMapping.h"
#include "import/IntelliMap.h"

#include <array>
#include <functional>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QSpinBox;
class QWidget;

namespace zz {

// The field-mapping dialog: one row per catalogue field (field 27 at the top), labelled with the
// field's name, with a pick list of the heading row's columns ("C  Rate (USD)": letter and
// heading as the workbook writes it). Every field that heading matching found starts on its
// column, the others on their IntelliMap guess; picking an item chooses its header key, typing
// chooses what is typed. Above the rows the heading row ("Kopfdaten in Excel-Zeile") can be
// changed, and a line says when the row holds no headings; "Öffne Map" and "Speichere Map" read
// and write the choices as a mapping file. The mouse wheel scrolls the rows and changes a pick
// list only once it has the focus. The dialog fits the screen. Created for one use.
// Object names: Panel1, IntelliMap, OpenMap, SaveMap, BitBtnOK, BitbtnCancel, ScrollBox1,
// PanelKopfdaten, KopfdatenZeile, KeineKopfdaten, Panel_<i>, Label_<i>, CB_<i>.
class TFormZurezereMapping : public QDialog {
    Q_OBJECT

public:
    explicit TFormZurezereMapping(QWidget* parent = nullptr);

    // Fills the pick lists from the request's headings and sets the choices: the request's table
    // (the columns heading matching found) where it names a column with a heading, IntelliMap's
    // guesses for the rest. Once OK is pressed only the choices count.
    void prepare(const FieldMappingRequest& request);

    // The dialog's column table, taken over from the choices by OK, and the heading row.
    const SpaltenIndexTable& columnTable() const { return m_spaltenIndex; }
    int headingRow() const { return m_headingRow; }

    // Shows the dialog's message boxes; tests answer them themselves.
    void setMessageHandler(std::function<void(const QString&)> handler);

public Q_SLOTS:
    // Sets the choices again as prepare() did, for the heading row shown.
    void IntelliMapClick();
    void BitBtnOKClick();
    void OpenMapClick();
    void SaveMapClick();
    // Fills the pick lists from another heading row and sets the choices again.
    void KopfdatenZeileChange(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    QWidget* buildHeadingRowPanel();
    void FillFieldChoices();
    // The choices of prepare(): found columns kept, IntelliMap for the rest.
    void RunIntelliMap();
    // Selects the item of the column, or clears the choice for 0.
    void choose(int field, int column);
    // The choice of every field (the picked item's key, or the typed text) and the column of
    // the picked item (0 where the text was typed).
    void currentChoices(FieldTexts& choices, SpaltenIndexTable& picked) const;
    void showMessage(const QString& text);

    std::array<QWidget*, 28> m_panels{};
    std::array<QComboBox*, 28> m_comboBoxes{};
    std::array<QLabel*, 28> m_labels{};
    QSpinBox* m_kopfdatenZeile = nullptr;
    QLabel* m_noHeadings = nullptr;
    FieldTexts m_captions;
    FieldTexts m_expected;
    HeadingRow m_headings; // m_headings.keys is FKopfBezeichnungen
    int m_headingRow = 1;
    int m_foundRow = 1;          // the row heading matching looked at
    SpaltenIndexTable m_found{}; // what it found there
    std::function<HeadingRow(int row)> m_readHeadingRow;
    QString m_workbookPath;
    QString m_mapFile;
    SpaltenIndexTable m_spaltenIndex{};
    std::function<void(const QString&)> m_messageHandler;
};

// The text of a pick-list item: the column letters, two blanks and the heading on one line.
QString PickListText(int column, const QString& heading);

// Shows the dialog modally: true when the user confirmed it with OK, and then the request's
// `table` and `headingRow` hold the dialog's; otherwise false and the request is unchanged.
// `showMessage` answers the dialog's message boxes (default: a QMessageBox over the dialog).
bool ShowFieldMapping(QWidget* parent, FieldMappingRequest& request,
                      std::function<void(const QString&)> showMessage = {});

} // namespace zz
