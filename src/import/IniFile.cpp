/*
 * Reads and writes sectioned key=value text. Reading goes from the checks on the path through
 * Decode to parse, which fills one hash; the constructor and read differ only in how they report a
 * failure, and fromData starts at Decode. Storing and looking up both build their hash key with
 * lookupKey, which is what makes names match without regard to case. WriteIniFile checks each text
 * against what parse would make of it and has the whole content ready before it opens the file.
 */
#include "import/IniFile.h"

#include "support/Cp1252.h"
#include "support/DeviceNames.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// A mapping file is a few hundred bytes; anything near this size is no mapping file.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

// The text of the file, or std::nullopt when it is no text.
std::optional<QString> Decode(QByteArray bytes)
{
    // Byte-order marks come first: UTF-16 text with ASCII letters is full of NUL bytes and would
    // fail the NUL test below. After a UTF-8 mark the rest still takes the ordinary path,
    // including the Windows-1252 fallback.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        const QString text = decoder(bytes.sliced(2));
        if (decoder.hasError() || text.contains(QChar(u'\0')))
            return std::nullopt;
        return text;
    }
    if (bytes.contains('\0'))
        return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end of the data an error instead of a
    // state kept for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so hasError() has a meaning only
    // after this line.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

// True when the text holds a line break or another control character except the tab.
bool HasControlCharacter(QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 32 && ch != u'\t')
            return true;
    }
    return false;
}

// Why the text cannot stand in a file of this format; empty when it can.
QString SectionProblem(const QString& name)
{
    // parse trims the name and ends it at the first "]", so "A]B" would come back as "A".
    if (name.isEmpty() || TrimmedView(name) != name || HasControlCharacter(name) || name.contains(u']'))
        return u"Der Abschnittsname „%1“ ist so nicht speicherbar."_s.arg(name);
    return {};
}

QString KeyProblem(const QString& key)
{
    // parse splits at the first "=": the key "a=b" with value "c" would come back as key "a" with
    // value "b=c". The three leading characters would turn the entry into a comment or a section
    // header; further inside a key they do no harm.
    if (key.isEmpty() || TrimmedView(key) != key || HasControlCharacter(key) || key.contains(u'=') ||
        key.startsWith(u';') || key.startsWith(u'#') || key.startsWith(u'['))
        return u"Der Schlüssel „%1“ ist so nicht speicherbar."_s.arg(key);
    return {};
}

QString ValueProblem(const QString& key, const QString& value)
{
    // An "=" needs no check here, since parse leaves everything after the first one in the value.
    if (HasControlCharacter(value))
        return u"Der Wert von „%1“ enthält einen Zeilenumbruch oder ein Steuerzeichen."_s.arg(key);
    return {};
}

// The value as it is written: in quotes where reading would otherwise change it.
QString WrittenValue(const QString& value)
{
    // parse takes off one pair of quotes, so a value that already has a pair gets a second one. A
    // lone quote character is no pair, here as in parse, and is written as it is.
    const bool quoted = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    if (TrimmedView(value) != value || quoted)
        return u'"' + value + u'"';
    return value;
}

} // namespace

