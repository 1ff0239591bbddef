#!/usr/bin/env python3
"""Writes Preisliste.xlsx: a small German price list of a wholesaler for the building and
installation trade, with every column the converter knows (the headings are its field names).

    python3 examples/gen_example.py [output.xlsx]
"""
import sys

import xlsxwriter

HEADINGS = [
    "Artikel-Nr.", "Bezeichnung1", "Bezeichnung2", "Warengruppe", "Warengruppenbezeichnung",
    "Listenpreis", "Kundenpreis", "Mengeneinheit", "Verpackungseinheit", "Langtext", "EAN",
    "Matchcode", "Rabattgruppe", "Rabatt", "Rabattgruppenbezeichnung",
    "Staffelmenge1", "Staffelpreis1", "Staffelmenge2", "Staffelpreis2", "Staffelmenge3",
    "Staffelpreis3", "Staffelmenge4", "Staffelpreis4", "Staffelmenge5", "Staffelpreis5",
    "HauptWarengruppe", "HauptWarengruppeBezeichnung",
]

# Product groups: code, name, main group, main group name.
GROUPS = {
    "ROH": ("Rohre und Formstücke", "SAN", "Sanitärinstallation"),
    "ARM": ("Armaturen", "SAN", "Sanitärinstallation"),
    "KER": ("Keramik und Badmöbel", "SAN", "Sanitärinstallation"),
    "HZK": ("Heizkörper und Zubehör", "HZG", "Heizungstechnik"),
    "PUM": ("Pumpen und Regelung", "HZG", "Heizungstechnik"),
    "DAM": ("Dämmstoffe", "ISO", "Isolierung"),
    "BEF": ("Befestigungstechnik", "WZB", "Werkzeug und Befestigung"),
    "WKZ": ("Werkzeuge", "WZB", "Werkzeug und Befestigung"),
}

# Discount groups: code, discount, name.
DISCOUNTS = {
    "R10": ("10", "Rohrsysteme Kupfer und Verbund"),
    "R20": ("22", "Markenarmaturen"),
    "R30": ("15", "Sanitärkeramik"),
    "R40": ("30", "Heizkörper Flachprofil"),
    "R50": ("12", "Kleinteile und Befestigung"),
}

LONG_MOUNTING = ("Geeignet für Trinkwasser- und Heizungsinstallationen nach DIN 1988. "
                 "Lieferung einschließlich Dichtung, Mutter und Montageanleitung, "
                 "für Rohre mit Außendurchmesser gemäß Tabelle im Katalog.")

