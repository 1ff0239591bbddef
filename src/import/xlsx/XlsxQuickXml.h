#pragma once

#include "import/xlsx/XlsxXml.h"

#include <string>
#include <string_view>
#include <vector>

namespace zz {

// A fast reader for the plain XML that spreadsheet programs write: elements, attributes, text,
// the five predefined entities, character references and an XML declaration naming UTF-8. It
// checks what it reads as strictly as expat does (names, nesting, attribute syntax and
// uniqueness, UTF-8, characters XML allows, "]]>" in text) and normalises line ends and
// attribute whitespace as expat does, so the handlers see the same calls. At the first thing
// outside that shape (a comment, a processing instruction, CDATA, a document type, a name that
// is not ASCII, a token larger than it keeps in memory, any error) it gives up before passing
// on any of that token; expat then takes over where it stopped (see replayPrefix()) and either
// reads the rest or reports the error.
class QuickXmlReader {
public:
    struct Handlers {
        void* data = nullptr;
        XML_StartElementHandler start = nullptr;
        XML_EndElementHandler end = nullptr;
        XML_CharacterDataHandler text = nullptr;
    };
    enum class Step {
        Stopped, // `stop` became true in a handler
        End,     // the document is complete and well-formed
        GiveUp,  // expat must read on (nothing of the current token was passed on)
    };

    QuickXmlReader(ChunkReader read, Handlers handlers);

    // Reads tokens and calls the handlers until a handler sets `stop`, the document ends, or
    // the reader gives up. A handler may also throw; the reader is then of no further use.
    Step run(const bool& stop);

    // After GiveUp: the bare tags that bring a fresh expat parser to where this reader stopped
    // (the elements still open, or an empty root element once the root has ended), to be fed
    // first with handlers that only count depth; then unread() and the rest of the stream.
    std::string replayPrefix() const;
    std::string_view unread() const;
    // The stream has given its last byte (what is left is in unread()).
    bool streamDone() const { return m_eof; }

    // The largest token kept in memory; a longer one makes the reader give up.
    static constexpr std::size_t MaxToken = std::size_t(16) << 20;

private:
    enum class Token { Done, More, GiveUp };

    bool fill();
    Token text();
    Token endTag();
    Token startTag();
    // One attribute of a start tag at `p` (name, '=', quoted value), kept in m_tag; moves `p`
    // past it.
    Token attribute(const char*& p, const char* end);
    // The start tag read so far has an attribute of this name.
    bool hasAttribute(std::string_view name) const;
    // Passes the start tag read into m_tag on (and its end, for an empty element); `after` is
    // where the next token starts.
    void emitStartTag(const char* after, std::size_t nameLength, bool empty);
    Token declaration();
    // Appends the bytes and a NUL to the tag (a name or a value as the handlers take it).
    void appendToTag(const char* data, std::size_t size);
    bool decode(const char* p, const char* e, bool attribute);

    ChunkReader m_read;
    Handlers m_handlers;
    std::string m_buffer;
    std::size_t m_pos = 0; // the start of the next token
    std::size_t m_end = 0; // the end of the bytes read
    bool m_eof = false;
    bool m_rootStarted = false;
    bool m_rootEnded = false;
    std::vector<std::string> m_open; // names of the open elements
    std::string m_decoded;           // decoded text or attribute value
    std::vector<char> m_tag;         // name and attributes, each NUL-terminated
    std::size_t m_tagUsed = 0;       // the bytes of m_tag in use
    std::string m_endName;           // the name of the element just ended
    std::vector<std::size_t> m_offsets;
    std::vector<const char*> m_attributes;
};

} // namespace zz
