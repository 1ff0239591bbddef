#pragma once

#include <functional>
#include <QString>

class QWidget;

namespace zz {

// The file dialogs for mapping files: any name is accepted (".txt", ".map", ...). Tests install
// answers instead.
class MappingFileChooser {
public:
    // Gets the dialog's title and the path it offers; returns the chosen path, empty for cancel.
    using Answerer = std::function<QString(const QString& title, const QString& offered)>;

    // An existing mapping file to read; `offered` is preselected where it exists.
    static QString openFile(QWidget* parent, const QString& title, const QString& offered);
    // The name to save a mapping file under, starting from `offered`; Qt asks before an existing
    // file is replaced.
    static QString saveFile(QWidget* parent, const QString& offered);

    static const QString OpenTitle;
    static const QString SaveTitle;
    static const QString Filter;

    static void setAnswererForTesting(Answerer answerer);
};

} // namespace zz
