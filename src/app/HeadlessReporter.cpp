/*
 * Turns a run's messages into terminal text so that it can go on without a window, and answers the
 * field-mapping question with a refusal.
 */
#include "app/HeadlessReporter.h"

#include "support/Platform.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The message as it goes to the terminal, without its final line end.
QString TerminalText(const QString& workbook, const QString& text)
{
    QString result = workbook.isEmpty() ? text : QDir::toNativeSeparators(workbook) + u": "_s + text;
    // The pairs go first: replacing single CRs before them would turn each CR LF into two line
    // breaks.
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    return result;
}

} // namespace

void WriteTerminalMessage(std::FILE* out, const QString& workbook, const QString& text)
{
    platform::WriteText(out, TerminalText(workbook, text) + u'\n');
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
