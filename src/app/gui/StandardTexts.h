#pragma once

#include <memory>

class QLocale;
class QTranslator;

namespace zz {

// Installs Qt's own German texts (the buttons of message boxes, the file dialogs, the context
// menus of edit fields, the names of keys in shortcuts) from the catalogue qtbase_de in Qt's
// translations folder, when `locale` is German. Returns the installed translator, which must live
// as long as the application; null for another language or where the catalogue is missing (Qt
// then speaks English, and the program runs all the same).
std::unique_ptr<QTranslator> InstallStandardTexts(const QLocale& locale);

} // namespace zz
