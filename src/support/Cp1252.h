#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zz {

// Windows-1252: the one converter for fixed texts, saving and the ZUREZERE code page.

// The Windows-1252 byte of a UTF-16 code unit, or '?' where Windows-1252 has no character
// (a surrogate, as half of a character outside the BMP, also gives '?').
char ToCp1252Char(char16_t c);

// Every character to its Windows-1252 byte; a character outside the BMP becomes one '?'.
QByteArray ToCp1252(QStringView text);

// The UTF-16 code unit of a Windows-1252 byte.
char16_t FromCp1252Char(unsigned char byte);
QString FromCp1252(const char* data, qsizetype size);
inline QString FromCp1252(const QByteArray& bytes)
{
    return FromCp1252(bytes.constData(), bytes.size());
}

} // namespace zz
