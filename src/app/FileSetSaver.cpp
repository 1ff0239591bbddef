#include "app/FileSetSaver.h"

#include "app/FolderLock.h"
#include "app/SaveTransaction.h"
#include "archive/StreamPacker.h"
#include "support/BoundedQueue.h"
#include "support/CheckedFile.h"
#include "support/Cp1252.h"
#include "support/EarlyWriteback.h"
#include "support/Error.h"
#include "support/Log.h"
#include "support/Platform.h"
#include "support/RunReporter.h"
#include "support/SignalCleanup.h"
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
#include <optional>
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
// The run makes the article file's bytes slower than one thread packs them; the second thread is
// for a busy machine.
constexpr std::size_t StreamedPackers = 2;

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

// Lines into a new file in its code page, each with CR LF: gathered into chunks, which go to
// the file (and to the packer, if there is one) as they fill.
class CodedLines {
public:
    CodedLines(CheckedFile& file, const CodepageTable& table, StreamPacker* packer)
        : m_file(file), m_table(table), m_packer(packer), m_writeback(file.device())
    {
    }

    // The line as a line list holds it (UTF-8).
    void add(QByteArrayView utf8)
    {
        const std::size_t most = static_cast<std::size_t>(utf8.size()) * 2 + 8;
        if (static_cast<std::size_t>(m_chunk.get() + m_chunkSize - m_out) < most) {
            flush();
            if (m_chunkSize < most) {
                m_chunkSize = most;
                m_chunk = std::make_unique_for_overwrite<char[]>(m_chunkSize);
            }
            m_out = m_chunk.get();
        }
        m_out = m_table.append(utf8, m_out);
        *m_out++ = '\r';
        *m_out++ = '\n';
    }

    // What is gathered, into the file. Throws when the file cannot take it; the chunk is then
    // empty all the same.
    void flush()
    {
        const qint64 size = m_out - m_chunk.get();
        m_out = m_chunk.get();
        if (size == 0)
            return;
        m_file.write(m_chunk.get(), size);
        m_writeback.written();
        if (m_packer != nullptr)
            m_packer->write(m_chunk.get(), std::size_t(size));
    }

private:
    CheckedFile& m_file;
    const CodepageTable& m_table;
    StreamPacker* m_packer;
    EarlyWriteback m_writeback;
    // Not cleared: only what was written is ever read, and a small file touches few pages.
    std::size_t m_chunkSize = static_cast<std::size_t>(ChunkSize);
    std::unique_ptr<char[]> m_chunk = std::make_unique_for_overwrite<char[]>(m_chunkSize);
    char* m_out = m_chunk.get();
};

// Lines that follow a view's in its file, encoded as the view holds its own.
void AddExtraLines(CodedLines& out, const QStringList& lines)
{
    LineList extra;
    for (const QString& line : lines)
        extra.append(line);
    for (qsizetype i = 0; i < extra.count(); ++i)
        out.add(extra.lineBytes(i));
}

// A file of the set that a view's lines go into as the run appends them (LineList::passLinesTo),
// packed for the archive as it is written when it has a packer. With `behind`, a thread of its
// own puts the lines through the code page into the file and the packer, a few batches behind the
// run, so that the run's thread only copies them; without a thread to be had, and without
// `behind`, that is done in step. A failure stays: every later line throws it again (in step, from
// the line that met it; behind, from the next batch handed over), and so does finish(), so that a
// caller on the way that takes a failure for something else (a cell that cannot be read) never
// leaves a file short of lines for the save.
class StreamedFile : public LineWriter {
public:
    StreamedFile(const QString& path, const QString& shown, const CodepageTable& table,
                 std::unique_ptr<StreamPacker> packer, bool behind)
        : m_file(std::make_unique<CheckedFile>(path, shown)), m_packer(std::move(packer)),
          m_lines(*m_file, table, m_packer.get())
    {
        if (!behind)
            return;
        // Without a thread to be had the lines are written in step.
        m_writer = StartHelperThread([this] { writeBehind(); });
    }

