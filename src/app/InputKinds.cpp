/*
 * Decides by file name which input files are accepted, and builds the texts that name them. One
 * static table of kinds feeds the name check, the dialog filters and the refusal message, so an
 * entry added there reaches all three. The check ignores case in its regular expression, while the
 * filters have to spell out the case variants.
 */
#include "app/InputKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// The pattern in every combination of upper and lower case of its letters.
QStringList CaseVariants(const QString& pattern)
{
    // Starts with one empty string, since an empty list would never grow. Each letter doubles the
    // list: "*.ods" gives 2 x 2 x 2 = 8 variants, while "*" and "." only lengthen the strings.
    QStringList variants{QString()};
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        QStringList next;
        for (const QString& start : variants) {
            next.append(start + upper);
            if (lower != upper)
                next.append(start + lower);
        }
        variants = next;
    }
    return variants;
}

} // namespace

const QList<InputKind>& InputKinds()
{
    static const QList<InputKind> kinds{
        {u"Excel Dateien"_s, {u"*.XL*"_s}},
        {u"OpenDocument Tabellen"_s, {u"*.ods"_s}},
        {u"Textdateien"_s, {u"*.csv"_s, u"*.tsv"_s, u"*.txt"_s}},
    };
    return kinds;
}

bool IsSupportedInputFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return false;
    for (const InputKind& kind : InputKinds()) {
        for (const QString& pattern : kind.patterns) {
            // The converted wildcard is anchored at both ends, so "*.csv" takes "a.CSV" but not
            // "a.csv.bak".
            const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                                QRegularExpression::CaseInsensitiveOption);
            if (expression.match(name).hasMatch())
                return true;
        }
    }
    return false;
}

QStringList InputFileFilters()
{
    QStringList filters;
    QStringList every;
    for (const InputKind& kind : InputKinds()) {
        QStringList patterns;
        for (const QString& pattern : kind.patterns)
            patterns += CaseVariants(pattern);
        patterns.removeDuplicates();
        every += patterns;
        filters.append(kind.name + u" ("_s + patterns.join(u' ') + u')');
    }
    every.removeDuplicates();
    // Put in front only now, because it needs the patterns collected from all kinds.
    filters.prepend(u"Alle Preislisten ("_s + every.join(u' ') + u')');
    return filters;
}

QString UnsupportedInputMessage(const QString& path)
{
    QStringList kinds;
    for (const InputKind& kind : InputKinds())
        kinds.append(kind.name + u" ("_s + kind.patterns.join(u' ') + u')');
    return u"Die Datei %1 kann nicht geöffnet werden: Geöffnet werden nur %2."_s.arg(
        QDir::toNativeSeparators(path), kinds.join(u", "_s));
}

} // namespace zz
