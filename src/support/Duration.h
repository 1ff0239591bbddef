#pragma once

#include <QLocale>
#include <QString>

namespace zz {

// A time span as a person reads it in the status bar: "40 ms", "1,2 s", "2 min 5 s", with the
// decimal separator of `locale`.
QString ReadableDuration(qint64 milliseconds, const QLocale& locale = QLocale());

} // namespace zz