# Article number, description 1 and 2, group, list price, customer price, unit, packing unit,
# long text, EAN, match code, discount group, graduated prices [(quantity, price), ...].
ARTICLES = [
    ("CU-15-5", "Kupferrohr 15 x 1,0 mm", "Stange 5 m, blank, hart", "ROH", 42.50, 31.88, "ST", 1,
     "Kupferrohr nach DVGW GW 392, blank, in Stangen zu 5 Metern.\nFür Trink- und Heizungswasser.",
     "4005176010150", "KUPFER15", "R10", [(10, 30.50), (50, 29.10)]),
    ("CU-18-5", "Kupferrohr 18 x 1,0 mm", "Stange 5 m, blank, hart", "ROH", 51.90, 38.93, "ST", 1,
     "Kupferrohr nach DVGW GW 392, blank, in Stangen zu 5 Metern.", "4005176010181", "KUPFER18",
     "R10", [(10, 37.20), (50, 35.80)]),
    ("CU-22-5", "Kupferrohr 22 x 1,0 mm", "Stange 5 m, blank, hart", "ROH", 63.40, 47.55, "ST", 1,
     "", "4005176010228", "KUPFER22", "R10", [(10, 45.90)]),
    ("MV-16-50", "Mehrschichtverbundrohr 16 x 2 mm", "Ringbund 50 m", "ROH", 89.00, 62.30, "RI", 1,
     "Alu-Mehrschichtverbundrohr PE-RT/AL/PE-RT, sauerstoffdicht, für Fußbodenheizung und "
     "Heizkörperanbindung. Biegeradius 5 x d von Hand, 3 x d mit Biegefeder.",
     "4012345000161", "MVR16", "R10", [(5, 59.90), (20, 57.00), (100, 54.50)]),
    ("PF-15-90", "Pressfitting Bogen 90° 15 mm", "Kupfer, mit SC-Contur", "ROH", 6.85, 4.11, "ST",
     10, LONG_MOUNTING, "4012345001502", "PRESSB15", "R10", [(100, 3.95), (500, 3.70)]),
    ("PF-18-T", "Pressfitting T-Stück 18 mm", "Kupfer, mit SC-Contur", "ROH", 9.40, 5.64, "ST", 10,
     LONG_MOUNTING, "4012345001809", "PRESST18", "R10", []),
    ("PF-22-M", "Pressfitting Muffe 22 mm", "Kupfer", "ROH", 5.15, 3.09, "ST", 10, "",
     "4012345002202", "PRESSM22", "R10", []),
    ("KH-12", "Kugelhahn ½\" IG/IG", "vernickelt, Flügelgriff rot", "ARM", 14.90, 9.69, "ST", 1,
     "Messing-Kugelhahn, vernickelt, PN 25, bis 120 °C, beidseitig Innengewinde.",
     "4012345010126", "KUGELH12", "R20", [(12, 9.20), (48, 8.75)]),
    ("KH-34", "Kugelhahn ¾\" IG/IG", "vernickelt, Hebelgriff blau", "ARM", 21.30, 13.85, "ST", 1,
     "", "4012345010348", "KUGELH34", "R20", [(12, 13.10)]),
    ("WT-EHM-01", "Waschtisch-Einhebelmischer", "Ausladung 110 mm, verchromt", "ARM", 189.00,
     117.18, "ST", 1,
     "Einhebelmischer für Waschtische mit Zugstangen-Ablaufgarnitur, Keramikkartusche 35 mm, "
     "Durchflussbegrenzer 5,7 l/min, Anschlussschläuche 3/8\" flexibel.\n"
     "Oberfläche: Chrom. Geräuschklasse I.",
     "4012345020016", "WTMISCHER", "R20", []),
    ("KU-EHM-02", "Küchenarmatur mit Brause", "schwenkbar 360°, Edelstahloptik", "ARM", 279.00,
     172.98, "ST", 1, "Ausziehbare Brause mit zwei Strahlarten, Hochdruckausführung.",
     "4012345020023", "KUECHENARM", "R20", []),
    ("THM-BR-03", "Brausethermostat Aufputz", "mit Verbrühschutz 38 °C", "ARM", 342.50, 212.35, "ST",
     1, "", "4012345020030", "THERMOSTAT", "R20", []),
    ("SV-15", "Schrägsitzventil 15 mm", "Pressanschluss, mit Entleerung", "ARM", 38.70, 25.16,
     "ST", 1, "", "4012345020047", "SCHRAEGV15", "R20", []),
    ("WC-WH-01", "Wand-WC spülrandlos", "weiß, mit Befestigung", "KER", 298.00, 193.70, "ST", 1,
     "Tiefspüler, spülrandlos, Ausladung 530 mm, für Spülmenge 4,5/3 l. "
     "Befestigungsset und Schallschutz enthalten.", "4012345030015", "WANDWC", "R30", []),
    ("WT-60-01", "Waschtisch 60 x 46 cm", "weiß, mit Hahnloch und Überlauf", "KER", 156.00, 101.40,
     "ST", 1, "", "4012345030022", "WASCHT60", "R30", []),
    ("HWB-45", "Handwaschbecken 45 cm", "weiß", "KER", 89.50, 58.18, "ST", 1, "", "4012345030039",
     "HANDWB45", "R30", []),
    ("DW-90", "Duschwanne 90 x 90 x 2,5 cm", "Stahl emailliert, flach", "KER", 214.00, 139.10,
     "ST", 1, "Superflache Duschwanne, rutschhemmend R10, mit Wannenträger.", "4012345030046",
     "DUSCHW90", "R30", []),
    ("SM-80", "Spiegelschrank 80 cm", "mit LED-Beleuchtung, 2 Türen", "KER", 429.00, 278.85, "ST", 1,
     "", "4012345030053", "SPIEGELS80", "R30", []),
    ("HK-22-600-1000", "Flachheizkörper Typ 22", "600 x 1000 mm, 1.434 W", "HZK", 312.00, 187.20,
     "ST", 1,
     "Kompaktheizkörper Typ 22 mit zwei Platten und zwei Konvektoren, seitlicher Anschluss, "
     "Wärmeleistung bei 75/65/20 °C: 1.434 Watt. Mit Befestigungskonsolen, Entlüftungsstopfen und "
     "Blindstopfen. Farbe weiß RAL 9016.",
     "4012345040014", "FHK22-6010", "R40", [(5, 179.00), (10, 172.50)]),
    ("HK-22-600-1400", "Flachheizkörper Typ 22", "600 x 1400 mm, 2.008 W", "HZK", 398.00, 238.80,
     "ST", 1, "", "4012345040021", "FHK22-6014", "R40", [(5, 229.00)]),
    ("HK-33-900-800", "Flachheizkörper Typ 33", "900 x 800 mm, 2.266 W", "HZK", 455.00, 273.00,
     "ST", 1, "", "4012345040038", "FHK33-9008", "R40", []),
    ("BHK-1800", "Badheizkörper gerade", "1800 x 600 mm, weiß", "HZK", 268.00, 160.80, "ST", 1,
     "Handtuchwärmer mit Mittelanschluss 50 mm, auch für Elektrobetrieb nachrüstbar.",
     "4012345040045", "BADHK1800", "R40", []),
    ("TK-V", "Thermostatkopf mit Flüssigfühler", "Anschluss M30 x 1,5", "HZK", 24.90, 16.19, "ST",
     1, "", "4012345040052", "THERMKOPF", "R40", [(10, 15.40)]),
    ("HP-25-60", "Hocheffizienzpumpe 25-60", "Baulänge 180 mm", "PUM", 289.00, 187.85, "ST", 1,
     "Nassläufer-Umwälzpumpe mit EC-Motor, Energieeffizienzindex ≤ 0,20, "
     "Differenzdruck variabel/konstant, Entlüftungsfunktion.", "4012345050013", "HEPUMPE2560",
     "", []),
    ("ZP-15", "Zirkulationspumpe 15-14", "mit Zeitschaltuhr", "PUM", 198.00, 128.70, "ST", 1, "",
     "4012345050020", "ZIRKPUMPE", "", []),
    ("RT-FB-8", "Raumthermostat Funk", "8 Zonen, Display", "PUM", 149.00, 96.85, "ST", 1, "",
     "4012345050037", "RAUMTHERM", "", []),
    ("DS-15-9", "Rohrisolierung 15 x 9 mm", "PE-Schaum, 2 m", "DAM", 2.35, 1.41, "M", 2,
     "Wärmedämmung nach GEG, längsgeschlitzt, selbstklebend.", "4012345060012", "ISOL15",
     "", [(100, 1.30), (500, 1.22)]),
    ("DS-22-13", "Rohrisolierung 22 x 13 mm", "PE-Schaum, 2 m", "DAM", 3.10, 1.86, "M", 2, "",
     "4012345060029", "ISOL22", "", []),
    ("DS-KAU-28", "Kautschuk-Dämmschlauch 28 x 19 mm", "schwarz, 2 m", "DAM", 7.90, 4.74, "M", 2,
     "", "4012345060036", "KAUTSCH28", "", []),
    ("DB-01", "Dämmband selbstklebend", "50 mm x 15 m", "DAM", 12.40, 7.44, "RO", 1, "",
     "4012345060043", "DAEMMB", "", []),
    ("RS-15", "Rohrschelle 15 mm", "mit Gummieinlage, M8", "BEF", 1.95, 1.07, "ST", 50,
     "Zweischraubenschelle aus verzinktem Stahl mit schallschützender EPDM-Einlage, "
     "Anschlussmutter M8/M10.", "4012345070011", "SCHELLE15", "R50", [(250, 0.99), (1000, 0.92)]),
    ("RS-22", "Rohrschelle 22 mm", "mit Gummieinlage, M8", "BEF", 2.15, 1.18, "ST", 50, "",
     "4012345070028", "SCHELLE22", "R50", [(250, 1.09)]),
    ("DU-8-40", "Dübel 8 x 40 mm", "Nylon, Universal", "BEF", 9.80, 5.39, "PAK", 100, "",
     "4012345070035", "DUEBEL8", "R50", []),
    ("GS-M8", "Gewindestange M8 x 1000 mm", "verzinkt", "BEF", 3.45, 1.90, "ST", 10, "",
     "4012345070042", "GEWSTANGE8", "R50", []),
    ("SCH-6-60", "Schlüsselschraube 6 x 60 mm", "DIN 571, verzinkt", "BEF", 14.20, 7.81, "PAK", 100,
     "", "4012345070059", "SCHLUESS6", "R50", []),
    ("PZ-108", "Presszange für Kupfer 12-28 mm", "akkubetrieben, im Koffer", "WKZ", 2890.00, 2167.50,
     "ST", 1,
     "Akku-Pressmaschine 18 V mit 2 Akkus 4,0 Ah, Ladegerät und Pressbacken 15, 18, 22 und 28 mm. "
     "Im stabilen Transportkoffer, Wartungsintervall 40.000 Pressungen.",
     "4012345080010", "PRESSZANGE", "", []),
    ("RA-42", "Rohrabschneider 3-42 mm", "für Kupfer und Edelstahl", "WKZ", 64.90, 42.19, "ST", 1, "",
     "4012345080027", "ROHRABSCHN", "", []),
    ("RZ-2", "Rohrzange 2\"", "Schwedenmodell, 45°", "WKZ", 39.50, 25.68, "ST", 1, "",
     "4012345080034", "ROHRZANGE", "", []),
    ("BF-16", "Biegefeder 16 mm", "für Verbundrohr, außen", "WKZ", 18.30, 11.90, "ST", 1, "",
     "4012345080041", "BIEGEF16", "", []),
    ("LW-EL", "Lötwasser und Lötzinn-Set", "Weichlot Sn97Cu3, 250 g", "WKZ", 22.80, 14.82, "SET", 1,
     "Für Weichlötungen an Kupferrohren in der Trinkwasserinstallation, bleifrei.",
     "4012345080058", "LOETSET", "", []),
]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "Preisliste.xlsx"
    workbook = xlsxwriter.Workbook(path)
    # Fixed document properties, so that a new run gives the same workbook.
    workbook.set_properties({"title": "Preisliste", "author": "Beispiel-Großhandel",
                             "created": __import__("datetime").datetime(2024, 1, 15, 8, 0, 0)})
    sheet = workbook.add_worksheet("Preisliste")
    bold = workbook.add_format({"bold": True})
    money = workbook.add_format({"num_format": "#,##0.00"})
    wrap = workbook.add_format({"text_wrap": True})
    text = workbook.add_format({"num_format": "@"})

    for col, heading in enumerate(HEADINGS):
        sheet.write_string(0, col, heading, bold)

    for row, art in enumerate(ARTICLES, start=1):
        (number, name1, name2, group, list_price, customer_price, unit, packing, long_text, ean,
         match, discount, graduated) = art
        group_name, main_group, main_group_name = GROUPS[group]
        sheet.write_string(row, 0, number)
        sheet.write_string(row, 1, name1)
        sheet.write_string(row, 2, name2)
        sheet.write_string(row, 3, group)
        sheet.write_string(row, 4, group_name)
        sheet.write_number(row, 5, list_price, money)
        sheet.write_number(row, 6, customer_price, money)
        sheet.write_string(row, 7, unit)
        sheet.write_number(row, 8, packing)
        if long_text:
            sheet.write_string(row, 9, long_text, wrap)
        sheet.write_string(row, 10, ean, text)
        sheet.write_string(row, 11, match)
        if discount:
            rate, discount_name = DISCOUNTS[discount]
            sheet.write_string(row, 12, discount)
            sheet.write_string(row, 13, rate)
            sheet.write_string(row, 14, discount_name)
        for slot, (quantity, price) in enumerate(graduated):
            sheet.write_number(row, 15 + 2 * slot, quantity)
            sheet.write_number(row, 16 + 2 * slot, price, money)
        sheet.write_string(row, 25, main_group)
        sheet.write_string(row, 26, main_group_name)

    sheet.freeze_panes(1, 0)
    sheet.set_column(0, 0, 16)
    sheet.set_column(1, 2, 32)
    sheet.set_column(9, 9, 60)
    workbook.close()


if __name__ == "__main__":
    main()
