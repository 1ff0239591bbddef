#include "app/FileSetSaver.h"

#include "app/FolderLock.h"
#include "app/SaveTransaction.h"
#include "archive/StreamPacker.h"
#include "support/CheckedFile.h"
#include "support/Cp1252.h"
#include "support/EarlyWriteback.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/RunReporter.h"
#include "support/SystemErrorText.h"
#include "support/ThreadStart.h"
#include "support/Utf8.h"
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
#include <QScopeGuard>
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

// A file of the set written under its staged name, or why it could not be.
struct Pending {
    std::unique_ptr<CheckedFile> file;
    std::exception_ptr failure;
};

// Brings the written files to the disk side by side, each on a thread of its own: one after
// the other each would wait for the disk in turn. The window keeps repainting meanwhile. Each
// file keeps the outcome of its sync for CheckedFile::finish.
void SyncSideBySide(std::vector<Pending>& files, RunReporter& reporter)
{
    std::vector<CheckedFile*> open;
    for (Pending& pending : files)
        if (!pending.failure && pending.file)
            open.push_back(pending.file.get());
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left = open.size();
    const auto sync = [&](CheckedFile* file) {
        file->sync();
        const std::lock_guard lock(mutex);
        --left;
        done.notify_one();
    };
    std::vector<std::thread> threads;
    threads.reserve(open.size());
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& thread : threads)
                thread.join();
        }
    } joiner{threads};
    for (CheckedFile* file : open) {
        std::thread thread = StartHelperThread([&sync, file] { sync(file); });
        if (thread.joinable())
            threads.push_back(std::move(thread));
        else
            sync(file); // no thread to be had: this one syncs it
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

// Creates the folder with its parents; when it cannot be, says which part of the path stands
// in the way and why.
void MakeFolder(const QString& directory)
{
    QDir().mkpath(directory);
    if (QFileInfo(directory).isDir())
        return;
    QString existing = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    const QFileInfo standing(existing);
    QString cause;
    if (!standing.isDir())
        cause = u"%1 ist kein Ordner"_s.arg(QDir::toNativeSeparators(existing));
    else if (!standing.isWritable())
        cause = SystemErrorText(EACCES);
    else
        cause = SystemErrorText(EIO);
    throw Error(
        u"Der Ordner %1 konnte nicht angelegt werden: %2"_s.arg(QDir::toNativeSeparators(directory), cause));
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
    MakeFolder(directory);
    const QString unreadable = SaveLocked(directory);
    // Shown once the folder is free again: the box waits for the user.
    if (!unreadable.isEmpty())
        m_reporter.showMessage(
            u"Das Archiv %1 konnte nicht gelesen werden: %2. Es wurde durch ein neues ersetzt."_s.arg(
                QDir::toNativeSeparators(Join(directory, ArchiveName(m_values.InFile))), unreadable));
}

QString FileSetSaver::SaveLocked(const QString& directory)
{
    const FolderLock lock(directory, m_reporter, m_lockTimeoutMs);
    SaveTransaction transaction(directory);

    // The new set under staged names, in the order it is put in place: the data files, the log
    // copy, the archive. The old discount and price files go once the new set is in place.
    const bool rabatte = m_views.Rabatte.count() > 1;
    const bool preise = m_views.Preise.count() > 1;
    const QString archiveName = ArchiveName(m_values.InFile);
    Pending data;
    const QString dataPath = transaction.add(Artikeldatei);
    std::vector<std::pair<const LineList*, QString>> others{{&m_views.Waren, Warengruppendatei}};
    if (rabatte)
        others.emplace_back(&m_views.Rabatte, Rabattdatei);
    if (preise)
        others.emplace_back(&m_views.Preise, Preisdatei);
    others.emplace_back(&m_views.RichEdit_Error, Logkopie);
    for (const auto& [view, name] : others)
        transaction.add(name);
    transaction.add(archiveName);
    if (!rabatte)
        transaction.removeAfterCommit(Rabattdatei);
    if (!preise)
        transaction.removeAfterCommit(Preisdatei);
    transaction.checkTargets();

    // An earlier archive that cannot be read is replaced; the log copy says so.
    const QString unreadable = ZipArchiver::UnreadableCause(Join(directory, archiveName));
    QStringList logNote;
    if (!unreadable.isEmpty())
        logNote.append(
            u"Das Archiv %1 konnte nicht gelesen werden: %2. Es wird durch ein neues ersetzt."_s.arg(
                QDir::toNativeSeparators(Join(directory, archiveName)), unreadable));

    // The article file, the largest, is written on a second thread while this one writes the
    // others. Its bytes are packed for the archive as they are written, on the threads of the
    // packer, which the writing of the others mostly leaves idle.
    std::unique_ptr<PackedStream> packedData;
    std::atomic<qsizetype> dataLines{0};
    std::atomic<bool> dataDone{false};
    const QString spool = Join(directory, SaveTransaction::Prefix + u"-spool-XXXXXX"_s);
    const auto writeData = [&] {
        try {
            StreamPacker packer(spool, ZipArchiver::CompressionLevel);
            data.file = WriteView(m_views.Data, dataPath, Join(directory, Artikeldatei), &dataLines, &packer);
            packedData = packer.finish();
        } catch (...) {
            data.failure = std::current_exception();
        }
        dataDone = true;
    };
    std::thread writer = StartHelperThread(writeData);
    if (!writer.joinable())
        writeData(); // no thread to be had: this one writes it first
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{writer};

    std::vector<Pending> files;
    ResortWaren(m_views.Waren);
    for (const auto& [view, name] : others) {
        Pending pending;
        try {
            pending.file = WriteView(*view, transaction.stagedPath(name), Join(directory, name), nullptr,
                                     nullptr, name == Logkopie ? logNote : QStringList());
        } catch (...) {
            pending.failure = std::current_exception();
        }
        files.push_back(std::move(pending));
    }

    WaitShowingProgress(dataDone, dataLines);
    if (writer.joinable())
        writer.join();
    files.insert(files.begin(), std::move(data));
    SyncSideBySide(files, m_reporter);
    // Any file that failed fails the save; the first in the order of the set is named.
    for (Pending& pending : files) {
        if (pending.failure)
            std::rethrow_exception(pending.failure);
        pending.file->finish();
    }
    files.clear();

    PackArchive(directory, transaction, std::move(packedData));
    transaction.commit();
    return unreadable;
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

void FileSetSaver::PackArchive(const QString& directory, SaveTransaction& transaction,
                               std::unique_ptr<PackedStream> packedData)
{
    const QString archiveName = ArchiveName(m_values.InFile);
    m_zip.setArchiveFile(Join(directory, archiveName));
    m_zip.setTargetFile(transaction.stagedPath(archiveName));
    // As in the folder, no data file of an earlier set survives in the archive.
    m_zip.setManagedNames({Rabattdatei, Preisdatei, Artikeldatei, Warengruppendatei});
    for (const QString& name : {Rabattdatei, Preisdatei, Artikeldatei, Warengruppendatei}) {
        const QString staged = transaction.stagedPath(name);
        if (!QFileInfo(staged).isFile()) {
            continue;
        }
        if (name == Artikeldatei && packedData)
            m_zip.addPackedFile(staged, std::move(packedData), name);
        else
            m_zip.addFile(staged, name);
        WriteLog(u"Add to zip:"_s + Join(directory, name), 1);
    }
    m_zip.setBusyHandler([this] { m_reporter.processEvents(); });
    const int added = m_zip.add();
    m_zip.setTargetFile({});
    WriteLog(u"Files added to zip:"_s + QString::number(added), 1);
}

void FileSetSaver::SaveViewToFile(const LineList& view, const QString& path)
{
    const QString staged =
        Join(QFileInfo(path).path(), SaveTransaction::Prefix + u"-new."_s + QFileInfo(path).fileName());
    QFile::remove(staged);
    const auto removeStaged = qScopeGuard([&] { QFile::remove(staged); });
    const std::unique_ptr<CheckedFile> file = WriteView(view, staged, path, nullptr);
    file->finish();
    if (const int error = platform::ReplaceFile(staged, path))
        CheckedFile::Fail(path, SystemErrorText(error));
}

std::unique_ptr<CheckedFile> FileSetSaver::WriteView(const LineList& view, const QString& path,
                                                     const QString& shown, std::atomic<qsizetype>* progress,
                                                     StreamPacker* packer, const QStringList& extraLines)
{
    const bool codepage850 = m_settings.CheckBoxUmlaute;
    auto file = std::make_unique<CheckedFile>(path, shown);

    const CodepageTable& table = TableFor(codepage850);
    // Not cleared: only what was written is ever read, and a small file touches few pages.
    std::size_t chunkSize = static_cast<std::size_t>(ChunkSize);
    std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
    char* out = chunk.get();
    EarlyWriteback writeback(file->device());
    auto flush = [&] {
        const qint64 size = out - chunk.get();
        file->write(chunk.get(), size);
        writeback.written();
        if (packer != nullptr)
            packer->write(chunk.get(), std::size_t(size));
        out = chunk.get();
    };
    // The extra lines go through the same loop, after the view's.
    LineList extra;
    for (const QString& line : extraLines)
        extra.append(line);
    for (const LineList* lines : {&view, static_cast<const LineList*>(&extra)}) {
        const bool shown = lines == &view;
        const qsizetype count = lines->count();
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArrayView utf8 = lines->lineBytes(i);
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
            if (shown && codepage850 && i % ProgressEvery == 0) {
                if (progress != nullptr) {
                    progress->store(i, std::memory_order_relaxed);
                } else {
                    m_reporter.setStatusText(0, QString::number(i));
                    m_reporter.processEvents();
                }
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
