/*
 * Works out, for each cell format of a styles part, whether it shows a date or time. StylesParser
 * makes one expat pass that stores number format codes by id and the format ids of the `xf`
 * elements inside `cellXfs`. The ids are resolved after the parse has ended, so the result does
 * not depend on which section comes first. IsDateFormat judges a code by scanning it, and falls
 * back to the built-in id ranges when the code is empty.
 */
#include "import/xlsx/XlsxStyles.h"

#include <map>
#include <string>

namespace zz {

namespace {

// Both ends of each range count: 22 is a date or time format, 23 is not.
bool IsBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

class StylesParser : public XmlGuard {
public:
    using XmlGuard::XmlGuard;

    std::vector<bool> run(std::string_view xml)
    {
        const XmlParserPtr parser = makeParser();
        XML_SetElementHandler(parser.get(), &StylesParser::onStart, &StylesParser::onEnd);
        ParseAll(*this, parser.get(), ReadFromMemory(xml));
        std::vector<bool> dates;
        dates.reserve(m_cellFormats.size());
        for (const int id : m_cellFormats) {
            const auto custom = m_codes.find(id);
            // A code from the part wins over the built-in meaning: id 14 declared with code `0.00`
            // yields false, while id 14 without a declaration yields true.
            dates.push_back(custom != m_codes.end() ? IsDateFormat(id, custom->second) : IsBuiltInDate(id));
        }
        return dates;
    }

private:
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<StylesParser*>(data);
        if (!self->enter())
            return;
        const std::string_view local = LocalName(name);
        if (local == "numFmt") {
            const char* code = Attribute(attributes, "formatCode");
            // A repeated id keeps its last code. A missing code is stored as empty, which later
            // sends IsDateFormat back to the id.
            self->m_codes[IntAttribute(Attribute(attributes, "numFmtId"), -1)] = code ? code : "";
        } else if (local == "cellXfs") {
            self->m_inCellXfs = true;
        } else if (local == "xf" && self->m_inCellXfs) {
            // Every `xf` here must add an entry, even without a numFmtId, because cells refer to
            // formats by position. `xf` elements outside `cellXfs` would shift that numbering.
            self->m_cellFormats.push_back(IntAttribute(Attribute(attributes, "numFmtId"), 0));
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<StylesParser*>(data);
        self->leave();
        if (LocalName(name) == "cellXfs")
            self->m_inCellXfs = false;
    }

    std::map<int, std::string> m_codes;
    std::vector<int> m_cellFormats;
    bool m_inCellXfs = false;
};

} // namespace

bool IsDateFormat(int id, std::string_view code)
{
    if (code.empty())
        return IsBuiltInDate(id);
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case '"': {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            // Leaves i on the closing quote, and the loop steps past it. In `0" Std"` the letters
            // S and d are thus never seen, and the result is false.
            i = close;
            break;
        }
        case '\\':
        case '_':
        case '*':
            // The character after these signs is literal, fill or padding, so `0\d` is not a date.
            // At the end of the code the loop simply ends.
            ++i;
            break;
        case '[': {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            // Elapsed hours, minutes or seconds; colours, conditions and locales are skipped.
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
                return true;
            i = close;
            break;
        }
        case 'y':
        case 'Y':
        case 'm':
        case 'M':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

std::vector<bool> ParseDateStyles(std::string_view xml, const QString& partName, int maxDepth)
{
    StylesParser parser(partName, maxDepth);
    return parser.run(xml);
}

} // namespace zz
