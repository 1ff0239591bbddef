#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <QString>
#include <QStringView>
#include <vector>

namespace zz {

enum class CsvEncoding { Utf8, Cp1252, Utf16LE, Utf16BE, MacRoman };

// A text file read in chunks as bytes in which separators, quotes and line ends are ASCII: UTF-8
// (with or without byte-order mark), Windows-1252, Mac Roman, or UTF-16 with a byte-order mark,
// which is handed on as UTF-8. Without a byte-order mark the file is UTF-8 when all of it is
// valid UTF-8; otherwise Mac Roman when its first MiB holds more German letters read as Mac Roman
// than read as Windows-1252 (LooksLikeMacRoman), Windows-1252 else. A Ctrl-Z as the very last
// character (an old end-of-file mark) is dropped. Failures throw zz::Error with the cause only.
// True when the bytes read as German text in Mac Roman rather than in Windows-1252: the bytes
// of ä ö ü ß in Mac Roman next to an ASCII letter and of Ä Ö Ü before one (in Windows-1252 they
// are signs that stand apart from words: š Ÿ § € … †), with the bytes that Windows-1252 leaves
// undefined, outnumber the bytes of those letters in Windows-1252.
bool LooksLikeMacRoman(const char* data, std::size_t size);

class CsvTextFile {
public:
    CsvTextFile();
    ~CsvTextFile();
    CsvTextFile(const CsvTextFile&) = delete;
    CsvTextFile& operator=(const CsvTextFile&) = delete;

    // `busy` is called now and then while a large file is checked for UTF-8.
    void open(const QString& path, const std::function<void()>& busy);
    CsvEncoding encoding() const;
    // Back to the first character after the byte-order mark.
    void rewind();
    // The most bytes that read() can still give.
    std::size_t bytesLeft() const;
    // Up to `capacity` bytes into `out` (at least 8); 0 at the end of the file.
    std::size_t read(char* out, std::size_t capacity);

    // The text of bytes that read() gave, appended to `out` (whose capacity is enough when it
    // has room for one unit per byte).
    static void Decode(CsvEncoding encoding, const char* data, std::size_t size, QString& out);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace zz
