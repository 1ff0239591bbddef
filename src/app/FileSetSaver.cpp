#include "app/FileSetSaver.h"

#include "app/StreamPacker.h"
#include "support/Cp1252.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/RunReporter.h"
#include "support/Utf8.h"
#include "support/Writeback.h"
#include "zurezere/TextShaping.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

// Lines are gathered into chunks of this size before they go to the file.
constexpr qsizetype ChunkSize = 1 << 20;
constexpr qsizetype ProgressEvery = 500;

// Turns the stored UTF-8 lines into the bytes of the file's code page. The byte of every UTF-16
// code unit comes from a table made once from the converters' own per-unit functions, so a line
// reads exactly as ToCp1252 / ToZurezereCodepage would give it, without a QString on the way.
class CodepageTable {
public:
    explicit CodepageTable(bool zurezere)
    {
        m_bytes = std::make_unique_for_overwrite<char[]>(0x10000);
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            const char16_t unit = static_cast<char16_t>(c);
            char bytes[4];
            int length = 1;
            if (zurezere)
                length = ZurezereCodepageUnit(unit, bytes);
            else
                bytes[0] = ToCp1252Char(unit);
            m_bytes[c] = length == 1 ? bytes[0] : '\0';
            if (length != 1)
                m_long.insert(
                    std::pair{unit, QByteArray(bytes, length)}); // the euro sign in the ZUREZERE code page
        }
    }

    // Appends the line at `out`; writes at most 4/3 of the line's length.
    char* append(QByteArrayView utf8, char* out) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        while (p < end) {
            if (end - p >= 8) {
                // Eight ASCII bytes stay as they are.
                std::uint64_t eight;
                std::memcpy(&eight, p, sizeof eight);
                if ((eight & 0x8080808080808080ull) == 0) {
                    std::memcpy(out, p, sizeof eight);
                    out += 8;
                    p += 8;
                    continue;
                }
            }
            const unsigned b = *p;
            if (b < 0x80) {
                *out++ = static_cast<char>(b);
                ++p;
                continue;
            }
            // The list keeps well-formed UTF-8, so it is decoded without checks.
            char32_t c = 0;
            const int length = DecodeTrustedUtf8(p, end, c);
            p += length;
            if (length == 4)
                c = 0xD800; // outside the BMP: one character, one '?' (from its high surrogate)
            const char byte = m_bytes[c];
            if (byte == '\0') {
                // Several bytes for this unit.
                const auto it = m_long.find(static_cast<char16_t>(c));
                if (it != m_long.end())
                    out = std::copy(it->second.cbegin(), it->second.cend(), out);
                continue;
            }
            *out++ = byte;
        }
        return out;
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::map<char16_t, QByteArray> m_long;
};

const CodepageTable& TableFor(bool zurezere)
{
    if (zurezere) {
        static const CodepageTable zurezereTable(true);
        return zurezereTable;
    }
    static const CodepageTable cp1252(false);
    return cp1252;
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

// A file of the set written under a temporary name, or why it could not be.
struct Pending {
    QString path;
    std::unique_ptr<QSaveFile> file;
    std::exception_ptr failure;
};

[[noreturn]] void WriteFailed(const QString& path, const QString& cause)
{
    throw Error(
        u"Die Datei %1 konnte nicht geschrieben werden: %2"_s.arg(QDir::toNativeSeparators(path), cause));
}

// Puts the files in place in order; the first that failed ends the save there.
void CommitInOrder(std::vector<Pending>& files)
{
    for (Pending& pending : files) {
        // An earlier file of this name must not outlive a failed write of the new one.
        QFile::remove(pending.path);
        if (pending.failure)
            std::rethrow_exception(pending.failure);
        errno = 0;
        if (!pending.file->commit())
            WriteFailed(pending.path, Cause(*pending.file, errno));
    }
}

// Brings the written files to the disk side by side, each on a thread of its own, before they
// are committed one after the other: a commit syncs its file first, and one after the other each
// would wait for the disk in turn. The window keeps repainting meanwhile. A file that cannot be
// synced here is synced by its commit, which reports what went wrong.
void SyncSideBySide(std::vector<Pending>& files, RunReporter& reporter)
{
    std::vector<int> handles;
    for (Pending& pending : files) {
        if (pending.failure || !pending.file)
            break; // the commits end there
        if (pending.file->flush())
            handles.push_back(pending.file->handle());
    }
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left = handles.size();
    const auto sync = [&](int handle) {
        platform::SyncData(handle);
        const std::lock_guard lock(mutex);
        --left;
        done.notify_one();
    };
    std::vector<std::thread> threads;
    threads.reserve(handles.size());
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& thread : threads)
                thread.join();
        }
    } joiner{threads};
    for (const int handle : handles) {
        try {
            threads.emplace_back(sync, handle);
        } catch (const std::system_error&) {
            sync(handle); // no thread to be had: this one syncs it
        }
    }
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (done.wait_for(lock, std::chrono::milliseconds(15), [&] { return left == 0; }))
                break;
        }
        reporter.processEvents();
    }
}

QString Join(const QString& directory, const QString& name)
{
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

} // namespace

