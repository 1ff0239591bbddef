#!/usr/bin/env python3
"""Writes the small workbooks of the batch tests into this folder (run from anywhere):

    python3 tests/app/data/gen_fixtures.py

Each golden case under golden/ keeps its own copy of its workbook: writing full.xlsx here does
not change them, and their expected files stay valid.
"""
import datetime
import os

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))


def workbook(name, headings, rows):
    book = xlsxwriter.Workbook(os.path.join(HERE, name))
    book.set_properties({"created": datetime.datetime(2024, 1, 1)})
    sheet = book.add_worksheet("Tabelle1")
    for col, heading in enumerate(headings):
        sheet.write_string(0, col, heading)
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, (int, float)):
                sheet.write_number(r, c, value)
            else:
                sheet.write_string(r, c, value)
    book.close()


# Every kind of record: umlauts and the euro sign, two product groups that sort apart, a
# discount group, graduated prices, a long text over two lines.
workbook("full.xlsx",
         ["Artikel-Nr.", "Bezeichnung1", "Bezeichnung2", "Warengruppe", "Warengruppenbezeichnung",
          "Listenpreis", "Kundenpreis", "Mengeneinheit", "Verpackungseinheit", "Langtext", "EAN",
          "Matchcode", "Rabattgruppe", "Rabatt", "Rabattgruppenbezeichnung", "Staffelmenge1",
          "Staffelpreis1", "HauptWarengruppe", "HauptWarengruppeBezeichnung"],
         [["B-100", "Größenverstellbarer Bügel", "Äußerst stabil, 5 € Pfand", "BAD",
           "Bäder und Öfen", 12.5, 9.99, "ST", 10, "Übergröße für Überlänge.\nZweite Zeile",
           "4012345000017", "BUEGEL", "R1", "15", "Zubehör", 20, 8.5, "SAN", "Sanitär"],
          ["A-200", "Kugelhahn ½ Zoll", None, "ARM", "Armaturen", 30, 21.3, "ST", 1, None,
           None, None, "R1", "15", "Zubehör", None, None, "SAN", "Sanitär"]])

# The heading row lacks the article number: the table is rejected.
workbook("rejected.xlsx",
         ["Nummer-X", "Bezeichnung1", "Warengruppenbezeichnung"],
         [["1", "Schraube", "Kleinteile"]])

# Headings that only a mapping file finds.
workbook("mapped.xlsx",
         ["Art.Nr.", "Kurztext", "WG-Text", "Bruttopreis"],
         [["M-1", "Muffe 15 mm", "Fittings", 2.5]])

# Long texts that keep phrases together between backspaces, as a cell stores them (_x0008_):
# a protected phrase longer than a T line, a designation that becomes the long text, and short
# phrases around a line break. The golden case langtext-backspace converts this workbook; its
# CSV form (Windows-1252, semicolons, as German Excel saves one) is written beside the text
# reader's tests and must give the same set.
LANGTEXT_HEADINGS = ["Artikel-Nr.", "Bezeichnung1", "Bezeichnung2", "Warengruppe",
                     "Warengruppenbezeichnung", "Listenpreis", "Kundenpreis", "Mengeneinheit",
                     "Verpackungseinheit", "Langtext"]
LANGTEXT_ROWS = [
    ["R-1", "Kupferrohr hart", None, "ROH", "Rohre", 45.8, 39.9, "M", 1,
     "Kupferrohr in Stangen zu 5 m nach \bDIN EN 1057, R290 halbhart, für Trinkwasser\b "
     "geeignet und geprüft."],
    ["R-2", "Pressfitting Bogen 90 Grad \bInnen-/Außengewinde 3/4 Zoll x 22 mm\b aus Rotguss "
     "für Heizung und Sanitär", None, "FIT", "Fittings", 12.35, None, "ST", 10, None],
    ["R-3", "Überwurfmutter", "mit Dichtung", "FIT", "Fittings", None, 2.1, "ST", 5,
     "Montage nur durch \bFachbetrieb\b.\nZubehör: \b2 Dichtungen\b, \b1 Mutter\b."],
]
workbook(os.path.join("golden", "langtext-backspace", "langtext.xlsx"), LANGTEXT_HEADINGS,
         LANGTEXT_ROWS)


def csv_form(path, headings, rows):
    def field(value):
        text = "" if value is None else str(value)
        if any(c in text for c in ";\"\r\n"):
            text = '"' + text.replace('"', '""') + '"'
        return text
    with open(path, "wb") as out:
        for row in [headings] + rows:
            out.write((";".join(field(v) for v in row) + "\r\n").encode("cp1252"))


csv_form(os.path.join(HERE, "..", "..", "import", "csv", "data", "langtext.csv"),
         LANGTEXT_HEADINGS, LANGTEXT_ROWS)
