#pragma once

#include <QString>

namespace zz {

// The expat parser's failure `code` (an XML_Error) in German, lower case, to stand in a message
// about a part of a workbook ("kein gültiges XML (nicht wohlgeformt in Zeile 3, …)").
QString ExpatErrorText(int code);

} // namespace zz
