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

    // The workbook to open ("OpenDialog1", offering every readable kind first, then each of
    // InputKinds()), the dialog starting in `startFolder`; empty when cancelled.
    static QString openWorkbook(QWidget* parent, const QString& startFolder = {});
    // The folder to save into ("SelectDirectory1", titled DirectoryTitle with DirectoryText inside),
    // the chooser starting in `startFolder`; empty when cancelled. A typed folder that does not
    // exist yet is created after one question.
    static QString chooseDirectory(QWidget* parent, const QString& startFolder = {});

    static const QString OpenTitle;
    static const QString DirectoryTitle;
    static const QString DirectoryText;

    // Tests: answers the dialogs from now on (and counts as shown); empty goes back to dialogs.
    static void setOpenAnswererForTesting(Answerer answerer);
    static void setDirectoryAnswererForTesting(Answerer answerer);
};

} // namespace zz
