#pragma once

#include "import/CellSource.h"
#include "import/csv/CsvDialect.h"
#include "import/csv/CsvTextFile.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <QString>
#include <QStringList>

namespace zz {

struct CsvLimits {
    // The longest record (bytes of UTF-8 or Windows-1252); a longer one ends the reading.
    std::size_t maxRecordBytes = std::size_t(16) << 20;
    // Bytes read from the file at a time (at least 8).
    std::size_t chunkBytes = std::size_t(1) << 20;
    // Fields kept per record, as the columns of a worksheet; later fields are dropped.
    std::size_t maxColumns = 16384;
};

// Our own streaming reader of delimited text (.csv, .tsv, .txt): separator, quoting, line ends
// and encoding are found from the data (CsvDialect, CsvTextFile). Every field is a text cell
// exactly as written, row by row from the first record (a "sep=" line is no record); a short
// record has empty cells after its last field. A thread reads and decodes the records a few
// batches ahead; an earlier row is found by reading the file again from its start.
// Failures of open() throw zz::Error naming the file and the cause, as do a binary file and a
// first record that cannot be read; a quote never closed, binary data or a record over
// maxRecordBytes found later throw WorkbookDamaged naming the file and the line (and keep
// throwing it until the source is closed).
class CsvCellSource : public CellSource {
public:
    explicit CsvCellSource(const CsvLimits& limits = CsvLimits());
    ~CsvCellSource() override;

    // The suffixes of the files that this source reads, as "*.csv".
    static QStringList Patterns();
    // True when `path` ends in one of them (in any case).
    static bool HandlesPath(const QString& path);

    void open(const QString& path) override;
    QString readCell(int column, int row) override;
    QStringView readCellView(int column, int row) override;
    void close() override;
    void setBusyHandler(std::function<void()> handler) override { m_busy = std::move(handler); }

    // Every non-empty cell in file order (0-based column and row). Throws like readCell().
    void forEachCell(const std::function<void(int column, int row, const QString& text)>& visit);

    CsvDialect dialect() const;
    CsvEncoding encoding() const;

private:
    struct State;
    void restart();
    void ensureRow(int row);
    [[noreturn]] void damaged(const QString& cause, qint64 line);
    QStringView cellView(int column, int row);

    CsvLimits m_limits;
    std::function<void()> m_busy;
    std::unique_ptr<State> m;
};

} // namespace zz
