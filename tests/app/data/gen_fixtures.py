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
