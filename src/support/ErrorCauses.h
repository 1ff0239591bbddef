#pragma once

#include <exception>
#include <QString>

namespace zz {

// `text` with every English cause that the system or Qt put into it replaced by its German one:
// the C library's error texts of the C locale (which Qt's file error texts carry when the
// program runs without a German locale, as scheduled batch runs do) and Qt's few texts of its
// own. The rest of the text stays as it is.
QString GermanCauses(const QString& text);

// The cause an exception carries, in German: "kein Arbeitsspeicher mehr" for std::bad_alloc, the
// system's cause of a std::system_error (with the paths of a filesystem error), else a general
// text; English from the library is never shown.
QString ExceptionCause(const std::exception& error);

} // namespace zz
