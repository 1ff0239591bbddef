#include "import/xls/XlsCellSource.h"

#include "import/xls/CompoundFile.h"
#include "import/xls/XlsWorkbook.h"

#include <new>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

QByteArray ReadWhole(const QString& path, const XlsLimits& limits)
{
    QFile file(path);
    if (!file.exists())
        throw XlsFailure(u"Die Datei ist nicht vorhanden."_s);
    if (!file.open(QIODevice::ReadOnly))
        throw XlsFailure(u"Die Datei kann nicht geöffnet werden (%1)."_s.arg(file.errorString()));
    if (std::uint64_t(file.size()) > limits.maxFileBytes)
        throw XlsFailure(u"Die Datei ist größer als %1 MiB."_s.arg(limits.maxFileBytes >> 20));
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        throw XlsFailure(u"Die Datei ist leer."_s);
    return data;
}

QByteArray WorkbookStream(const QByteArray& data)
{
    if (!CompoundFile::HasSignature(data))
        throw XlsUnsupported(u"Die Datei ist keine Arbeitsmappe im Excel-Format (kein Verbunddokument)."_s);
    const CompoundFile container(data);
    if (auto stream = container.stream(u"Workbook"))
        return std::move(*stream);
    if (auto stream = container.stream(u"Book"))
        return std::move(*stream);
    if (container.stream(u"EncryptedPackage"))
        throw XlsFailure(u"Die Arbeitsmappe ist mit einem Kennwort geschützt (verschlüsselt)."_s);
    throw XlsFailure(
        u"Das Verbunddokument enthält keine Arbeitsmappe (kein Datenstrom Workbook oder Book)."_s);
}

} // namespace

XlsCellSource::XlsCellSource(const XlsLimits& limits) : m_limits(limits) {}

XlsCellSource::~XlsCellSource() = default;

bool XlsCellSource::HandlesPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(u"xls"_s, Qt::CaseInsensitive) == 0;
}

bool XlsCellSource::Takes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(8);
    return head.isEmpty() || CompoundFile::HasSignature(head);
}

void XlsCellSource::open(const QString& path)
{
    close();
    const QString shown = QDir::toNativeSeparators(path);
    try {
        const QByteArray stream = WorkbookStream(ReadWhole(path, m_limits));
        m_workbook = std::make_unique<XlsWorkbook>(stream, m_limits, m_busy);
    } catch (const XlsUnsupported& e) {
        close();
        throw XlsUnsupported(u"Die Arbeitsmappe %1 kann nicht gelesen werden: %2"_s.arg(shown, e.message()));
    } catch (const Error& e) {
        close();
        throw Error(u"Die Arbeitsmappe %1 kann nicht gelesen werden: %2"_s.arg(shown, e.message()));
    } catch (const std::bad_alloc&) {
        close();
        throw Error(
            u"Die Arbeitsmappe %1 kann nicht gelesen werden: Der Speicher reicht nicht aus."_s.arg(shown));
    }
}

QString XlsCellSource::readCell(int column, int row)
{
    return readCellView(column, row).toString();
}

QStringView XlsCellSource::readCellView(int column, int row)
{
    if (!m_workbook)
        return {};
    return m_workbook->cell(column, row);
}

void XlsCellSource::close()
{
    m_workbook.reset();
}

void XlsCellSource::forEachCell(
    const std::function<void(int column, int row, const QString& text)>& visit) const
{
    if (!m_workbook)
        return;
    for (int row = 0; row < m_workbook->rowCount(); ++row) {
        for (const XlsCell& cell : m_workbook->row(row))
            visit(cell.column, row, m_workbook->text(cell).toString());
    }
}

QString XlsCellSource::sheetName() const
{
    return m_workbook ? m_workbook->sheetName() : QString();
}

} // namespace zz