    ~StreamedFile() override
    {
        if (!m_writer.joinable())
            return;
        m_abandoned = true; // the save is given up: what is queued need not be written
        m_queue.finish();
        m_writer.join();
    }

    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    void writeLine(QByteArrayView utf8) override
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_writer.joinable()) {
            // The line's length, then its bytes.
            const auto size = static_cast<std::uint32_t>(utf8.size());
            const std::size_t at = m_batch.size();
            m_batch.resize(at + sizeof size + utf8.size());
            std::memcpy(m_batch.data() + at, &size, sizeof size);
            if (size > 0)
                std::memcpy(m_batch.data() + at + sizeof size, utf8.data(), size);
            if (m_batch.size() >= static_cast<std::size_t>(ChunkSize))
                handOver();
            return;
        }
        try {
            m_lines.add(utf8);
        } catch (...) {
            m_failure = std::current_exception();
            throw;
        }
    }

    // Writes what is left, `extraLines` last; the file, to be synced and finished, and the packed
    // stream in `packed` (nullptr when it could not be packed, or without a packer).
    std::unique_ptr<CheckedFile> finish(const QStringList& extraLines, std::unique_ptr<PackedStream>& packed)
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_writer.joinable()) {
            if (!m_batch.empty())
                handOver();
            m_queue.finish();
            m_writer.join();
            if (m_writerFailure)
                std::rethrow_exception(m_failure = m_writerFailure);
        }
        AddExtraLines(m_lines, extraLines);
        m_lines.flush();
        if (m_packer) {
            packed = m_packer->finish();
            m_packer.reset(); // its blocks are not needed while the archive is packed
        }
        return std::move(m_file);
    }

private:
    // Hands the batch to the writer; throws what ended the writer.
    void handOver()
    {
        std::vector<char> spare;
        if (!m_queue.waitForRoom(spare)) {
            m_failure = m_writerFailure; // the writer failed and stopped: written before stop()
            std::rethrow_exception(m_failure);
        }
        m_queue.push(std::move(m_batch));
        m_batch = std::move(spare);
        m_batch.clear();
    }

    void writeBehind()
    {
        try {
            while (std::optional<std::vector<char>> batch = m_queue.pop()) {
                if (m_abandoned)
                    return;
                const char* p = batch->data();
                const char* const end = p + batch->size();
                while (p < end) {
                    std::uint32_t size = 0;
                    std::memcpy(&size, p, sizeof size);
                    p += sizeof size;
                    m_lines.add(QByteArrayView(p, qsizetype(size)));
                    p += size;
                }
                m_queue.recycle(std::move(*batch));
            }
        } catch (...) {
            m_writerFailure = std::current_exception();
            m_queue.stop();
        }
    }

    std::unique_ptr<CheckedFile> m_file;
    std::unique_ptr<StreamPacker> m_packer; // used by the writer, when there is one, until it ends
    CodedLines m_lines;
    std::exception_ptr m_failure;
    std::vector<char> m_batch;
    BoundedQueue<std::vector<char>> m_queue{4};
    std::exception_ptr m_writerFailure; // set by the writer before it stops the queue
    std::atomic<bool> m_abandoned{false};
    std::thread m_writer; // last: it works on everything above
};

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

// Syncs the written files side by side and finishes them. Any file that failed fails the save;
// the first in the order of the set is named.
void SyncAndFinish(std::vector<Pending>& files, RunReporter& reporter)
{
    SyncSideBySide(files, reporter);
    for (Pending& pending : files) {
        if (pending.failure)
            std::rethrow_exception(pending.failure);
        pending.file->finish();
    }
    files.clear();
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
    SyncAndFinish(files, m_reporter);

    std::map<QString, std::unique_ptr<PackedStream>> packed;
    packed.emplace(Artikeldatei, std::move(packedData));
    PackArchive(directory, transaction, std::move(packed));
    transaction.commit();
    return unreadable;
}

struct FileSetSaver::Streamed {
    Streamed(const QString& folder, RunReporter& reporter, int lockTimeoutMs)
        : directory(folder), lock(folder, reporter, lockTimeoutMs),
          removeLockOnSignal(CleanupOnSignal::RemovePath(Join(folder, FolderLock::FileName))),
          transaction(folder)
    {
    }

    // Gone in reverse: the files are closed before the transaction removes them, and the folder is
    // unlocked last. The save lasts as long as the run: a signal that ends the program meanwhile
    // takes the lock file along too, as it takes the new files (removing a held lock file is safe:
    // a lock on a file no longer under its name is no lock).
    QString directory;
    FolderLock lock;
    CleanupOnSignal removeLockOnSignal;
    SaveTransaction transaction;
    QString unreadable;
    QStringList logNote;
    std::unique_ptr<StreamedFile> data;
    std::unique_ptr<StreamedFile> preise;
    std::unique_ptr<StreamedFile> log;
};

FileSetSaver::~FileSetSaver()
{
    // Only a streamed save left unfinished has views that pass their lines into its files.
    if (m_streamed)
        StopPassingLines();
}

void FileSetSaver::StopPassingLines()
{
    for (LineList* view : {&m_views.Data, &m_views.Preise, &m_views.RichEdit_Error})
        if (view->passesLines())
            view->clear();
}

