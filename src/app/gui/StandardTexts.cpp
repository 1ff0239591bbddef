#include "app/gui/StandardTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace zz {

std::unique_ptr<QTranslator> InstallStandardTexts(const QLocale& locale)
{
    if (locale.language() != QLocale::German)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // The plain language: Debian ships one German catalogue for every German-speaking country.
    if (!translator->load(QLocale(QLocale::German), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace zz
