/*
 * Two constant tables give failed system calls their German cause: SystemErrorRows is keyed by
 * errno value and, on Windows only, WindowsErrorRows by the system's own codes. SystemErrorText
 * searches the first through SystemErrors(), WindowsErrorText reads the second directly; both go
 * row by row, stop at the first equal code and name an unlisted one by its number. The tables are
 * fixed at compile time, so they need no set-up and hold no changing state.
 */
#pragma once

#include <cerrno>
#ifdef _WIN32
#include <winerror.h>
#endif

namespace zz {

// The table behind SystemErrorText and GermanCauses: each errno with the text the C library
// gives for it in the C locale (as Qt's file error texts carry it) and the German cause. Values
// a system does not have are left out.
struct SystemError {
    // The key, compared with == alone, so the rows need no order. The macro supplies the
    // platform's number: ENOTEMPTY is 39 on Linux and 41 in Microsoft's library, and the one row
    // fits both. If two rows had the same number, SystemErrorText would stop at the first and
    // never reach the second.
    int code;
    // The wording is that of glibc, such as "Inappropriate ioctl for device" for ENOTTY, and
    // should not be polished: with a changed word it would no longer equal the library's message.
    // SystemErrorText does not read this field; it chooses by `code` alone.
    const char* english;
    // A fragment without a full stop, as it stands after a file's name and a colon. The bytes must
    // be UTF-8, because SystemErrorText passes them to QString::fromUtf8: the ß of "zu groß" is
    // the two bytes C3 9F, and a compiler set to store narrow strings in another code page would
    // spoil it. The pointer refers to a literal, so nobody frees it.
    const char* german;
};

// Each row but the first sits behind the #ifdef of its own macro, so a header without, say,
// EMEDIUMTYPE shortens the table instead of breaking the build. On Linux EWOULDBLOCK is the same
// number as EAGAIN, so a row added for it would never be found. An example from there: ENOSPC is
// 28, the search passes the rows with other numbers and returns "kein Speicherplatz mehr".
inline constexpr SystemError SystemErrorRows[] = {
    {0, "Success", "kein Fehler"},
#ifdef EPERM
    {EPERM, "Operation not permitted", "die Operation ist nicht erlaubt"},
#endif
#ifdef ENOENT
    {ENOENT, "No such file or directory", "die Datei oder der Ordner existiert nicht"},
#endif
#ifdef ESRCH
    {ESRCH, "No such process", "den Prozess gibt es nicht"},
#endif
#ifdef EINTR
    {EINTR, "Interrupted system call", "der Aufruf wurde unterbrochen"},
#endif
#ifdef EIO
    {EIO, "Input/output error", "ein Ein-/Ausgabefehler des Datenträgers"},
#endif
#ifdef ENXIO
    {ENXIO, "No such device or address", "das Gerät oder die Adresse gibt es nicht"},
#endif
#ifdef E2BIG
    {E2BIG, "Argument list too long", "die Argumentliste ist zu lang"},
#endif
#ifdef ENOEXEC
    {ENOEXEC, "Exec format error", "die Datei ist kein ausführbares Programm"},
#endif
#ifdef EBADF
    {EBADF, "Bad file descriptor", "ungültiger Dateideskriptor"},
#endif
#ifdef ECHILD
    {ECHILD, "No child processes", "es gibt keinen Kindprozess"},
#endif
#ifdef EAGAIN
    {EAGAIN, "Resource temporarily unavailable", "die Ressource ist vorübergehend nicht verfügbar"},
#endif
#ifdef ENOMEM
    {ENOMEM, "Cannot allocate memory", "kein Arbeitsspeicher mehr"},
#endif
#ifdef EACCES
    {EACCES, "Permission denied", "keine Berechtigung"},
#endif
#ifdef EFAULT
    {EFAULT, "Bad address", "ungültige Adresse"},
#endif
#ifdef EBUSY
    {EBUSY, "Device or resource busy", "das Gerät oder die Ressource ist belegt"},
#endif
#ifdef EEXIST
    {EEXIST, "File exists", "die Datei gibt es schon"},
#endif
#ifdef EXDEV
    {EXDEV, "Invalid cross-device link", "ein Verschieben zwischen Dateisystemen ist nicht möglich"},
#endif
#ifdef ENODEV
    {ENODEV, "No such device", "das Gerät gibt es nicht"},
#endif
#ifdef ENOTDIR
    {ENOTDIR, "Not a directory", "ein Teil des Pfades ist kein Ordner"},
#endif
#ifdef EISDIR
    {EISDIR, "Is a directory", "das ist ein Ordner"},
#endif
#ifdef EINVAL
    {EINVAL, "Invalid argument", "ungültiges Argument"},
#endif
#ifdef ENFILE
    {ENFILE, "Too many open files in system", "zu viele offene Dateien im System"},
#endif
#ifdef EMFILE
    {EMFILE, "Too many open files", "zu viele offene Dateien"},
#endif
#ifdef ENOTTY
    {ENOTTY, "Inappropriate ioctl for device", "ungeeignete Operation für das Gerät"},
#endif
#ifdef ETXTBSY
    {ETXTBSY, "Text file busy", "die Programmdatei ist in Gebrauch"},
#endif
#ifdef EFBIG
    {EFBIG, "File too large", "die Datei ist zu groß"},
#endif
#ifdef ENOSPC
    {ENOSPC, "No space left on device", "kein Speicherplatz mehr"},
#endif
#ifdef ESPIPE
    {ESPIPE, "Illegal seek", "die Position kann nicht gesetzt werden"},
#endif
#ifdef EROFS
    {EROFS, "Read-only file system", "das Dateisystem ist schreibgeschützt"},
#endif
#ifdef EMLINK
    {EMLINK, "Too many links", "zu viele Verknüpfungen"},
#endif
#ifdef EPIPE
    {EPIPE, "Broken pipe", "die Gegenseite der Pipe ist geschlossen"},
#endif
#ifdef EDOM
    {EDOM, "Numerical argument out of domain", "das Argument liegt außerhalb des Definitionsbereichs"},
#endif
#ifdef ERANGE
    {ERANGE, "Numerical result out of range", "das Ergebnis liegt außerhalb des Wertebereichs"},
#endif
#ifdef EDEADLK
    {EDEADLK, "Resource deadlock avoided", "eine Verklemmung wurde vermieden"},
#endif
#ifdef ENAMETOOLONG
    {ENAMETOOLONG, "File name too long", "der Dateiname ist zu lang"},
#endif
#ifdef ENOLCK
    {ENOLCK, "No locks available", "keine Sperren verfügbar"},
#endif
#ifdef ENOSYS
    {ENOSYS, "Function not implemented", "die Funktion ist nicht verfügbar"},
#endif
#ifdef ENOTEMPTY
    {ENOTEMPTY, "Directory not empty", "der Ordner ist nicht leer"},
#endif
#ifdef ELOOP
    {ELOOP, "Too many levels of symbolic links", "zu viele Ebenen symbolischer Verknüpfungen"},
#endif
#ifdef ENODATA
    {ENODATA, "No data available", "keine Daten verfügbar"},
#endif
#ifdef ETIME
    {ETIME, "Timer expired", "die Zeit ist abgelaufen"},
#endif
#ifdef ENOLINK
    {ENOLINK, "Link has been severed", "die Verbindung wurde getrennt"},
#endif
#ifdef EPROTO
    {EPROTO, "Protocol error", "ein Protokollfehler"},
#endif
#ifdef EOVERFLOW
    {EOVERFLOW, "Value too large for defined data type", "der Wert ist zu groß für den Datentyp"},
#endif
#ifdef EILSEQ
    {EILSEQ, "Invalid or incomplete multibyte or wide character", "ungültiges oder unvollständiges Zeichen"},
#endif
#ifdef ENOTSOCK
    {ENOTSOCK, "Socket operation on non-socket", "das ist kein Socket"},
#endif
#ifdef EOPNOTSUPP
    {EOPNOTSUPP, "Operation not supported", "die Operation wird nicht unterstützt"},
#endif
#ifdef EADDRINUSE
    {EADDRINUSE, "Address already in use", "die Adresse wird schon verwendet"},
#endif
#ifdef ENETDOWN
    {ENETDOWN, "Network is down", "das Netzwerk ist nicht verfügbar"},
#endif
#ifdef ENETUNREACH
    {ENETUNREACH, "Network is unreachable", "das Netzwerk ist nicht erreichbar"},
#endif
#ifdef ECONNABORTED
    {ECONNABORTED, "Software caused connection abort", "die Verbindung wurde abgebrochen"},
#endif
#ifdef ECONNRESET
    {ECONNRESET, "Connection reset by peer", "die Verbindung wurde von der Gegenseite zurückgesetzt"},
#endif
#ifdef ENOBUFS
    {ENOBUFS, "No buffer space available", "kein Pufferspeicher verfügbar"},
#endif
#ifdef ENOTCONN
    {ENOTCONN, "Transport endpoint is not connected", "die Verbindung besteht nicht"},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, "Connection timed out", "die Zeit für die Verbindung ist abgelaufen"},
#endif
#ifdef ECONNREFUSED
    {ECONNREFUSED, "Connection refused", "die Verbindung wurde abgelehnt"},
#endif
#ifdef EHOSTUNREACH
    {EHOSTUNREACH, "No route to host", "der Rechner ist nicht erreichbar"},
#endif
#ifdef ESTALE
    {ESTALE, "Stale file handle", "die Dateikennung ist veraltet (Netzlaufwerk)"},
#endif
#ifdef EREMOTEIO
    {EREMOTEIO, "Remote I/O error", "ein Ein-/Ausgabefehler auf der Gegenseite"},
#endif
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded", "das Speicherkontingent ist erschöpft"},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, "No medium found", "kein Datenträger eingelegt"},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, "Wrong medium type", "falscher Datenträgertyp"},
#endif
#ifdef ECANCELED
    {ECANCELED, "Operation canceled", "die Operation wurde abgebrochen"},
#endif
#ifdef EOWNERDEAD
    {EOWNERDEAD, "Owner died", "der Besitzer ist beendet"},
#endif
};