void FileSetSaver::BeginStreamedSave(const QString& directory)
{
    MakeFolder(directory);
    auto streamed = std::make_unique<Streamed>(directory, m_reporter, m_lockTimeoutMs);
    SaveTransaction& transaction = streamed->transaction;
    // The set in the order it is put in place, as SaveLocked has it; the discount and price files
    // leave it again at the end when they hold the header only.
    const QString archiveName = ArchiveName(m_values.InFile);
    for (const QString& name :
         {Artikeldatei, Warengruppendatei, Rabattdatei, Preisdatei, Logkopie, archiveName})
        transaction.add(name);

    streamed->unreadable = ZipArchiver::UnreadableCause(Join(directory, archiveName));
    if (!streamed->unreadable.isEmpty())
        streamed->logNote.append(
            u"Das Archiv %1 konnte nicht gelesen werden: %2. Es wird durch ein neues ersetzt."_s.arg(
                QDir::toNativeSeparators(Join(directory, archiveName)), streamed->unreadable));

    const CodepageTable& table = TableFor(m_settings.CheckBoxUmlaute);
    const QString spool = Join(directory, SaveTransaction::Prefix + u"-spool-XXXXXX"_s);
    const auto file = [&](const QString& name, bool packed) {
        return std::make_unique<StreamedFile>(
            transaction.stagedPath(name), Join(directory, name), table,
            packed ? std::make_unique<StreamPacker>(spool, ZipArchiver::CompressionLevel, StreamedPackers)
                   : nullptr,
            packed);
    };
    // The article file, the largest by far, is written behind the run on a thread of its own.
    streamed->data = file(Artikeldatei, true);
    // The price file, a fraction of the article file, is packed from the disk at the end: a second
    // packer's blocks in flight would cost as much memory as the first's.
    streamed->preise = file(Preisdatei, false);
    streamed->log = file(Logkopie, false);
    m_streamed = std::move(streamed);
    m_views.Data.passLinesTo(*m_streamed->data);
    m_views.Preise.passLinesTo(*m_streamed->preise);
    m_views.RichEdit_Error.passLinesTo(*m_streamed->log);
}

void FileSetSaver::FinishStreamedSave()
{
    Streamed& streamed = *m_streamed;
    const QString directory = streamed.directory; // the message at the end comes after the save is gone
    SaveTransaction& transaction = streamed.transaction;
    const bool rabatte = m_views.Rabatte.count() > 1;
    const bool preise = m_views.Preise.count() > 1;
    StopPassingLines();

    // The files in the order of the set; the first that failed is named.
    std::map<QString, std::unique_ptr<PackedStream>> packed;
    std::vector<Pending> files;
    const auto add = [&](const auto& write) {
        Pending pending;
        try {
            pending.file = write();
        } catch (...) {
            pending.failure = std::current_exception();
        }
        files.push_back(std::move(pending));
    };
    const auto writeView = [&](const LineList& view, const QString& name) {
        add([&] { return WriteView(view, transaction.stagedPath(name), Join(directory, name), nullptr); });
    };
    add([&] { return streamed.data->finish({}, packed[Artikeldatei]); });
    ResortWaren(m_views.Waren);
    writeView(m_views.Waren, Warengruppendatei);
    if (rabatte)
        writeView(m_views.Rabatte, Rabattdatei);
    if (preise)
        add([&] { return streamed.preise->finish({}, packed[Preisdatei]); });
    add([&] { return streamed.log->finish(streamed.logNote, packed[Logkopie]); });
    for (const auto& [dropped, name] : {std::pair{!rabatte, Rabattdatei}, std::pair{!preise, Preisdatei}}) {
        if (!dropped)
            continue;
        if (name == Preisdatei)
            streamed.preise.reset();
        transaction.drop(name);
        transaction.removeAfterCommit(name);
    }
    transaction.checkTargets();

    SyncAndFinish(files, m_reporter);

    PackArchive(directory, transaction, std::move(packed));
    transaction.commit();
    const QString unreadable = streamed.unreadable;
    m_streamed.reset();
    if (!unreadable.isEmpty())
        m_reporter.showMessage(
            u"Das Archiv %1 konnte nicht gelesen werden: %2. Es wurde durch ein neues ersetzt."_s.arg(
                QDir::toNativeSeparators(Join(directory, ArchiveName(m_values.InFile))), unreadable));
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
                               std::map<QString, std::unique_ptr<PackedStream>> packed)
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
        if (const auto it = packed.find(name); it != packed.end() && it->second)
            m_zip.addPackedFile(staged, std::move(it->second), name);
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
    CodedLines out(*file, TableFor(codepage850), packer);
    const qsizetype count = view.count();
    for (qsizetype i = 0; i < count; ++i) {
        out.add(view.lineBytes(i));
        if (codepage850 && i % ProgressEvery == 0) {
            if (progress != nullptr) {
                progress->store(i, std::memory_order_relaxed);
            } else {
                m_reporter.setStatusText(0, QString::number(i));
                m_reporter.processEvents();
            }
        }
    }
    AddExtraLines(out, extraLines);
    out.flush();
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
