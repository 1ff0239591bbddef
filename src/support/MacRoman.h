#pragma once

namespace zz {

// Mac OS Roman, the single-byte code page of text files that programs on a Mac write (Excel for
// Mac saves "CSV (Macintosh)" in it): ASCII below 0x80, then its own letters and signs, the
// euro sign at 0xDB.

// The UTF-16 code unit of a Mac Roman byte.
char16_t FromMacRomanChar(unsigned char byte);

} // namespace zz