// Returns a reference to the array itself, so its length, which differs from system to system,
// stays part of the type and a range-based for can walk it. With plain `auto` the array would
// decay to a pointer and the loop in SystemErrorText would not compile.
inline constexpr auto& SystemErrors()
{
    return SystemErrorRows;
}

#ifdef _WIN32

// Windows reports most failures by codes of its own (GetLastError), not by errno values: each
// with its German cause, the same words as the errno value of the same meaning. The system's own
// texts of these codes follow the language of the Windows installed.
struct WindowsErrorRow {
    // Unsigned like the parameter of WindowsErrorText, so the comparison mixes no signs. A code
    // that comes by way of WindowsError has kept only its low 16 bits: 0x80070020 becomes 0x0020,
    // which is 32 and finds ERROR_SHARING_VIOLATION. A row with a code above 0xFFFF could
    // therefore be found only by calling WindowsErrorText directly.
    unsigned long code;
    // UTF-8 as well. Wording shared with SystemErrorRows has to change in both tables, or the same
    // failure reads differently depending on which kind of code reported it.
    const char* german;
};

// These numbers overlap the errno values but mean other things: 5 is ERROR_ACCESS_DENIED here and
// EIO there. A Windows code must therefore reach SystemErrorText through WindowsError, or a
// refused access would be reported as an input/output error. Several codes may share one text, as
// ERROR_HANDLE_DISK_FULL and ERROR_DISK_FULL do, but each code needs a row of its own.
inline constexpr WindowsErrorRow WindowsErrorRows[] = {
    {ERROR_SUCCESS, "kein Fehler"},
    {ERROR_INVALID_FUNCTION, "die Funktion wird nicht unterstützt"},
    {ERROR_FILE_NOT_FOUND, "die Datei oder der Ordner existiert nicht"},
    {ERROR_PATH_NOT_FOUND, "die Datei oder der Ordner existiert nicht"},
    {ERROR_TOO_MANY_OPEN_FILES, "zu viele offene Dateien"},
    {ERROR_ACCESS_DENIED, "keine Berechtigung"},
    {ERROR_INVALID_HANDLE, "ungültiger Dateideskriptor"},
    {ERROR_NOT_ENOUGH_MEMORY, "kein Arbeitsspeicher mehr"},
    {ERROR_OUTOFMEMORY, "kein Arbeitsspeicher mehr"},
    {ERROR_INVALID_DRIVE, "das Laufwerk gibt es nicht"},
    {ERROR_NOT_SAME_DEVICE, "ein Verschieben zwischen Dateisystemen ist nicht möglich"},
    {ERROR_WRITE_PROTECT, "der Datenträger ist schreibgeschützt"},
    {ERROR_NOT_READY, "das Laufwerk ist nicht bereit"},
    {ERROR_CRC, "ein Ein-/Ausgabefehler des Datenträgers"},
    {ERROR_WRITE_FAULT, "ein Ein-/Ausgabefehler des Datenträgers"},
    {ERROR_READ_FAULT, "ein Ein-/Ausgabefehler des Datenträgers"},
    {ERROR_GEN_FAILURE, "ein Ein-/Ausgabefehler des Datenträgers"},
    {ERROR_IO_DEVICE, "ein Ein-/Ausgabefehler des Datenträgers"},
    {ERROR_SHARING_VIOLATION, "die Datei wird von einem anderen Programm verwendet"},
    {ERROR_LOCK_VIOLATION, "ein anderes Programm hat die Datei gesperrt"},
    {ERROR_HANDLE_DISK_FULL, "kein Speicherplatz mehr"},
    {ERROR_DISK_FULL, "kein Speicherplatz mehr"},
    {ERROR_NOT_SUPPORTED, "die Operation wird nicht unterstützt"},
    {ERROR_BAD_NETPATH, "der Netzwerkpfad wurde nicht gefunden"},
    {ERROR_DEV_NOT_EXIST, "das Netzwerkgerät ist nicht mehr verfügbar"},
    {ERROR_UNEXP_NET_ERR, "ein unerwarteter Netzwerkfehler"},
    {ERROR_NETNAME_DELETED, "die Netzwerkverbindung ist nicht mehr verfügbar"},
    {ERROR_NETWORK_ACCESS_DENIED, "der Zugriff auf das Netzwerk wurde verweigert"},
    {ERROR_BAD_NET_NAME, "die Netzwerkfreigabe wurde nicht gefunden"},
    {ERROR_FILE_EXISTS, "die Datei gibt es schon"},
    {ERROR_ALREADY_EXISTS, "die Datei gibt es schon"},
    {ERROR_CANNOT_MAKE, "die Datei oder der Ordner kann nicht angelegt werden"},
    {ERROR_INVALID_PARAMETER, "ungültiges Argument"},
    {ERROR_BROKEN_PIPE, "die Gegenseite der Pipe ist geschlossen"},
    {ERROR_SEM_TIMEOUT, "die Zeit ist abgelaufen"},
    {ERROR_INVALID_NAME, "der Datei- oder Ordnername ist ungültig"},
    {ERROR_DIR_NOT_EMPTY, "der Ordner ist nicht leer"},
    {ERROR_BUSY, "das Gerät oder die Ressource ist belegt"},
    {ERROR_FILENAME_EXCED_RANGE, "der Dateiname ist zu lang"},
    {ERROR_DIRECTORY, "das ist kein Ordner"},
    {ERROR_DELETE_PENDING, "die Datei wird gerade gelöscht"},
    {ERROR_OPERATION_ABORTED, "die Operation wurde abgebrochen"},
    {ERROR_NO_MEDIA_IN_DRIVE, "kein Datenträger eingelegt"},
    {ERROR_USER_MAPPED_FILE, "die Datei ist in einem anderen Programm geöffnet"},
    {ERROR_PRIVILEGE_NOT_HELD, "dem Benutzer fehlt das nötige Recht"},
    {ERROR_NO_SYSTEM_RESOURCES, "nicht genügend Systemressourcen"},
    {ERROR_TIMEOUT, "die Zeit ist abgelaufen"},
    {ERROR_CANT_ACCESS_FILE, "auf die Datei kann nicht zugegriffen werden"},
    {ERROR_CANT_RESOLVE_FILENAME, "zu viele Ebenen symbolischer Verknüpfungen"},
};

#endif

} // namespace zz
