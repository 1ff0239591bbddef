#!/usr/bin/python3
"""Generates the long-text workbook of the benchmarks: gen_longtext.py ROWS OUT.

A heading row (article number, designation, product group, long text), then ROWS articles that all share one
long text of 32,767 characters (the most a cell holds): the workbook stays small (its shared-string
table holds the text once), while the article file gets some 43 KB of long-text records per row.
Written with the standard library only; the same arguments always give the same workbook.
"""
import sys
import zipfile

TEXT = "Anfang " + "y" * (32767 - len("Anfang "))

PARTS = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
}
STRINGS = ["Artikel-Nr.", "Bezeichnung1", "Warengruppenbezeichnung", "Langtext", "Artikel mit langem Text",
           "Armaturen", TEXT]


def main():
    rows, out = int(sys.argv[1]), sys.argv[2]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, text in PARTS.items():
            z.writestr(name, text)
        z.writestr("xl/sharedStrings.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   + "".join(f"<si><t>{s}</t></si>" for s in STRINGS) + "</sst>")
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                        b'<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
                        b'<c r="D1" t="s"><v>3</v></c></row>')
            piece = []
            for row in range(2, rows + 2):
                piece.append(f'<row r="{row}"><c r="A{row}"><v>{100000 + row}</v></c><c r="B{row}" t="s"><v>3</v></c>'
                             f'<c r="C{row}" t="s"><v>5</v></c><c r="D{row}" t="s"><v>6</v></c></row>')
                if len(piece) == 4096:
                    sheet.write("".join(piece).encode())
                    piece = []
            sheet.write(("".join(piece) + "</sheetData></worksheet>").encode())


if __name__ == "__main__":
    main()
