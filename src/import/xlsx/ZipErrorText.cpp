#include "import/xlsx/ZipErrorText.h"

#include <zip.h>

namespace zz {

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString ZipErrorText(zip* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

QString ZipErrorText(zip_file* file)
{
    return QString::fromLocal8Bit(zip_file_strerror(file));
}

} // namespace zz
