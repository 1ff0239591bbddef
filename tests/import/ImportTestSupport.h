#pragma once

#include "import/CellSource.h"
#include "import/ColumnMapping.h"
#include "support/Error.h"
#include "testsupport/Reporters.h"
#include "testsupport/TestHelpers.h"

#include <functional>
#include <memory>
#include <QStringList>
#include <string>
#include <vector>

namespace zz::test {

// A workbook given as rows of cell texts (row 1 = the heading row); cells outside are empty.
struct FakeWorkbook {
    std::vector<QStringList> rows;
    bool failOpen = false;
    // Cells (0-based column, row) whose reading throws.
    std::vector<std::pair<int, int>> failingCells;

    // What the sources made from it did.
    int opened = 0;
    int closed = 0;
    int created = 0;
    std::vector<bool> createdInternal;
    std::vector<int> wantedColumns;
    int readsAfterHeading = 0;
};

class FakeCellSource : public CellSource {
public:
    explicit FakeCellSource(FakeWorkbook& book) : m_book(book) {}

    void open(const QString& path) override
    {
        if (m_book.failOpen)
            throw Error(QStringLiteral("Die Datei ") + path + QStringLiteral(" ist keine Arbeitsmappe."));
        ++m_book.opened;
    }

    QString readCell(int column, int row) override
    {
        if (row > 0)
            ++m_book.readsAfterHeading;
        for (const auto& cell : m_book.failingCells) {
            if (cell.first == column && cell.second == row)
                throw Error(QStringLiteral("Zelle nicht lesbar"));
        }
        if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= m_book.rows.size())
            return {};
        const QStringList& cells = m_book.rows[static_cast<std::size_t>(row)];
        return column < cells.size() ? cells[column] : QString();
    }

    void setWantedColumns(const std::vector<int>& columns) override { m_book.wantedColumns = columns; }

    void close() override { ++m_book.closed; }

private:
    FakeWorkbook& m_book;
};

inline std::function<std::unique_ptr<CellSource>(bool)> FakeFactory(FakeWorkbook& book)
{
    return [&book](bool internal) -> std::unique_ptr<CellSource> {
        ++book.created;
        book.createdInternal.push_back(internal);
        return std::make_unique<FakeCellSource>(book);
    };
}

// The sheetData of a worksheet holding these rows of text cells (row 1 first) as inline strings,
// empty cells left out; for WorkbookBuilder::sheetData.
inline std::string InlineSheetRows(const QList<QStringList>& rows)
{
    std::string xml;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        xml += "<row r=\"" + number + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            xml += "<c r=\"" + ColumnLetters(int(c + 1)).toStdString() + number +
                   "\" t=\"inlineStr\"><is><t>" + rows[r][c].toHtmlEscaped().toStdString() + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml;
}

} // namespace zz::test
