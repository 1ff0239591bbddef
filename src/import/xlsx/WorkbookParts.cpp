/*
 * Follows a workbook package's relationships from its root to the names of the parts a sheet
 * import reads. LocateWorkbookParts drives the steps: the package relationships give the workbook
 * part, WorkbookParser lists its sheets, and RelationshipsParser turns the workbook's own
 * relationships into resolved part names. The sheet is then matched by id, the shared strings and
 * styles by type. A missing workbook, sheet or shared strings part ends in an XlsxFailure, while
 * an absent styles part is passed over.
 */
#include "import/xlsx/WorkbookParts.h"

#include "import/xlsx/XlsxXml.h"
#include "support/Numbers.h"

#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// One entry of a .rels part. The target is already resolved to a name from the package root, ready
// to be looked up in the archive.
struct Relationship {
    std::string id;
    std::string type; // the last segment of the type URI: "worksheet", "sharedStrings", ...
    std::string target;
};

QString PartText(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Transitional and strict files use different URIs for one kind of part but end them alike, so the
// last segment covers both. A type without a slash is kept whole.
std::string TypeSuffix(std::string_view type)
{
    const std::size_t slash = type.find_last_of('/');
    return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// Keeps the trailing slash, since ResolvePartName appends the target directly: "xl/workbook.xml"
// gives "xl/", a part at the root gives an empty folder.
std::string FolderOf(const std::string& part)
{
    const std::size_t slash = part.find_last_of('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels".
std::string RelationshipsPartOf(const std::string& part)
{
    const std::size_t slash = part.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

class RelationshipsParser : public XmlGuard {
public:
    using XmlGuard::XmlGuard;

    // Targets are relative to the folder of the part that owns the relationships, not to the _rels
    // folder the XML lies in. The list is moved out at the end, so a parser serves one run.
    std::vector<Relationship> run(std::string_view xml, const std::string& sourceFolder)
    {
        m_folder = sourceFolder;
        const XmlParserPtr parser = makeParser();
        XML_SetElementHandler(parser.get(), &RelationshipsParser::onStart, &RelationshipsParser::onEnd);
        ParseAll(*this, parser.get(), ReadFromMemory(xml));
        return std::move(m_list);
    }

private:
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<RelationshipsParser*>(data);
        // enter() comes first so that it is called whatever the element's name, to match the
        // leave() that onEnd makes for each closing tag.
        if (!self->enter() || LocalName(name) != "Relationship")
            return;
        const char* id = Attribute(attributes, "Id");
        const char* type = Attribute(attributes, "Type");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        // An external target lies outside the package and has no part name, so it is dropped, as
        // is an entry lacking one of the three needed attributes.
        if (!id || !type || !target || (mode && std::string_view(mode) == "External"))
            return;
        self->m_list.push_back({id, TypeSuffix(type), ResolvePartName(self->m_folder, target)});
    }

    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        static_cast<RelationshipsParser*>(data)->leave();
    }

    std::string m_folder;
    std::vector<Relationship> m_list;
};

struct SheetEntry {
    QString name;
    std::string relationshipId;
    bool hidden = false; // state "hidden" or "veryHidden"
};

// Keeps the sheets in document order, including those that are no worksheets: activeTab is an
// index into this list, and leaving one out would shift it to another sheet.
class WorkbookParser : public XmlGuard {
public:
    using XmlGuard::XmlGuard;

    void run(std::string_view xml)
    {
        const XmlParserPtr parser = makeParser('\x01');
        XML_SetElementHandler(parser.get(), &WorkbookParser::onStart, &WorkbookParser::onEnd);
        ParseAll(*this, parser.get(), ReadFromMemory(xml));
    }

    std::vector<SheetEntry> sheets;
    std::optional<int> activeTab; // none when the first workbook view names no active sheet
    bool date1904 = false;

private:
    // XML booleans may be written as 1 or true; a missing attribute counts as false.
    static bool IsTrue(const char* value)
    {
        return value && (std::string_view(value) == "1" || std::string_view(value) == "true");
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<WorkbookParser*>(data);
        if (!self->enter())
            return;
        const std::string_view local = LocalName(name);
        if (local == "workbookPr") {
            self->date1904 = IsTrue(Attribute(attributes, "date1904"));
        } else if (local == "workbookView" && !self->m_seenView) {
            // Set even when this view has no activeTab, so that a later view cannot supply one
            // instead.
            self->m_seenView = true;
            if (const char* tab = Attribute(attributes, "activeTab"))
                self->activeTab = IntAttribute(tab, -1);
        } else if (local == "sheet") {
            SheetEntry entry;
            // Expat passes names and values in turn and ends the list with a null, hence the steps
            // of two.
            for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
                const std::string_view attribute(a[0]);
                // The relationship id is the "id" attribute in the relationships namespace
                // (transitional or strict); names of no namespace have no separator.
                const std::size_t cut = attribute.find('\x01');
                // Any state but "visible" hides the sheet, an unknown one too; without the
                // attribute it stays visible.
                if (cut == std::string_view::npos) {
                    if (attribute == "name")
                        entry.name = QString::fromUtf8(a[1]);
                    else if (attribute == "state")
                        entry.hidden = std::string_view(a[1]) != "visible";
                } else if (attribute.substr(cut + 1) == "id" &&
                           attribute.substr(0, cut).ends_with("relationships")) {
                    entry.relationshipId = a[1];
                }
            }
            self->sheets.push_back(std::move(entry));
        }
    }

    static void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<WorkbookParser*>(data)->leave(); }

    bool m_seenView = false;
};

// Throws when `part` is not in the archive, so callers look it up first where its absence is
// allowed or needs a message of its own.
std::vector<Relationship> ReadRelationships(const XlsxArchive& archive, const std::string& part,
                                            const std::string& sourceFolder, int maxDepth)
{
    RelationshipsParser parser(PartText(part), maxDepth);
    return parser.run(archive.readAll(part), sourceFolder);
}

// The first match wins. The pointer goes into `list` and holds only while that list lives
// unchanged; null means no match.
const Relationship* FindByType(const std::vector<Relationship>& list, std::string_view type)
{
    for (const Relationship& r : list) {
        if (r.type == type)
            return &r;
    }
    return nullptr;
}

const Relationship* FindById(const std::vector<Relationship>& list, std::string_view id)
{
    for (const Relationship& r : list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

} // namespace

// A leading slash starts at the package root, other targets at the source folder. With "xl/",
// "/xl/styles.xml" becomes "xl/styles.xml" and "../a/./b.xml" becomes "a/b.xml".
std::string ResolvePartName(const std::string& sourceFolder, const std::string& target)
{
    std::string path = !target.empty() && target.front() == '/' ? target.substr(1) : sourceFolder + target;
    // Percent escapes, then "." and ".." segments.
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // An escape needs two hex digits: "%20" gives 2 * 16 + 0 = 32, a space. Anything else,
        // such as "%2" at the end, is kept as written.
        const int high = path[i] == '%' && i + 2 < path.size() ? HexDigit(path[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
        if (low >= 0) {
            decoded.push_back(char(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(path[i]);
        }
    }
    // Splitting comes after decoding, so escaped dots and slashes count as path syntax too.
    std::vector<std::string> segments;
    std::size_t from = 0;
    while (from <= decoded.size()) {
        std::size_t slash = decoded.find('/', from);
        if (slash == std::string::npos)
            slash = decoded.size();
        const std::string segment = decoded.substr(from, slash - from);
        if (segment == "..") {
            // A ".." at the root is dropped, so the name cannot climb out of the package.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // After the last segment this is one past the end of the text, which ends the loop.
        from = slash + 1;
    }
    std::string result;
    for (const std::string& segment : segments) {
        if (!result.empty())
            result.push_back('/');
        result += segment;
    }
    return result;
}

WorkbookParts LocateWorkbookParts(const XlsxArchive& archive, int maxDepth)
{
    // The fallback when the package has no relationships part or that part names no office
    // document.
    std::string workbookPart = "xl/workbook.xml";
    if (!archive.find("_rels/.rels").empty()) {
        const auto package = ReadRelationships(archive, "_rels/.rels", std::string(), maxDepth);
        if (const Relationship* office = FindByType(package, "officeDocument"))
            workbookPart = office->target;
    }
    if (archive.find(workbookPart).empty())
        throw XlsxFailure(
            u"Der Arbeitsmappen-Teil %1 fehlt; die Datei ist keine vollständige Arbeitsmappe."_s.arg(
                PartText(workbookPart)));

    WorkbookParser workbook(PartText(workbookPart), maxDepth);
    workbook.run(archive.readAll(workbookPart));

    // Required, unlike the package relationships: the sheet entries hold only ids, and this part
    // says which part an id stands for.
    const std::string relsPart = RelationshipsPartOf(workbookPart);
    if (archive.find(relsPart).empty())
        throw XlsxFailure(u"Der Teil %1 fehlt im Archiv."_s.arg(PartText(relsPart)));
    const auto relationships = ReadRelationships(archive, relsPart, FolderOf(workbookPart), maxDepth);

    // Null for an unknown id and for a sheet of another type, such as a chart sheet.
    const auto worksheetOf = [&](const SheetEntry& sheet) -> const Relationship* {
        const Relationship* r = FindById(relationships, sheet.relationshipId);
        return r && r->type == "worksheet" ? r : nullptr;
    };
    const SheetEntry* chosen = nullptr;
    const Relationship* sheetRelationship = nullptr;
    const int activeTab = workbook.activeTab.value_or(-1);
    // A hidden active sheet is accepted. When the tab is out of range or no worksheet,
    // sheetRelationship stays null and the search below takes over.
    if (activeTab >= 0 && std::size_t(activeTab) < workbook.sheets.size()) {
        chosen = &workbook.sheets[std::size_t(activeTab)];
        sheetRelationship = worksheetOf(*chosen);
    }
    // Without an active sheet, the one a spreadsheet program shows first: the first visible
    // worksheet, else the first worksheet at all.
    for (const bool visibleOnly : {true, false}) {
        // The loop condition stops both passes at the first hit, with `chosen` still on that
        // sheet. Given a chart sheet, a hidden worksheet and a visible one, the first pass takes
        // the third; without the third, the second pass takes the hidden one.
        for (std::size_t i = 0; sheetRelationship == nullptr && i < workbook.sheets.size(); ++i) {
            if (visibleOnly && workbook.sheets[i].hidden)
                continue;
            chosen = &workbook.sheets[i];
            sheetRelationship = worksheetOf(*chosen);
        }
    }
    if (sheetRelationship == nullptr)
        throw XlsxFailure(u"Die Arbeitsmappe enthält kein Tabellenblatt."_s);
    if (archive.find(sheetRelationship->target).empty())
        throw XlsxFailure(u"Das Tabellenblatt %1 (%2) fehlt im Archiv."_s.arg(
            chosen->name, PartText(sheetRelationship->target)));

    WorkbookParts parts;
    parts.sheetPart = sheetRelationship->target;
    parts.sheetName = chosen->name;
    parts.date1904 = workbook.date1904;
    // Having no shared strings is allowed, but a part that is named and absent is an error: cells
    // refer to these texts by index and would lose them.
    if (const Relationship* strings = FindByType(relationships, "sharedStrings")) {
        if (archive.find(strings->target).empty())
            throw XlsxFailure(u"Der Teil mit den gemeinsamen Texten (%1) fehlt im Archiv."_s.arg(
                PartText(strings->target)));
        parts.sharedStringsPart = strings->target;
    }
    // A styles part that is named but absent leaves stylesPart empty, as if the workbook had none.
    if (const Relationship* styles = FindByType(relationships, "styles")) {
        if (!archive.find(styles->target).empty())
            parts.stylesPart = styles->target;
    }
    return parts;
}

} // namespace zz
