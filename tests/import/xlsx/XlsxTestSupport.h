/*
 * Builds small xlsx packages for tests from a map of part names to bytes held in memory. The
 * constructor fills the map with a workbook that has one sheet, the chained setters change it, and
 * nothing reaches the disk until write() zips the map. Since write() leaves the map as it is, one
 * builder can be changed further and written again. A macro and a path function beside it serve
 * tests that use workbooks from a fixture folder instead.
 */
#pragma once

#include "support/LibraryFileName.h"

#include <map>
#include <memory>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <stdexcept>
#include <string>
#include <zip.h>

namespace zz::test {

// Writes small workbooks for the tests: a minimal package around a worksheet, with any part
// replaced, added or left out.
class WorkbookBuilder {
public:
    // Goes through sheetData() for the worksheet, so a builder that is written at once already has
    // each part its relationships point to.
    WorkbookBuilder()
    {
        // Content types are given by extension alone, for rels and xml. A part added under another
        // extension has no type unless the test replaces this part too.
        m_parts["[Content_Types].xml"] =
            R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)";
        m_parts["_rels/.rels"] =
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
        m_parts["xl/workbook.xml"] =
            R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
        m_parts["xl/_rels/workbook.xml.rels"] =
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
        // Cells of type s refer to these texts by position: 0 gives "null", 1 gives "eins".
        m_parts["xl/sharedStrings.xml"] =
            R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>null</t></si><si><t>eins</t></si></sst>)";
        sheetData("");
    }

    // The worksheet with this sheetData content.
    WorkbookBuilder& sheetData(const std::string& rows)
    {
        // The rows go in as raw XML without escaping, so a caller escapes texts itself and can
        // also write malformed markup on purpose.
        return part(
            "xl/worksheets/sheet1.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                rows + "</sheetData></worksheet>");
    }
    WorkbookBuilder& part(const std::string& name, const std::string& bytes)
    {
        // Replaces a part of this name or adds a new one; the name is the full path inside the
        // package, without a leading slash.
        m_parts[name] = bytes;
        return *this;
    }
    WorkbookBuilder& remove(const std::string& name)
    {
        // A name that is not in the map is ignored.
        m_parts.erase(name);
        return *this;
    }

    // Entries stored without compression, so that a test can change their bytes in the file.
    WorkbookBuilder& store()
    {
        m_store = true;
        return *this;
    }

    // Writes the package; throws std::runtime_error when libzip fails.
    void write(const QString& path) const
    {
        QFile::remove(path);
        int code = 0;
        zip_t* archive = zip_open(zz::LibraryFileName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (archive == nullptr)
            throw std::runtime_error("zip_open failed");
        for (const auto& [name, bytes] : m_parts) {
            // The last argument 0 leaves the bytes with m_parts. libzip reads them as late as
            // zip_close, so the map must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            const zip_int64_t index =
                source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // A source belongs to the archive once zip_file_add succeeds; after a failure it
                // is still ours to free. A null source also arrives here, through the index -1,
                // and is ignored by the free.
                zip_source_free(source);
                zip_discard(archive);
                throw std::runtime_error("zip_file_add failed");
            }
            if (m_store)
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // The file is written here. A failed zip_close leaves the archive open, so it has to be
        // discarded before the throw.
        if (zip_close(archive) != 0) {
            zip_discard(archive);
            throw std::runtime_error("zip_close failed");
        }
    }

private:
    // Sorted by name, which fixes the order of the zip entries: "[Content_Types].xml" comes first,
    // since '[' sorts before '_' and 'x'.
    std::map<std::string, std::string> m_parts;
    bool m_store = false;
};

// Skips the calling test function when the third-party workbooks are not beside the project.
#define ZZ_REQUIRE_THIRD_PARTY_FIXTURES()                                                                    \
    do {                                                                                                     \
        if (!QFileInfo(QStringLiteral(ZZ_THIRD_PARTY_FIXTURES)).isDir())                                     \
            QSKIP("the third-party workbooks are not at " ZZ_THIRD_PARTY_FIXTURES);                          \
    } while (false)

// Joins the folder and the slash at compile time, so ZZ_THIRD_PARTY_FIXTURES must be a string
// literal. The result is not checked for existence.
inline QString FixturePath(const QString& relative)
{
    return QStringLiteral(ZZ_THIRD_PARTY_FIXTURES "/") + relative;
}

} // namespace zz::test
