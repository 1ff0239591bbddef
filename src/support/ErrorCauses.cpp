/*
 * Turns error causes into German in two independent ways. GermanCauses() searches finished text
 * for known English phrases, using a table built once from SystemErrors() and OtherTexts.
 * ExceptionCause() goes by the exception's type and error code and never reads its what() text.
 */
#include "support/ErrorCauses.h"

#include "support/SystemErrorTable.h"
#include "support/SystemErrorText.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <QDir>
#include <system_error>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Qt's own file texts, and what the C++ library names an exhausted memory by.
constexpr std::pair<const char*, const char*> OtherTexts[] = {
    {"std::bad_alloc", "kein Arbeitsspeicher mehr"},
    {"Filename refers to a directory", "der Name ist der eines Ordners"},
    {"file to open is a directory", "die Datei ist ein Ordner"},
    {"No file engine available or engine does not support UnMapExtension", "nicht unterstützt"},
    {"Unknown error", "unbekannter Fehler"},
};

// English and German, longest English first, so that no text is replaced inside a longer one
// ("Too many open files" inside "Too many open files in system").
const std::vector<std::pair<QString, QString>>& Replacements()
{
    // Built on the first call; the language guarantees that this happens once even when several
    // threads arrive together, and afterwards the list is only read.
    static const std::vector<std::pair<QString, QString>> replacements = [] {
        std::vector<std::pair<QString, QString>> rows;
        for (const SystemError& error : SystemErrors())
            if (error.code != 0)
                rows.emplace_back(QString::fromUtf8(error.english), QString::fromUtf8(error.german));
        for (const auto& [english, german] : OtherTexts)
            rows.emplace_back(QString::fromUtf8(english), QString::fromUtf8(german));
        // Sorted once both sources are in, so the order by length holds across them; texts of
        // equal length keep their table order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return rows;
    }();
    return replacements;
}

} // namespace

QString GermanCauses(const QString& text)
{
    QString result = text;
    // Each pass works on the result of the one before, so it also sees the German already put in.
    for (const auto& [english, german] : Replacements())
        result.replace(english, german);
    return result;
}

QString ExceptionCause(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return u"kein Arbeitsspeicher mehr"_s;
    // std::filesystem::filesystem_error derives from std::system_error, so it comes through here
    // too and gets its path added below.
    if (const auto* failure = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code& code = failure->code();
        QString cause;
        // The number means something only within its category: generic codes are errno values,
        // system codes are the platform's own. For other categories only the number is given, as
        // in "Fehler 5".
        if (code.category() == std::generic_category())
            cause = SystemErrorText(code.value());
        else if (code.category() == std::system_category())
#ifdef _WIN32
            cause = WindowsErrorText(static_cast<unsigned long>(code.value())); // GetLastError's codes
#else
            cause = SystemErrorText(code.value());
#endif
        else
            cause = u"Fehler %1"_s.arg(code.value());
        if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
            // The first path goes in front, giving "path: cause"; with an empty one the cause
            // stands alone.
            if (!file->path1().empty())
                cause = QDir::toNativeSeparators(QString::fromStdString(file->path1().string())) + u": "_s +
                        cause;
        }
        return cause;
    }
    return u"ein unerwarteter Fehler im Programm (die Einzelheiten stehen im Programmprotokoll)"_s;
}

} // namespace zz
