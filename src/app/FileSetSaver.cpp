#include "app/FileSetSaver.h"

#include "settings/ZurezereSettings.h"
#include "support/Cp1252.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/RunReporter.h"
#include "zurezere/TextShaping.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Lines are gathered into chunks of this size before they go to the file.
constexpr qsizetype ChunkSize = 1 << 20;
constexpr qsizetype ProgressEvery = 500;

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// The cause of a failed write: the system's words for errno when Qt has none of its own
// (a full disk or a file-size limit reach QSaveFile only as an unknown error).
QString Cause(const QFileDevice& file, int systemError)
{
    const QString text = file.errorString();
    if (systemError != 0 && (text.isEmpty() || text == "Unknown error"_L1))
        return QString::fromLocal8Bit(std::strerror(systemError));
    return text;
}

[[noreturn]] void WriteFailed(const QString& path, const QString& cause)
{
    throw Error(
        u"Die Datei %1 konnte nicht geschrieben werden: %2"_s.arg(QDir::toNativeSeparators(path), cause));
}

QString Join(const QString& directory, const QString& name)
{
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

} // namespace

FileSetSaver::FileSetSaver(RunValues& values, Views& views, ZurezereSettings& settings, RunReporter& reporter)
    : m_values(values), m_views(views), m_settings(settings), m_reporter(reporter)
{
}

QString FileSetSaver::ArchiveName(const QString& inFile)
{
    return u"ZUREZERE_"_s + QFileInfo(inFile).fileName() + u".zip"_s;
}

void FileSetSaver::SaveZurezereFiles(const QString& directory)
{
    // A folder that cannot be created shows as the failure of the first file.
    QDir().mkpath(directory);
    for (const QString& name : {Rabattdatei, Preisdatei, Warengruppendatei, Artikeldatei})
        QFile::remove(Join(directory, name));

    SaveViewToFile(m_views.Data, Join(directory, Artikeldatei));
    ResortWaren(m_views.Waren);
    SaveViewToFile(m_views.Waren, Join(directory, Warengruppendatei));
    if (m_views.Rabatte.count() > 1)
        SaveViewToFile(m_views.Rabatte, Join(directory, Rabattdatei));
    if (m_views.Preise.count() > 1)
        SaveViewToFile(m_views.Preise, Join(directory, Preisdatei));
    SaveViewToFile(m_views.RichEdit_Error, Join(directory, Logkopie));

    m_zip.setArchiveFile(Join(directory, ArchiveName(m_values.InFile)));
    for (const QString& name : {Rabattdatei, Preisdatei, Artikeldatei, Warengruppendatei})
        AddFileToZip(Join(directory, name));
    const int added = m_zip.add();
    WriteLog(u"Files added to zip:"_s + QString::number(added), 1);
}

void FileSetSaver::SaveViewToFile(const LineList& view, const QString& path)
{
    const bool codepage850 = m_settings.values().CheckBoxUmlaute;
    // An earlier file of this name must not outlive a failed write of the new one.
    QFile::remove(path);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        WriteFailed(path, Cause(file, errno));

    QByteArray chunk;
    chunk.reserve(ChunkSize + 4096);
    auto flush = [&] {
        if (file.write(chunk) != chunk.size())
            WriteFailed(path, Cause(file, errno));
        chunk.clear();
    };
    const qsizetype count = view.count();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray utf8 = view.lineUtf8(i);
        if (IsAscii(utf8)) {
            chunk += utf8; // ASCII is the same in both code pages
        } else {
            const QString line = QString::fromUtf8(utf8);
            chunk += codepage850 ? ToZurezereCodepage(line) : ToCp1252(line);
        }
        chunk += "\r\n";
        if (chunk.size() >= ChunkSize)
            flush();
        if (codepage850 && i % ProgressEvery == 0) {
            m_reporter.setStatusText(0, QString::number(i));
            m_reporter.processEvents();
        }
    }
    flush();
    if (!file.commit())
        WriteFailed(path, Cause(file, errno));
}

void FileSetSaver::AddFileToZip(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    m_zip.addFile(path);
    WriteLog(u"Add to zip:"_s + path, 1);
}

void FileSetSaver::ResortWaren(LineList& waren)
{
    QStringList lines = waren.takeAll();
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Lines equal but for case are put in a fixed order, so sorting again changes nothing.
    std::sort(lines.begin(), lines.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        waren.append(*it);
}

} // namespace zz
