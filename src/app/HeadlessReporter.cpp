#include "app/HeadlessReporter.h"

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The message as it goes to the terminal, without its final line end.
QString TerminalText(const QString& workbook, const QString& text)
{
    QString result = workbook.isEmpty() ? text : workbook + u": "_s + text;
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    return result;
}

} // namespace

void WriteTerminalMessage(std::FILE* out, const QString& workbook, const QString& text)
{
    const QByteArray bytes = TerminalText(workbook, text).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

void HeadlessReporter::showMessage(const QString& text)
{
    WriteTerminalMessage(m_out, m_workbook, text);
}

bool HeadlessReporter::askFieldMapping(FieldMappingRequest&)
{
    showMessage(u"Feldzuordnung ohne Bildschirm nicht möglich: abgebrochen"_s);
    return false;
}

} // namespace zz
