#pragma once

#include "import/xlsx/XlsxFailure.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <QFile>
#include <QString>
#include <string>

struct zip;
struct zip_file;

namespace zz {

class XlsxEntryStream;

// The first `size` bytes of `file` (named, not yet open), to tell by them what kind of file it
// is before it is opened as an archive. Throws XlsxFailure in the user's words when the file is
// not there, cannot be opened or is empty; the file stays open.
QByteArray ReadFileHead(QFile& file, qint64 size);

// The zip container of a workbook. Entry names are matched without regard to case, as the
// package format asks. Every failure throws XlsxFailure with the cause.
class XlsxArchive {
public:
    XlsxArchive(const QString& path, const XlsxLimits& limits);
    ~XlsxArchive();
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;

    // The stored name of the entry, or an empty string when there is none.
    std::string find(const std::string& name) const;
    // The whole inflated entry, bounded by maxSmallPartBytes.
    std::string readAll(const std::string& name) const;
    std::unique_ptr<XlsxEntryStream> open(const std::string& name) const;

private:
    struct ZipClose {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, ZipClose> m_zip;
    XlsxLimits m_limits;
};

// One entry, inflated piece by piece; counts the bytes against the limits.
class XlsxEntryStream {
public:
    XlsxEntryStream(zip_file* file, std::string name, std::uint64_t limit, std::uint64_t declaredSize = 0);
    // A deflated entry read as its packed bytes (`file` opened with ZIP_FL_COMPRESSED) and
    // inflated here, which is several times faster than libzip's zlib; the stream checks the
    // inflated bytes against the entry's `crc`, and against `declaredSize` when that is not 0.
    static std::unique_ptr<XlsxEntryStream> deflated(zip_file* file, std::string name, std::uint64_t limit,
                                                     std::uint64_t declaredSize, std::uint32_t crc);
    ~XlsxEntryStream();
    XlsxEntryStream(const XlsxEntryStream&) = delete;
    XlsxEntryStream& operator=(const XlsxEntryStream&) = delete;

    // Up to `size` bytes; 0 at the end of the entry.
    std::size_t read(char* buffer, std::size_t size);
    const std::string& name() const { return m_name; }
    // The inflated size the archive states (0 when it states none). Only a hint: the reading
    // itself never relies on it.
    std::uint64_t declaredSize() const { return m_declaredSize; }

    // From now on a second thread inflates a few blocks ahead while the caller works on what
    // read() gave it (where no thread can be started, read() goes on inflating in step). Only
    // for a stream that is the only one open on its archive.
    void startReadAhead();

private:
    struct Ahead;
    struct Inflater;

    std::size_t inflate(char* buffer, std::size_t size);
    std::size_t inflateHere(char* buffer, std::size_t size);
    std::size_t readAhead(char* buffer, std::size_t size);

    zip_file* m_file;
    std::string m_name;
    std::uint64_t m_limit;
    std::uint64_t m_declaredSize;
    std::uint64_t m_total = 0;
    std::uint64_t m_inflated = 0; // by inflateHere, which runs on the read-ahead thread when there is one
    std::unique_ptr<Inflater> m_inflater; // set for an entry inflated here
    std::unique_ptr<Ahead> m_ahead;
};

} // namespace zz
