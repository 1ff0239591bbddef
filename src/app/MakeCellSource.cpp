/*
 * Picks the reader for an input file from its path and the reader mode. MakeCellSourceFor decides
 * at once; the other two factories return a wrapper that decides in open() and forwards reads to
 * the chosen source until close() drops it. The busy handler must be set before open() to reach
 * the source, the wanted columns after it.
 */
#include "app/MakeCellSource.h"

#include "import/csv/CsvCellSource.h"
#include "import/ods/OdsCellSource.h"
#include "import/xls/XlsCellSource.h"
#include "import/xlsx/AutomationCellSource.h"
#include "import/xlsx/XlsxCellSource.h"

namespace zz {

namespace {

// Delimited text is always read by our own reader, whatever the reader mode; the choice waits
// for the path, which open() brings.
class CellSourceBySuffix : public CellSource {
public:
    CellSourceBySuffix(bool internal, CellSourcePreparer prepare)
        : m_internal(internal), m_prepare(std::move(prepare))
    {
    }

    void open(const QString& path) override
    {
        // A wrapper can be opened again for another file; the earlier source is closed and
        // released before the next one is chosen.
        close();
        m_source = MakeCellSourceFor(path, m_internal);
        // Handler and preparer come before the source's own open(), so that both have taken effect
        // when it starts on the file.
        m_source->setBusyHandler(m_busy);
        if (m_prepare)
            m_prepare(*m_source);
        m_source->open(path);
    }
    QString readCell(int column, int row) override
    {
        // Before open() and after close() there is no source, and every cell reads as empty.
        return m_source ? m_source->readCell(column, row) : QString();
    }
    QStringView readCellView(int column, int row) override
    {
        return m_source ? m_source->readCellView(column, row) : QStringView();
    }
    void setWantedColumns(const std::vector<int>& columns) override
    {
        if (m_source)
            m_source->setWantedColumns(columns);
    }
    void setBusyHandler(std::function<void()> handler) override { m_busy = std::move(handler); }
    void close() override
    {
        if (m_source)
            m_source->close();
        m_source.reset();
    }

private:
    bool m_internal;
    CellSourcePreparer m_prepare;
    std::function<void()> m_busy;
    std::unique_ptr<CellSource> m_source;
};

} // namespace

std::unique_ptr<CellSource> MakeCellSourceFor(const QString& path, bool internal)
{
    // The first match wins. Text is tested without regard to the mode, so it gets the same reader
    // in both.
    if (CsvCellSource::HandlesPath(path))
        return std::make_unique<CsvCellSource>();
    if (internal && OdsCellSource::HandlesPath(path))
        return std::make_unique<OdsCellSource>();
    if (internal && XlsCellSource::HandlesPath(path) && XlsCellSource::Takes(path))
        return std::make_unique<XlsCellSource>();
    if (internal)
        return std::make_unique<XlsxCellSource>();
    return std::make_unique<AutomationCellSource>();
}

std::unique_ptr<CellSource> MakePreparedCellSource(bool internal, CellSourcePreparer prepare)
{
    return std::make_unique<CellSourceBySuffix>(internal, std::move(prepare));
}

std::unique_ptr<CellSource> MakeCellSource(bool internal)
{
    return MakePreparedCellSource(internal, {});
}

} // namespace zz
