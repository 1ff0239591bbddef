#!/usr/bin/python3
"""Generates a price list workbook for the benchmarks: gen_pricelist.py ROWS OUT [CSV [ODS]].

Row 1 holds the 27 catalogue headings, rows 2.. one article each: German designations of 20 to
90 characters (umlauts, commas, semicolons), about 200 product groups, 50 discount groups, 10 main
groups, list and customer prices and 13-digit EANs as numbers, long texts of 100 to 400
characters (some with line breaks) in 40 % of the rows and graduated prices in 20 %. Strings go
to the shared-string table. The same arguments always give the same workbook. With CSV, the
same list is also written there as UTF-8 text without byte-order mark (the encoding that costs
the reader most: the whole file is checked before reading), semicolons, CR LF, every field as the
workbook's cell shows it, quoted where it holds a semicolon, a quote or a line break. With ODS,
the same list is also written there as an OpenDocument spreadsheet, its content part streamed
into the package: strings as paragraphs (line breaks as <text:line-break/>, runs of spaces as
<text:s/>), numbers as float cells with their value, empty cells as repeated ones.
"""
import csv
import os
import random
import re
import sys
import zipfile
from xml.sax.saxutils import escape

try:
    import xlsxwriter
except ImportError:
    # Debian's python3-xlsxwriter lives with the system interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

HEADINGS = [
    "Artikel-Nr.", "Bezeichnung1", "Bezeichnung2", "Warengruppe", "Warengruppenbezeichnung",
    "Listenpreis", "Kundenpreis", "Mengeneinheit", "Verpackungseinheit", "Langtext", "EAN",
    "Matchcode", "Rabattgruppe", "Rabatt", "Rabattgruppenbezeichnung",
    "Staffelmenge1", "Staffelpreis1", "Staffelmenge2", "Staffelpreis2", "Staffelmenge3",
    "Staffelpreis3", "Staffelmenge4", "Staffelpreis4", "Staffelmenge5", "Staffelpreis5",
    "HauptWarengruppe", "HauptWarengruppeBezeichnung",
]

NOUNS = ["Kugelhahn", "Rohrbogen", "Flanschdichtung", "Heizkörperventil", "Überwurfmutter",
         "Muffe", "Klemmverschraubung", "Druckminderer", "Rückflussverhinderer", "Thermostatkopf",
         "Pressfitting", "Schrägsitzventil", "Absperrklappe", "Wärmetauscher", "Ausdehnungsgefäß",
         "Spülkasten", "Waschtischarmatur", "Brausegarnitur", "Siphon", "Rohrschelle"]
ADJECTIVES = ["verzinkt", "messingfarben", "rostfrei", "grün lackiert", "weiß", "schwarz matt",
              "hochdruckfest", "frostsicher", "geräuscharm", "für Trinkwasser", "größenverstellbar",
              "säurebeständig", "mit Gütesiegel", "DVGW-geprüft", "bleifrei"]
DETAILS = ["DN 15", "DN 20", "DN 25", "DN 32", "1/2\"", "3/4\"", "1\"", "PN 16", "PN 10",
           "22 mm", "28 mm", "35 mm", "Ø 110", "Länge 500 mm", "Höhe 300 mm"]
WORDS = ["Gehäuse", "aus", "Messing", "mit", "Dichtung", "für", "Heizungs-", "und",
         "Sanitärinstallationen", "geeignet", "bis", "Betriebsdruck", "Temperaturbereich",
         "ölbeständig", "Oberfläche", "geschliffen", "Einbaulage", "beliebig", "Prüfung",
         "nach", "Norm", "Anschluss", "beidseitig", "Innengewinde", "Außengewinde", "Größe",
         "Wärmedämmung", "zulässig", "Überdruck", "Zubehör", "enthalten"]
UNITS = ["Stk", "m", "kg", "Pak", "l", "Satz"]
PACKS = [1, 1, 1, 5, 10, 25, 50, 100]


def designation(rng):
    parts = [rng.choice(NOUNS), rng.choice(ADJECTIVES), rng.choice(DETAILS)]
    while len(", ".join(parts)) < 20:
        parts.append(rng.choice(ADJECTIVES))
    text = parts[0] + " " + ", ".join(parts[1:])
    while len(text) < rng.randint(20, 90):
        text += rng.choice(["; ", ", ", " "]) + rng.choice(ADJECTIVES + DETAILS)
    return text[:90]


def long_text(rng):
    length = rng.randint(100, 400)
    words = []
    while len(" ".join(words)) < length:
        word = rng.choice(WORDS)
        if rng.random() < 0.08:
            word += rng.choice([",", ";", "."])
        words.append(word)
    text = " ".join(words)[:length]
    if rng.random() < 0.3:
        cut = rng.randint(30, len(text) - 10)
        text = text[:cut] + "\n" + text[cut:].lstrip()
    return text


def cell_text(number):
    """The text the reader gives for a number cell: the shortest form that reads back the same."""
    if float(number).is_integer():
        return str(int(number))
    return repr(float(number))


ODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
            ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
            ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">'
            '<office:body><office:spreadsheet><table:table table:name="Preisliste">'
            '<table:table-column table:number-columns-repeated="27"/>')
ODS_TAIL = '</table:table></office:spreadsheet></office:body></office:document-content>'
ODS_MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"'
                ' manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')


def odf_paragraphs(value):
    """A string as the paragraph content of a cell: spaces beyond the first of a run, and one at
    the start, as <text:s/>; line breaks as <text:line-break/>."""
    def spaces(match):
        run = match.group(0)
        start = match.start() == 0
        kept = "" if start else " "
        extra = len(run) - len(kept)
        return kept + ("" if extra == 0 else "<text:s/>" if extra == 1 else f'<text:s text:c="{extra}"/>')
    lines = [re.sub(" +", spaces, escape(line)) for line in value.split("\n")]
    return "<text:line-break/>".join(lines)


def odf_row(values):
    cells = []
    empty = 0
    for value in values:
        if value is None:
            empty += 1
            continue
        if empty:
            cells.append(f'<table:table-cell table:number-columns-repeated="{empty}"/>' if empty > 1
                         else "<table:table-cell/>")
            empty = 0
        if isinstance(value, str):
            cells.append(f'<table:table-cell office:value-type="string"><text:p>{odf_paragraphs(value)}'
                         '</text:p></table:table-cell>')
        else:
            shown = cell_text(value)
            cells.append(f'<table:table-cell office:value-type="float" office:value="{shown}">'
                         f'<text:p>{shown}</text:p></table:table-cell>')
    return "<table:table-row>" + "".join(cells) + "</table:table-row>"


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit("usage: gen_pricelist.py ROWS OUT [CSV [ODS]]")
    rows = int(sys.argv[1])
    out = sys.argv[2]
    text = open(sys.argv[3], "w", encoding="utf-8", newline="") if len(sys.argv) >= 4 else None
    table = csv.writer(text, delimiter=";", lineterminator="\r\n") if text else None
    ods = zipfile.ZipFile(sys.argv[4], "w", zipfile.ZIP_DEFLATED, compresslevel=6) if len(sys.argv) == 5 else None
    content = None
    if ods:
        ods.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                     compress_type=zipfile.ZIP_STORED)
        ods.writestr("META-INF/manifest.xml", ODS_MANIFEST)
        content = ods.open("content.xml", "w", force_zip64=True)
        content.write((ODS_HEAD + odf_row(HEADINGS)).encode("utf-8"))
    rng = random.Random(4711)

    main_groups = [(f"H{i:02d}", f"Hauptgruppe {name}") for i, name in enumerate(
        ["Heizung", "Sanitär", "Lüftung", "Klima", "Elektro", "Rohre", "Armaturen", "Werkzeug",
         "Dämmung", "Befestigung"], start=1)]
    groups = [(f"WG{i:03d}", f"{rng.choice(NOUNS)}-Gruppe {i}, {rng.choice(ADJECTIVES)}",
               main_groups[i % len(main_groups)]) for i in range(1, 201)]
    discounts = [(f"R{i:02d}", rng.choice([5, 10, 12.5, 15, 20, 25, 30, 33.3, 40]),
                  f"Rabattgruppe {i}: {rng.choice(NOUNS)}") for i in range(1, 51)]

    workbook = xlsxwriter.Workbook(out, {"strings_to_numbers": False, "strings_to_urls": False})
    sheet = workbook.add_worksheet("Preisliste")
    for col, heading in enumerate(HEADINGS):
        sheet.write_string(0, col, heading)
    if table:
        table.writerow(HEADINGS)
    for r in range(1, rows + 1):
        group = groups[rng.randrange(len(groups))]
        discount = discounts[rng.randrange(len(discounts))]
        list_price = round(rng.uniform(0.5, 2500.0), 2)
        row = [
            f"ZV-{r:07d}", designation(rng), designation(rng) if rng.random() < 0.5 else None,
            group[0], group[1], list_price, round(list_price * rng.uniform(0.5, 0.9), 2),
            rng.choice(UNITS), rng.choice(PACKS), long_text(rng) if rng.random() < 0.4 else None,
            4000000000000 + rng.randrange(10 ** 12), f"MC{r % 100000:05d}",
            discount[0], discount[1], discount[2],
        ]
        if rng.random() < 0.2:
            price = row[6]
            for k in range(1, 6):
                price = round(price * 0.95, 2)
                row += [k * 10, price]
        else:
            row += [None] * 10
        row += [group[2][0], group[2][1]]
        for col, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, str):
                sheet.write_string(r, col, value)
            else:
                sheet.write_number(r, col, value)
        if table:
            table.writerow(["" if v is None else v if isinstance(v, str) else cell_text(v) for v in row])
        if content:
            content.write(odf_row(row).encode("utf-8"))
    workbook.close()
    if text:
        text.close()
    if ods:
        content.write(ODS_TAIL.encode("utf-8"))
        content.close()
        ods.close()


if __name__ == "__main__":
    main()
