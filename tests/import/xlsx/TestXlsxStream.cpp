// One part of a workbook read as a stream, inflated on the calling thread or a few blocks
// ahead on a second one (or in step where no thread may start): the same bytes, the same
// failures, and no wait when the reader stops.
#include "import/xlsx/XlsxArchive.h"
#include "support/ReadAhead.h"

#include <optional>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// How a part is read: inflated by read() itself, a few blocks ahead on a thread, or asked to
// read ahead where no thread may start.
enum class Ahead { No, Thread, Refused };

const char* AheadName(Ahead ahead)
{
    return ahead == Ahead::No ? "in step" : ahead == Ahead::Thread ? "ahead" : "ahead, no thread";
}

// About 10 MiB of varied text: many blocks of the read-ahead, and it packs like a worksheet.
QByteArray BigPart()
{
    QByteArray bytes;
    bytes.reserve(10 << 20);
    std::uint32_t state = 12345;
    while (bytes.size() < (10 << 20)) {
        state = state * 1664525u + 1013904223u;
        bytes += "<row r=\"" + QByteArray::number(state % 1000003) + "\"><c t=\"s\"><v>" +
                 QByteArray::number(state >> 8) + "</v></c></row>";
    }
    return bytes;
}

// A zip file with the part as "xl/big.xml", deflated or stored.
bool WriteZip(const QString& path, const QByteArray& part, bool deflate)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    zip_source_t* source = zip_source_buffer(archive, part.constData(), zip_uint64_t(part.size()), 0);
    const zip_int64_t index = zip_file_add(archive, "xl/big.xml", source, 0);
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index),
                                              deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1) != 0) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

QByteArray ReadAll(zz::XlsxEntryStream& stream, std::size_t piece)
{
    QByteArray bytes;
    std::vector<char> buffer(piece);
    while (const std::size_t n = stream.read(buffer.data(), buffer.size()))
        bytes.append(buffer.data(), qsizetype(n));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Ahead)

class TestXlsxStream : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_part = BigPart();

private Q_SLOTS:
    void everyByte_data()
    {
        QTest::addColumn<Ahead>("ahead");
        QTest::addColumn<bool>("deflate");
        QTest::addColumn<int>("piece");
        for (const Ahead ahead : {Ahead::No, Ahead::Thread, Ahead::Refused}) {
            for (const int piece : {7, 65536, 3 << 20})
                QTest::addRow("%s, deflated, pieces of %d", AheadName(ahead), piece)
                    << ahead << true << piece;
            QTest::addRow("%s, stored", AheadName(ahead)) << ahead << false << 65536;
        }
    }

    void everyByte()
    {
        QFETCH(Ahead, ahead);
        QFETCH(bool, deflate);
        QFETCH(int, piece);
        const QString path = m_dir.filePath(u"every.zip"_s);
        QVERIFY(WriteZip(path, m_part, deflate));
        zz::XlsxArchive archive(path, zz::XlsxLimits());
        const auto stream = archive.open("xl/big.xml");
        std::optional<zz::RefuseHelperThreads> refused;
        if (ahead == Ahead::Refused)
            refused.emplace();
        if (ahead != Ahead::No)
            stream->startReadAhead();
        const QByteArray bytes = ReadAll(*stream, std::size_t(piece));
        QCOMPARE(bytes.size(), m_part.size());
        QVERIFY(bytes == m_part);
        char more = 0;
        QCOMPARE(stream->read(&more, 1), std::size_t(0)); // the end stays the end
    }

    // Damage near the end of a stored part shows as its CRC at the end: the same failure
    // whichever thread inflates, after the bytes before it.
    void damageAtTheEnd_data()
    {
        QTest::addColumn<Ahead>("ahead");
        for (const Ahead ahead : {Ahead::No, Ahead::Thread, Ahead::Refused})
            QTest::newRow(AheadName(ahead)) << ahead;
    }

    void damageAtTheEnd()
    {
        QFETCH(Ahead, ahead);
        const QString path = m_dir.filePath(u"damaged.zip"_s);
        QVERIFY(WriteZip(path, m_part, false));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf(m_part.right(64));
            QVERIFY(at > 0);
            bytes[at + 10] = bytes[at + 10] == 'x' ? 'y' : 'x';
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        zz::XlsxArchive archive(path, zz::XlsxLimits());
        const auto stream = archive.open("xl/big.xml");
        std::optional<zz::RefuseHelperThreads> refused;
        if (ahead == Ahead::Refused)
            refused.emplace();
        if (ahead != Ahead::No)
            stream->startReadAhead();
        QByteArray bytes;
        QString message;
        std::vector<char> buffer(65536);
        try {
            while (const std::size_t n = stream->read(buffer.data(), buffer.size()))
                bytes.append(buffer.data(), qsizetype(n));
        } catch (const zz::XlsxFailure& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(u"beschädigt"_s), qPrintable(message));
        QCOMPARE(bytes.size(), m_part.size());
        QVERIFY(bytes.left(m_part.size() - 64) == m_part.left(m_part.size() - 64));
    }

    // A reader that stops after a few bytes closes the part at once; the next part opens.
    void readerStopsEarly()
    {
        const QString path = m_dir.filePath(u"early.zip"_s);
        QVERIFY(WriteZip(path, m_part, true));
        zz::XlsxArchive archive(path, zz::XlsxLimits());
        for (int i = 0; i < 3; ++i) {
            auto stream = archive.open("xl/big.xml");
            stream->startReadAhead();
            char head[16] = {};
            QCOMPARE(stream->read(head, sizeof head), sizeof head);
            QCOMPARE(QByteArray(head, sizeof head), m_part.left(sizeof head));
            stream.reset();
        }
        const auto untouched = archive.open("xl/big.xml");
        QVERIFY(ReadAll(*untouched, 1 << 20) == m_part);
    }
};

QTEST_GUILESS_MAIN(TestXlsxStream)
#include "TestXlsxStream.moc"
