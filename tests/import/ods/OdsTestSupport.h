/*
 * Collects the pieces of a spreadsheet in a builder and puts them into a ZIP package only when
 * write() is called. Setters return the builder so calls can be chained, and apart from the order
 * of tables and of extra parts their sequence does not matter. Row() and TextCell() make the XML
 * that table() takes. Strings go into the XML unchanged, so names and texts must already be
 * escaped.
 */
#pragma once

// Writes small OpenDocument spreadsheets for the tests: the content part from tables given as
// their rows, optionally the settings part naming the active table and a manifest.

// XlsxTestSupport.h needs the fixture folder of TestConfig.h.
// clang-format off
#include "TestConfig.h"
#include "import/xlsx/XlsxTestSupport.h"
// clang-format on

#include <string>
#include <utility>
#include <vector>

namespace zz::test {

// Writing changes nothing in the builder, so the same one can write several files or be extended
// between them.
class OdsBuilder {
public:
    // A table with these rows (<table:table-row> elements); `hidden` gives it a style that hides it.
    OdsBuilder& table(const std::string& name, const std::string& rows, bool hidden = false)
    {
        // Tables appear in the content part in the order they were added; equal names are not
        // merged.
        m_tables.push_back({name, rows, hidden});
        return *this;
    }
    // The settings part naming the table that was active.
    OdsBuilder& activeTable(const std::string& name)
    {
        // An empty name counts as not set, and then no settings part is written.
        m_active = name;
        return *this;
    }
    // The content part as it is, instead of one made of the tables.
    OdsBuilder& content(const std::string& bytes)
    {
        // Replaces all tables added so far or later. An empty string counts as not set, so a
        // package lacking this part needs withoutContent().
        m_content = bytes;
        return *this;
    }
    OdsBuilder& part(const std::string& name, const std::string& bytes)
    {
        // Extra parts are added after the content and settings parts, in the order of the calls. A
        // manifest, where a test needs one, goes in this way.
        m_parts.emplace_back(name, bytes);
        return *this;
    }
    OdsBuilder& withoutContent()
    {
        // Takes precedence over both the tables and the bytes given to content().
        m_noContent = true;
        return *this;
    }
    OdsBuilder& store()
    {
        // Only notes the request; write() passes it on to the WorkbookBuilder.
        m_store = true;
        return *this;
    }

    // Opens the document up to the spreadsheet element and leaves it open, so whatever follows
    // must be closed by Tail(). It defines two table styles, ta1 shown and ta2 hidden, which
    // contentPart() refers to by name.
    static std::string Head()
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?>)"
               R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
               R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
               R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
               R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
               R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
               R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
               R"( xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0")"
               R"( office:version="1.3">)"
               R"(<office:automatic-styles><style:style style:name="ta1" style:family="table">)"
               R"(<style:table-properties table:display="true"/></style:style>)"
               R"(<style:style style:name="ta2" style:family="table">)"
               R"(<style:table-properties table:display="false"/></style:style></office:automatic-styles>)"
               R"(<office:body><office:spreadsheet>)";
    }
    static std::string Tail() { return "</office:spreadsheet></office:body></office:document-content>"; }

    std::string contentPart() const
    {
        if (!m_content.empty())
            return m_content;
        std::string bytes = Head();
        for (const Table& t : m_tables) {
            // A table is hidden through its style, so the two names must match those in Head().
            // One column element repeated three times declares the columns and comes before the
            // rows.
            bytes += R"(<table:table table:name=")" + t.name + R"(" table:style-name=")" +
                     (t.hidden ? "ta2" : "ta1") +
                     R"("><table:table-column table:number-columns-repeated="3"/>)" + t.rows +
                     "</table:table>";
        }
        return bytes + Tail();
    }

    void write(const QString& path) const
    {
        // The WorkbookBuilder is used for its ZIP writing. The parts of an Excel workbook are
        // removed first, so that the package does not carry both formats.
        WorkbookBuilder zip;
        for (const char* name :
             {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
              "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
            zip.remove(name);
        // Names the format of the package and is added ahead of the other parts, the place
        // OpenDocument gives it.
        zip.part("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        if (!m_noContent)
            zip.part("content.xml", contentPart());
        if (!m_active.empty()) {
            zip.part(
                "settings.xml",
                R"(<?xml version="1.0" encoding="UTF-8"?><office:document-settings)"
                R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                R"( xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"><office:settings>)"
                R"(<config:config-item-set config:name="ooo:view-settings"><config:config-item-map-indexed config:name="Views">)"
                R"(<config:config-item-map-entry><config:config-item config:name="ViewId" config:type="string">view1</config:config-item>)"
                R"(<config:config-item config:name="ActiveTable" config:type="string">)" +
                    m_active +
                    R"(</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>)"
                    R"(</config:config-item-set></office:settings></office:document-settings>)");
        }
        for (const auto& [name, bytes] : m_parts)
            zip.part(name, bytes);
        if (m_store)
            zip.store();
        zip.write(path);
    }

private:
    // Both strings are kept exactly as given; the surrounding element is added in contentPart().
    struct Table {
        std::string name;
        std::string rows;
        bool hidden;
    };
    std::vector<Table> m_tables;
    std::vector<std::pair<std::string, std::string>> m_parts;
    std::string m_active;
    std::string m_content;
    bool m_noContent = false;
    bool m_store = false;
};

// One row of cells, each given as its <table:table-cell> element.
inline std::string Row(const std::string& cells, int repeated = 1)
{
    // A count of 3 gives one element that stands for three equal rows. For 1 or less the attribute
    // is left out and the element is a single row.
    const std::string attribute =
        repeated > 1 ? R"( table:number-rows-repeated=")" + std::to_string(repeated) + "\"" : std::string();
    return "<table:table-row" + attribute + ">" + cells + "</table:table-row>";
}

// A text cell of one paragraph.
inline std::string TextCell(const std::string& text)
{
    // Empty text still gives a cell of type string with an empty paragraph, which differs from a
    // cell without content.
    return R"(<table:table-cell office:value-type="string"><text:p>)" + text + "</text:p></table:table-cell>";
}

} // namespace zz::test
