#pragma once

#include <QString>
#include <stdexcept>

namespace zz {

// A failure that ends a command: opening a workbook, writing a file, starting the spreadsheet
// application. The message names the file and the cause; it is shown to the user unchanged.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace zz
