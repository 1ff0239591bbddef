#pragma once

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace zz {

// How the archive of a file set words a failure of libzip after "konnte nicht ... werden: ".
enum class ZipArchiveCause {
    Damaged, // "das vorhandene Archiv ist beschädigt"
    System,  // the system's cause: the row's errno, else the one libzip keeps, else EIO
    Code,    // "Fehler im Archiv (<code>)"
};

// The table behind libzip's failures in German (import/xlsx/ZipErrorText for the workbook
// reader, archive/ArchiveErrorText for the file set's archive): each of libzip's codes, in the
// order and with the numbers of zip.h's ZIP_ER_*, with its German text and the archive's way of
// naming it. Only code that includes zip.h reports libzip's failures; it checks the numbers with
// ZipErrorRowsAre, so that this layer needs no libzip.
struct ZipErrorRow {
    int code;
    const char* german;
    ZipArchiveCause archive;
    int systemErrno; // for ZipArchiveCause::System: the errno to name, 0 for the one libzip keeps
};

inline constexpr ZipErrorRow ZipErrorRows[] = {
    {0 /* OK */, "kein Fehler", ZipArchiveCause::Code, 0},
    {1 /* MULTIDISK */, "ZIP-Archive über mehrere Datenträger werden nicht unterstützt",
     ZipArchiveCause::Damaged, 0},
    {2 /* RENAME */, "die temporäre Datei konnte nicht umbenannt werden", ZipArchiveCause::System, 0},
    {3 /* CLOSE */, "das ZIP-Archiv konnte nicht abgeschlossen werden", ZipArchiveCause::System, 0},
    {4 /* SEEK */, "Fehler beim Positionieren", ZipArchiveCause::System, 0},
    {5 /* READ */, "Lesefehler", ZipArchiveCause::System, 0},
    {6 /* WRITE */, "Schreibfehler", ZipArchiveCause::System, 0},
    {7 /* CRC */, "die Prüfsumme stimmt nicht (CRC-Fehler)", ZipArchiveCause::Damaged, 0},
    {8 /* ZIPCLOSED */, "das ZIP-Archiv wurde schon geschlossen", ZipArchiveCause::Code, 0},
    {9 /* NOENT */, "der Eintrag existiert nicht", ZipArchiveCause::System, ENOENT},
    {10 /* EXISTS */, "der Eintrag gibt es schon", ZipArchiveCause::System, EEXIST},
    {11 /* OPEN */, "die Datei kann nicht geöffnet werden", ZipArchiveCause::System, 0},
    {12 /* TMPOPEN */, "die temporäre Datei kann nicht angelegt werden", ZipArchiveCause::System, 0},
    {13 /* ZLIB */, "Fehler beim Entpacken (zlib)", ZipArchiveCause::Damaged, 0},
    {14 /* MEMORY */, "kein Arbeitsspeicher mehr", ZipArchiveCause::System, ENOMEM},
    {15 /* CHANGED */, "der Eintrag wurde geändert", ZipArchiveCause::Code, 0},
    {16 /* COMPNOTSUPP */, "das Packverfahren wird nicht unterstützt", ZipArchiveCause::Damaged, 0},
    {17 /* EOF */, "die Datei endet zu früh", ZipArchiveCause::Damaged, 0},
    {18 /* INVAL */, "ungültiges Argument", ZipArchiveCause::Code, 0},
    {19 /* NOZIP */, "die Datei ist kein ZIP-Archiv", ZipArchiveCause::Damaged, 0},
    {20 /* INTERNAL */, "interner Fehler der ZIP-Bibliothek", ZipArchiveCause::Code, 0},
    {21 /* INCONS */, "das ZIP-Archiv ist in sich widersprüchlich (beschädigt)", ZipArchiveCause::Damaged, 0},
    {22 /* REMOVE */, "die Datei kann nicht gelöscht werden", ZipArchiveCause::System, 0},
    {23 /* DELETED */, "der Eintrag wurde gelöscht", ZipArchiveCause::Code, 0},
    {24 /* ENCRNOTSUPP */, "das Verschlüsselungsverfahren wird nicht unterstützt", ZipArchiveCause::Damaged,
     0},
    {25 /* RDONLY */, "das ZIP-Archiv ist schreibgeschützt", ZipArchiveCause::System, EROFS},
    {26 /* NOPASSWD */, "das ZIP-Archiv ist verschlüsselt, und es wurde kein Kennwort angegeben",
     ZipArchiveCause::Code, 0},
    {27 /* WRONGPASSWD */, "falsches Kennwort", ZipArchiveCause::Code, 0},
    {28 /* OPNOTSUPP */, "die Operation wird nicht unterstützt", ZipArchiveCause::Code, 0},
    {29 /* INUSE */, "die Ressource ist noch in Gebrauch", ZipArchiveCause::Code, 0},
    {30 /* TELL */, "die Position kann nicht ermittelt werden", ZipArchiveCause::Code, 0},
    {31 /* COMPRESSED_DATA */, "die gepackten Daten sind ungültig", ZipArchiveCause::Code, 0},
    {32 /* CANCELLED */, "die Operation wurde abgebrochen", ZipArchiveCause::Code, 0},
};

// The row of libzip's code, nullptr for a code the table does not know (a later libzip's).
constexpr const ZipErrorRow* FindZipError(int code)
{
    for (const ZipErrorRow& row : ZipErrorRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// True when `codes` (zip.h's ZIP_ER_*, from ZIP_ER_OK on) are the table's codes, in its order.
constexpr bool ZipErrorRowsAre(std::initializer_list<int> codes)
{
    if (codes.size() != std::size(ZipErrorRows))
        return false;
    std::size_t i = 0;
    for (const int code : codes)
        if (ZipErrorRows[i++].code != code)
            return false;
    return true;
}

} // namespace zz
