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
        // Tried at every start tag inside the root element: a reader of whole elements of one
        // common shape that returns how many bytes it took, or 0 to leave the tag to this reader.
        // What it takes must be a complete element, start to end, that it has checked as
        // strictly as this reader would; it may overwrite the markup bytes of what it takes.
        std::size_t (*shortcut)(void* data, char* begin, const char* end) = nullptr;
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
    // One attribute of a start tag at `p` (name, '=', quoted value), kept in m_tagAttributes;
    // moves `p` past it.
    Token attribute(const char*& p, const char* end);
    // The start tag read so far has an attribute of this name.
    bool hasAttribute(std::string_view name) const;
    // Passes the start tag read into m_tag on (and its end, for an empty element); `after` is
    // where the next token starts.
    void emitStartTag(const char* after, std::size_t nameLength, bool empty);
    Token declaration();
    // Appends the bytes and a NUL to the tag store (an attribute value that decoding changed).
    void appendToTag(const char* data, std::size_t size);
    // Checks text or an attribute value and leaves what the handlers see in m_value: the bytes
    // themselves where nothing needs decoding, else the decoded copy in m_decoded.
    bool decode(const char* p, const char* e, bool attribute);
    std::string_view openName() const;

    ChunkReader m_read;
    Handlers m_handlers;
    std::string m_buffer;
    std::size_t m_pos = 0; // the start of the next token
    std::size_t m_end = 0; // the end of the bytes read
    bool m_eof = false;
    bool m_rootStarted = false;
    bool m_rootEnded = false;
    // The names of the open elements, one after the other, and where each starts.
    std::string m_openNames;
    std::vector<std::size_t> m_openStarts;
    std::string m_decoded;       // decoded text or attribute value
    std::string_view m_value;    // what decode() gave
    bool m_valueDecoded = false; // m_value is the copy in m_decoded
    // The attributes of the start tag being read. A name, and a value that decoding left as it
    // was, point into the buffer; they are NUL-terminated there in place once the whole tag has
    // been read (only bytes of markup are overwritten, and only of a tag passed on, so nothing
    // expat may have to read again changes). A decoded value lives in m_tag, NUL-terminated.
    struct Attribute {
        std::string_view name;
        std::string_view value;       // in the buffer, unless decoded
        std::size_t decodedAt = npos; // where the decoded value starts in m_tag
    };
    static constexpr std::size_t npos = std::size_t(-1);
    std::vector<Attribute> m_tagAttributes;
    std::vector<char> m_tag;   // decoded attribute values, each NUL-terminated
    std::size_t m_tagUsed = 0; // the bytes of m_tag in use
    std::vector<const char*> m_attributes;
};

} // namespace zz
