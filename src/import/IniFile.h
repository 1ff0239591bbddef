#pragma once

#include <cstdint>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace zz {

// A sectioned key=value text file as users write them by hand (the mapping file).
// Section and key names are compared without regard to case; the value is the text after the
// first "=", trimmed, and loses a pair of enclosing double quotes. Lines starting with ";" or
// "#" are comments. Of duplicate keys the first wins, also across repeated sections.
// The content is read as UTF-8 when it is valid UTF-8, as UTF-16 after a UTF-16 byte-order
// mark, else as Windows-1252; a UTF-8 byte-order mark is skipped; CR LF, LF and lone CR end
// lines. A file that is no text (NUL bytes, a folder, unreadable, too large) reads as an
// empty file through the constructor, which logs why; read() tells the caller. Reading never
// throws and never blocks on a pipe or a device: only regular files are opened.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path);

    // The file at `path`; std::nullopt when it cannot be read as text, and `cause` then says why
    // in one German sentence (no such file, a folder, no regular file, cannot be opened, over
    // 4 MiB, a NUL byte, broken UTF-16).
    static std::optional<IniFile> read(const QString& path, QString& cause);

    static IniFile fromData(const QByteArray& content);

    bool contains(const QString& section, const QString& key) const;
    // The value, or `defaultValue` when the key is absent.
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The value as a whole number (an optional sign, then decimal digits or "0x" and hexadecimal
    // digits); a value that is no whole number counts as absent.
    std::optional<std::int64_t> wholeNumber(const QString& section, const QString& key) const;
    std::int64_t readInteger(const QString& section, const QString& key, std::int64_t defaultValue) const;

private:
    void parse(const QString& text);
    static QString lookupKey(const QString& section, const QString& key);

    QHash<QString, QString> m_values;
};

// One section of a file to write: its name and its keys with their values, in order.
struct IniSection {
    QString name;
    QList<std::pair<QString, QString>> entries;
};

// Writes a sectioned key=value file that IniFile reads back to the same values: the comment
// lines first (each after "; "), then the sections; UTF-8, CR LF line ends. A value with blanks
// at either end, or one that starts and ends with a double quote, is written in quotes. The file
// is replaced whole through QSaveFile or left as it was. Throws zz::Error naming the file and the
// cause, also for a text the format cannot hold (a line break or other control character, a key
// with "=" or starting with ";", "#" or "[", a section name with "]").
void WriteIniFile(const QString& path, const QList<IniSection>& sections, const QStringList& comments = {});

} // namespace zz
