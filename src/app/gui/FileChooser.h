#pragma once

#include <functional>
#include <QString>

class QWidget;

namespace zz {

// The file-open dialog and the folder chooser of the window. Tests install answers instead.
class FileChooser {
public:
    // Gets the dialog's title; returns the chosen path, empty for cancel.
    using Answerer = std::function<QString(const QString& title)>;

    // The workbook to open ("OpenDialog1", offering the kinds of InputKinds()); empty when
    // cancelled.
    static QString openWorkbook(QWidget* parent);
    // The folder to save into, the chooser starting in `startFolder`; empty when cancelled.
    static QString chooseDirectory(QWidget* parent, const QString& title, const QString& startFolder = {});

    static const QString OpenTitle;
    static const QString DirectoryTitle;

    // Tests: answers the dialogs from now on (and counts as shown); empty goes back to dialogs.
    static void setOpenAnswererForTesting(Answerer answerer);
    static void setDirectoryAnswererForTesting(Answerer answerer);
};

} // namespace zz