void WriteIniFile(const QString& path, const QList<IniSection>& sections, const QStringList& comments)
{
    // Always throws, so the code after a call to it runs only when the check before it has passed.
    const auto fail = [&path](const QString& cause) {
        throw Error(
            u"Die Datei %1 kann nicht geschrieben werden: %2"_s.arg(QDir::toNativeSeparators(path), cause));
    };
    QString text;
    for (const QString& comment : comments) {
        // The part after a line break would stand without "; " and could be read as an entry.
        if (HasControlCharacter(comment))
            fail(u"Ein Kommentar enthält einen Zeilenumbruch."_s);
        text += u"; "_s + comment + u"\r\n"_s;
    }
    for (const IniSection& section : sections) {
        if (const QString problem = SectionProblem(section.name); !problem.isEmpty())
            fail(problem);
        if (!text.isEmpty())
            text += u"\r\n"_s;
        text += u'[' + section.name + u"]\r\n"_s;
        for (const auto& [key, value] : section.entries) {
            if (const QString problem = KeyProblem(key); !problem.isEmpty())
                fail(problem);
            if (const QString problem = ValueProblem(key, value); !problem.isEmpty())
                fail(problem);
            text += key + u'=' + WrittenValue(value) + u"\r\n"_s;
        }
    }

#ifdef Q_OS_WIN
    if (const QString device = WindowsDeviceName(path); !device.isEmpty())
        fail(u"Das ist ein Gerät (%1), keine Datei."_s.arg(device));
#endif
    // QSaveFile writes to a temporary file and puts it in place only in commit(). An exception
    // before that destroys the object and leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

IniFile::IniFile(const QString& path)
{
    QString cause;
    // read builds its result with the default constructor, so this does not recurse. On failure
    // the hash stays empty and each lookup finds its key absent.
    if (std::optional<IniFile> ini = read(path, cause))
        *this = std::move(*ini);
    else
        WriteLog(cause + u" "_s + path, 1);
}

std::optional<IniFile> IniFile::read(const QString& path, QString& cause)
{
#ifdef Q_OS_WIN
    // Windows opens a device in the place of a file of a reserved name, whatever its folder:
    // NUL reads as empty, CON waits for the console.
    if (const QString device = WindowsDeviceName(path); !device.isEmpty()) {
        cause = u"Das ist ein Gerät (%1), keine Datei."_s.arg(device);
        return std::nullopt;
    }
#endif
    // Looked at before opening: opening a pipe for reading waits for its writer.
    const QFileInfo info(path);
    if (!info.exists()) {
        cause = u"Die Datei gibt es nicht."_s;
        return std::nullopt;
    }
    if (info.isDir()) {
        cause = u"Das ist ein Ordner, keine Datei."_s;
        return std::nullopt;
    }
    if (!info.isFile()) {
        cause = u"Das ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät)."_s;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cause = u"Sie lässt sich nicht öffnen: "_s + file.errorString();
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so that a file of 4194304 bytes passes and one of
    // 4194305 is noticed without loading the rest.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize) {
        cause = u"Sie ist größer als 4 MiB und damit keine Textdatei dieser Art."_s;
        return std::nullopt;
    }
    // A failed read can return no bytes, just like an empty file; only error() tells them apart.
    if (file.error() != QFileDevice::NoError) {
        cause = u"Sie lässt sich nicht lesen: "_s + file.errorString();
        return std::nullopt;
    }
    const std::optional<QString> text = Decode(bytes);
    if (!text) {
        // Decode worked on its own copy, so the mark is still in `bytes` and shows which of its
        // two refusals happened.
        cause = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
                    ? u"Sie ist kein gültiger UTF-16-Text."_s
                    : u"Sie ist keine Textdatei: Sie enthält ein NUL-Byte (UTF-16 ohne Byte-Order-Mark "
                      u"wird nicht erkannt; gelesen werden UTF-8, UTF-16 mit Byte-Order-Mark und "
                      u"Windows-1252)."_s;
        return std::nullopt;
    }
    IniFile ini;
    ini.parse(*text);
    return ini;
}

IniFile IniFile::fromData(const QByteArray& content)
{
    IniFile ini;
    // Content that is no text leaves the object empty, with neither a log entry nor a cause.
    if (const std::optional<QString> text = Decode(content))
        ini.parse(*text);
    return ini;
}

void IniFile::parse(const QString& text)
{
    // Keys before the first header are stored under the empty section name.
    QString section;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = TrimmedView(QStringView(text).sliced(pos, end - pos));
        // Steps over one line end: in "a\r\nb" `end` is 1 and `pos` goes to 2, then 3; a lone CR
        // or LF moves it by one. Without this step the loop would stay on the same character.
        pos = end;
        if (pos < n && text[pos] == u'\r')
            ++pos;
        if (pos < n && text[pos] == u'\n' && (pos == end || text[pos - 1] == u'\r'))
            ++pos;

        // Tested on the trimmed line, so an indented comment counts too. A ";" after a value is
        // part of that value.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // For "[Map]" `close` is 4 and three characters are taken. Without a "]" the rest of
            // the line is the name, and text after a "]" is ignored.
            const qsizetype close = line.indexOf(u']');
            section = TrimmedView(line.sliced(1, (close < 0 ? line.size() : close) - 1)).toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = lookupKey(section, TrimmedView(line.first(equals)).toString());
        // insert would replace the stored value, so this test is what lets the first of several
        // equal keys win.
        if (m_values.contains(key))
            continue;
        QStringView value = TrimmedView(line.sliced(equals + 1));
        // Taking the quotes off after trimming keeps blanks inside them.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.sliced(1, value.size() - 2);
        m_values.insert(key, value.toString());
    }
}

QString IniFile::lookupKey(const QString& section, const QString& key)
{
    // Parsed names hold no line feed, so the separator keeps section "a" with key "bc" apart from
    // section "ab" with key "c".
    return section.toCaseFolded() + QChar(u'\n') + key.toCaseFolded();
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return m_values.contains(lookupKey(section, key));
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    // A key that is present with an empty value gives the empty text, not the default.
    return m_values.value(lookupKey(section, key), defaultValue);
}

std::optional<std::int64_t> IniFile::wholeNumber(const QString& section, const QString& key) const
{
    const auto it = m_values.constFind(lookupKey(section, key));
    if (it == m_values.cend())
        return std::nullopt;
    return ParseIniNumber(*it);
}

std::int64_t IniFile::readInteger(const QString& section, const QString& key, std::int64_t defaultValue) const
{
    // A stored 0 is a number and is returned; the default is for an absent key or a value that is
    // no whole number.
    return wholeNumber(section, key).value_or(defaultValue);
}

} // namespace zz
