/*
 * Reads one part in steps that end where a handler asks for a stop, first with the quick reader
 * and, from the point where that gives up, with expat. startReading() sets up both, and each
 * readOn() call carries on from the last stop. Both readers draw from the same m_read, so expat
 * goes on with exactly the bytes the quick reader has not fetched. While m_quick is set, a stop is
 * only a flag; once it is null, a stop suspends expat.
 */
#include "import/xlsx/QuickExpatParser.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

constexpr int Chunk = 1 << 20;

} // namespace

QuickExpatParser::QuickExpatParser(QString partName, int maxDepth, const QuickXmlReader::Handlers& handlers)
    : XmlGuard(std::move(partName), maxDepth), m_handlers(handlers)
{
}

void QuickExpatParser::startReading(ChunkReader read)
{
    m_parserOwner = makeParser();
    XML_SetElementHandler(m_parser, m_handlers.start, m_handlers.end);
    XML_SetCharacterDataHandler(m_parser, m_handlers.text);
    m_read = std::move(read);
    m_suspended = m_finalFed = m_finished = false;
    m_quickStop = false;
    m_shortcutCells = 0;
    m_quick.reset();
    if (m_quickAllowed) {
        // The lambda captures this and calls m_read, so this object must stay in place while the
        // quick reader exists.
        m_quick = std::make_unique<QuickXmlReader>(
            [this](char* buffer, std::size_t size) { return m_read(buffer, size); }, m_handlers);
    }
}

bool QuickExpatParser::handOver()
{
    const std::string prefix = m_quick->replayPrefix();
    const std::string_view rest = m_quick->unread();
    const bool done = m_quick->streamDone();
    m_parserOwner = makeParser();
    // The real handlers have already seen these start tags and must not get them twice. The end
    // handler is needed for the prefix "<_/>", the only one that closes an element.
    XML_SetElementHandler(m_parser, &QuickExpatParser::onReplayStart, &QuickExpatParser::onReplayEnd);
    if (!prefix.empty() && XML_Parse(m_parser, prefix.data(), int(prefix.size()), XML_FALSE) != XML_STATUS_OK)
        throwParseError();
    XML_SetElementHandler(m_parser, m_handlers.start, m_handlers.end);
    XML_SetCharacterDataHandler(m_parser, m_handlers.text);
    void* buffer = XML_GetBuffer(m_parser, int(std::max<std::size_t>(rest.size(), 1)));
    if (buffer == nullptr)
        throw XlsxFailure(u"Kein Speicher für den XML-Leser."_s);
    std::memcpy(buffer, rest.data(), rest.size());
    const int size = int(rest.size());
    // This must come before the parse below: stopAtRowEnd() looks at m_quick, and with it still
    // set a row end would not suspend expat.
    m_quick.reset(); // `rest` is gone from here on
    m_finalFed = done;
    return suspendedAfter(XML_ParseBuffer(m_parser, size, done));
}

bool QuickExpatParser::suspendedAfter(XML_Status status)
{
    if (status == XML_STATUS_ERROR)
        throwParseError();
    if (status == XML_STATUS_SUSPENDED) {
        m_suspended = true;
        return true;
    }
    // A stop inside the last bytes returns above without marking the end, so the next readOn()
    // resumes and delivers what is left first.
    if (m_finalFed)
        m_finished = true;
    return false;
}

void XMLCALL QuickExpatParser::onReplayStart(void* data, const XML_Char*, const XML_Char**)
{
    static_cast<XmlGuard*>(data)->enter();
}

void XMLCALL QuickExpatParser::onReplayEnd(void* data, const XML_Char*)
{
    static_cast<XmlGuard*>(data)->leave();
}

bool QuickExpatParser::readOn()
{
    if (m_quick) {
        m_quickStop = false;
        switch (m_quick->run(m_quickStop)) {
        case QuickXmlReader::Step::Stopped:
            // A failing handler raises the same flag as a row end, so the failure has to be ruled
            // out first.
            if (failed())
                throwParseError();
            return true;
        case QuickXmlReader::Step::End:
            m_quick.reset();
            m_finished = true;
            return false;
        case QuickXmlReader::Step::GiveUp:
            if (handOver())
                return true;
            break;
        }
    }
    for (;;) {
        if (m_suspended) {
            m_suspended = false;
            if (suspendedAfter(XML_ResumeParser(m_parser)))
                return true;
            continue;
        }
        if (m_finished)
            return false;
        void* buffer = XML_GetBuffer(m_parser, Chunk);
        if (buffer == nullptr)
            throw XlsxFailure(u"Kein Speicher für den XML-Leser."_s);
        const std::size_t n = m_read(static_cast<char*>(buffer), Chunk);
        // A read of 0 bytes is the end of the stream; expat still needs this empty final call to
        // notice elements left open.
        m_finalFed = n == 0;
        if (suspendedAfter(XML_ParseBuffer(m_parser, int(n), m_finalFed)))
            return true;
    }
}

} // namespace zz
