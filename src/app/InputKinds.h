#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zz {

// One kind of input file the program opens: its name in the open dialog and the patterns of its
// file names (matched without regard to case).
struct InputKind {
    QString name;
    QStringList patterns;
};

// Every kind of input file, in the order the open dialog lists them. The open dialog and
// drag and drop both take their kinds from here.
const QList<InputKind>& InputKinds();

// True when the file name matches a pattern of one of the kinds (the file itself is not read).
bool IsSupportedInputFile(const QString& path);

// The open dialog's filters: first "Alle Preislisten" with every kind, then one per kind, e.g.
// "Excel Dateien (*.XL* *.xl* *.Xl* *.xL*)": each pattern in every case of its letters, since file
// names on Linux are case-sensitive.
QStringList InputFileFilters();

// The message for a file that is not of a supported kind; names the file and the kinds.
QString UnsupportedInputMessage(const QString& path);

} // namespace zz
