#pragma once

#include "import/IntelliMap.h"
#include "support/RunReporter.h"

#include <array>
#include <functional>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QWidget;

namespace zz {

// The field-mapping dialog: one row per catalogue field (field 27 at the top) with a choice of
// the workbook's header keys, pre-filled by IntelliMap. Created for one use and destroyed.
// Object names: Panel1, IntelliMap, BitBtnOK, BitbtnCancel, ScrollBox1, Panel_<i>, CB_<i>.
class TFormZurezereMapping : public QDialog {
    Q_OBJECT

public:
    explicit TFormZurezereMapping(QWidget* parent = nullptr);

    // Fills the choices from the header list and guesses them (IntelliMap); the table is the
    // caller's column table (it plays no part once OK is pressed).
    void prepare(const QStringList& headerList, const SpaltenIndexTable& table);

    // The dialog's column table, taken over from the choices by OK.
    const SpaltenIndexTable& columnTable() const { return m_spaltenIndex; }

    // Shows the message box of a missing required field; tests answer it themselves.
    void setMessageHandler(std::function<void(const QString&)> handler);

public Q_SLOTS:
    void IntelliMapClick();
    void BitBtnOKClick();

private:
    void FormCreate();
    void FillFieldChoices();
    void RunIntelliMap();
    void showMessage(const QString& text);

    std::array<QWidget*, 28> m_panels{};
    std::array<QComboBox*, 28> m_comboBoxes{};
    FieldTexts m_captions;
    QStringList m_kopfBezeichnungen;
    SpaltenIndexTable m_spaltenIndex{};
    std::function<void(const QString&)> m_messageHandler;
};

// Shows the dialog modally: true when the user confirmed it with OK, and then `table` holds the
// dialog's column table; otherwise false and `table` is unchanged. `showMessage` answers the
// dialog's message box (default: a QMessageBox over the dialog).
bool ShowFieldMapping(QWidget* parent, const QStringList& headerList, SpaltenIndexTable& table,
                      std::function<void(const QString&)> showMessage = {});

} // namespace zz
