#include "app/HeadlessReporter.h"

using namespace Qt::StringLiterals;

namespace zz {

void HeadlessReporter::showMessage(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_out);
    std::fflush(m_out);
}

bool HeadlessReporter::showFieldMapping(const QStringList&, SpaltenIndexTable&)
{
    showMessage(u"Feldzuordnung ohne Bildschirm nicht möglich: abgebrochen"_s);
    return false;
}

} // namespace zz