FileSetSaver::FileSetSaver(RunValues& values, Views& views, const SettingsValues& settings,
                           RunReporter& reporter)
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

    // The article file, the largest, is written on a second thread while this one writes the
    // others. Each file is complete under a temporary name first; then they are put in place in
    // the order of the set, and the first that failed ends the save there, so the outcome is
    // that of writing them one after the other. Its bytes are packed for the archive as they are
    // written, on the threads of the packer, which the writing of the others mostly leaves idle.
    Pending data{Join(directory, Artikeldatei), nullptr, nullptr};
    std::unique_ptr<PackedStream> packedData;
    std::atomic<qsizetype> dataLines{0};
    std::atomic<bool> dataDone{false};
    const QString spool = Join(directory, ArchiveName(m_values.InFile)) + u".XXXXXX"_s;
    const auto writeData = [&] {
        try {
            StreamPacker packer(spool, ZipArchiver::CompressionLevel);
            data.file = WriteView(m_views.Data, data.path, &dataLines, &packer);
            packedData = packer.finish();
        } catch (...) {
            data.failure = std::current_exception();
        }
        dataDone = true;
    };
    std::thread writer;
    try {
        writer = std::thread(writeData);
    } catch (const std::system_error&) {
        writeData(); // no thread to be had: this one writes it first
    }
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{writer};

    std::vector<Pending> others;
    const auto write = [&](const LineList& view, const QString& name) {
        Pending pending{Join(directory, name), nullptr, nullptr};
        try {
            pending.file = WriteView(view, pending.path, nullptr);
        } catch (...) {
            pending.failure = std::current_exception();
        }
        others.push_back(std::move(pending));
    };
    ResortWaren(m_views.Waren);
    write(m_views.Waren, Warengruppendatei);
    if (m_views.Rabatte.count() > 1)
        write(m_views.Rabatte, Rabattdatei);
    if (m_views.Preise.count() > 1)
        write(m_views.Preise, Preisdatei);
    write(m_views.RichEdit_Error, Logkopie);

    WaitShowingProgress(dataDone, dataLines);
    if (writer.joinable())
        writer.join();
    others.insert(others.begin(), std::move(data));
    SyncSideBySide(others, m_reporter);
    CommitInOrder(others);
    PackArchive(directory, std::move(packedData));
}

void FileSetSaver::WaitShowingProgress(const std::atomic<bool>& done, const std::atomic<qsizetype>& lines)
{
    // Waiting for the article file, the window keeps repainting and shows its progress; the
    // panel ends with what writing the log copy, the last file of the set, left there.
    const bool codepage850 = m_settings.CheckBoxUmlaute;
    const QString lastProgress = m_reporter.statusText(0);
    bool progressShown = false;
    while (!done) {
        if (codepage850) {
            m_reporter.setStatusText(0, QString::number(lines.load()));
            progressShown = true;
        }
        m_reporter.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    if (progressShown)
        m_reporter.setStatusText(0, lastProgress);
}

void FileSetSaver::PackArchive(const QString& directory, std::unique_ptr<PackedStream> packedData)
{
    m_zip.setArchiveFile(Join(directory, ArchiveName(m_values.InFile)));
    // As in the folder, no data file of an earlier set survives in the archive.
    m_zip.setManagedNames({Rabattdatei, Preisdatei, Artikeldatei, Warengruppendatei});
    for (const QString& name : {Rabattdatei, Preisdatei, Artikeldatei, Warengruppendatei}) {
        const QString path = Join(directory, name);
        if (name == Artikeldatei && packedData && QFileInfo(path).isFile()) {
            m_zip.addPackedFile(path, std::move(packedData));
            WriteLog(u"Add to zip:"_s + path, 1);
        } else {
            AddFileToZip(path);
        }
    }
    m_zip.setBusyHandler([this] { m_reporter.processEvents(); });
    const int added = m_zip.add();
    WriteLog(u"Files added to zip:"_s + QString::number(added), 1);
}

void FileSetSaver::SaveViewToFile(const LineList& view, const QString& path)
{
    // An earlier file of this name must not outlive a failed write of the new one.
    QFile::remove(path);
    const std::unique_ptr<QSaveFile> file = WriteView(view, path, nullptr);
    errno = 0;
    if (!file->commit())
        WriteFailed(path, Cause(*file, errno));
}

std::unique_ptr<QSaveFile> FileSetSaver::WriteView(const LineList& view, const QString& path,
                                                   std::atomic<qsizetype>* progress, StreamPacker* packer)
{
    const bool codepage850 = m_settings.CheckBoxUmlaute;
    auto file = std::make_unique<QSaveFile>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly))
        WriteFailed(path, Cause(*file, errno));

    const CodepageTable& table = TableFor(codepage850);
    // Not cleared: only what was written is ever read, and a small file touches few pages.
    std::size_t chunkSize = static_cast<std::size_t>(ChunkSize);
    std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
    char* out = chunk.get();
    EarlyWriteback writeback(*file);
    auto flush = [&] {
        const qint64 size = out - chunk.get();
        if (file->write(chunk.get(), size) != size)
            WriteFailed(path, Cause(*file, errno));
        writeback.written();
        if (packer != nullptr)
            packer->write(chunk.get(), std::size_t(size));
        out = chunk.get();
    };
    const qsizetype count = view.count();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView utf8 = view.lineBytes(i);
        const std::size_t most = static_cast<std::size_t>(utf8.size()) * 2 + 8;
        if (static_cast<std::size_t>(chunk.get() + chunkSize - out) < most) {
            flush();
            if (chunkSize < most) {
                chunkSize = most;
                chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
            }
            out = chunk.get();
        }
        out = table.append(utf8, out);
        *out++ = '\r';
        *out++ = '\n';
        if (codepage850 && i % ProgressEvery == 0) {
            if (progress != nullptr) {
                progress->store(i, std::memory_order_relaxed);
            } else {
                m_reporter.setStatusText(0, QString::number(i));
                m_reporter.processEvents();
            }
        }
    }
    flush();
    return file;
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
