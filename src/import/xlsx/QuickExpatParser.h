#pragma once

#include "import/xlsx/QuickXmlReader.h"
#include "import/xlsx/XlsxXml.h"

#include <cstddef>
#include <memory>
#include <QString>

namespace zz {

// How the worksheet parser and the .ods content parser read their part, row by row. The quick
// reader reads it with the parser's handlers until it meets something it does not take; there a
// fresh expat parser is brought to the same place with the bare tags of the elements still open
// (its handlers only count the depth) and reads the rest with the same handlers. A handler calls
// stopAtRowEnd() where a row ends, and readOn() returns there. Line numbers in expat's messages
// after a hand-over count from the hand-over.
class QuickExpatParser : public XmlGuard {
public:
    // Whether the next start reads with the quick reader, which hands over to expat at the first
    // thing it does not take (on by default; tests compare both ways).
    void setQuick(bool quick) { m_quickAllowed = quick; }
    // The cells the quick reader's shortcut took since the start (tests).
    std::size_t shortcutCells() const { return m_shortcutCells; }

protected:
    // `handlers` are the parser's, with the parser as their data.
    QuickExpatParser(QString partName, int maxDepth, const QuickXmlReader::Handlers& handlers);

    // (Re)starts at the beginning of the part that `read` gives.
    void startReading(ChunkReader read);
    // Reads on: true where a handler stopped at the end of a row, false at the end of the part.
    // Throws XlsxFailure.
    bool readOn();
    // For the handlers: a row ended, reading stops here.
    void stopAtRowEnd()
    {
        if (m_quick)
            m_quickStop = true;
        else
            XML_StopParser(m_parser, XML_TRUE);
    }

    std::unique_ptr<QuickXmlReader> m_quick; // reads until it gives up, then expat reads on
    bool m_quickStop = false;                // a row ended (or a handler failed) while the quick reader reads
    std::size_t m_shortcutCells = 0;

private:
    // Returns true when a row ended in what was handed over.
    bool handOver();
    // After a call into expat: throws its error; true when it stopped at the end of a row, and
    // marks the part finished once the last bytes were fed.
    bool suspendedAfter(XML_Status status);
    static void XMLCALL onReplayStart(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onReplayEnd(void* data, const XML_Char* name);

    QuickXmlReader::Handlers m_handlers;
    XmlParserPtr m_parserOwner;
    ChunkReader m_read;
    bool m_quickAllowed = true;
    bool m_suspended = false;
    bool m_finalFed = false;
    bool m_finished = false;
};

} // namespace zz
