/*
 * Checks that data compressed in pieces on several threads still forms one valid zlib stream.
 * Sample() makes repeatable data, Compress() feeds it to a ZlibPieceWriter in small appends and
 * gathers what the sink receives, and Inflate() reads it back with zlib. Further tests compare the
 * output with libdeflate's own, patch in bytes that were left open, and let the sink fail. A
 * stream is complete only after Finish(), so the tests read the output after that call.
 */
#include "catalogue/zlib_pieces.h"
#include "invented_catalogue.h"

#include <QRandomGenerator>
#include <QtTest>
#include <libdeflate.h>
#include <stdexcept>
#include <zlib.h>

namespace {

QByteArray Compress(const QByteArray& data, qsizetype pieceSize, int threads,
                    qsizetype appendSize = 4096) {
    QByteArray out;
    ZlibPieceWriter writer(
        9, [&](const char* p, qsizetype n) { out.append(p, n); }, pieceSize, threads);
    // Appends of 4096 bytes mostly do not line up with the pieces, so the writer has to split and
    // join them itself. Empty data makes no Append() call at all, only Finish().
    for (qsizetype at = 0; at < data.size(); at += appendSize)
        writer.Append(data.constData() + at, std::min(appendSize, data.size() - at));
    writer.Finish();
    return out;
}

// zlib's own streaming inflate, which checks the Adler-32 and stops at the
// stream's end; any bytes after it are an error here.
QByteArray Inflate(const QByteArray& stream, qsizetype expectedSize) {
    // One byte more than expected: a stream that yields too much then comes out with the wrong
    // size, and the buffer is never empty.
    QByteArray out(expectedSize + 1, '\0');
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return "init failed";
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    // The whole input and room for the whole output are there, so a single call must reach the end
    // of the stream.
    const int rc = inflate(&zs, Z_FINISH);
    // Input left over means that bytes follow the stream, for instance a second stream where the
    // pieces should have been joined into one.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    out.resize(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return whole ? out : QByteArray("not one whole stream");
}

// The fixed seed gives the same bytes for the same kind and size in every run. An unknown kind,
// such as "mixed", falls to the last branch, whose noise is the same 700 bytes each time because
// the inner call starts from the seed again.
QByteArray Sample(const QByteArray& kind, qsizetype size) {
    QRandomGenerator random(42);
    const QByteArray name =
        invented::Name(invented::kSkylane, invented::kWave6, invented::kCitadel).toUtf8() +
        " (x64) - DVD ";
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        if (kind == "zeros")
            data.append('\0');
        else if (kind == "random")
            data.append(char(random.bounded(256)));
        else if (kind == "text")
            data.append(name + QByteArray::number(random.bounded(1000)));
        else // runs of text and noise, so blocks of every kind occur
            data.append(random.bounded(2) ? QByteArray(300, char(random.bounded(256)))
                                          : Sample("random", 700));
    }
    // The loop appends whole runs and may overshoot, so the surplus is cut off here.
    data.truncate(size);
    return data;
}

} // namespace

class TestZlibPieces : public QObject {
    Q_OBJECT
private slots:
    void readsBackAsOneStream_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("pieceSize");
        QTest::addColumn<int>("threads");
        QTest::newRow("empty") << QByteArray("text") << qsizetype(0) << qsizetype(1000) << 2;
        // 3000 pieces of a single byte, where the cost of joining far outweighs the data.
        QTest::newRow("one byte a piece")
            << QByteArray("text") << qsizetype(3000) << qsizetype(1) << 3;
        // Exactly four full pieces, so no short last piece is there to mark the end of the stream.
        QTest::newRow("pieces end on the data's end")
            << QByteArray("text") << qsizetype(40000) << qsizetype(10000) << 2;
        // Eight full pieces and a last one of 39992 bytes.
        QTest::newRow("text") << QByteArray("text") << qsizetype(600000) << qsizetype(70001) << 2;
        QTest::newRow("random: stored blocks")
            << QByteArray("random") << qsizetype(300000) << qsizetype(65536) << 2;
        QTest::newRow("zeros") << QByteArray("zeros") << qsizetype(500000) << qsizetype(99999) << 1;
        QTest::newRow("mixed") << QByteArray("mixed") << qsizetype(900000) << qsizetype(123457)
                               << 4;
    }
    void readsBackAsOneStream() {
        QFETCH(QByteArray, kind);
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, pieceSize);
        QFETCH(int, threads);
        const QByteArray data = Sample(kind, size);
        const QByteArray stream = Compress(data, pieceSize, threads);
        // The two-byte zlib header: deflate with a 32 KiB window, marked as the strongest
        // compression.
        QCOMPARE(stream.left(2), QByteArray("\x78\xDA"));
        QCOMPARE(Inflate(stream, data.size()), data);
        // libdeflate's whole-buffer inflate reads it too.
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        // Exactly the size of the data, so a stream that yields more would not fit and libdeflate
        // would report an error.
        QByteArray out(data.size(), '\0');
        size_t got = 0;
        const auto rc = libdeflate_zlib_decompress(d, stream.constData(), size_t(stream.size()),
                                                   out.data(), size_t(out.size()), &got);
        libdeflate_free_decompressor(d);
        QCOMPARE(int(rc), int(LIBDEFLATE_SUCCESS));
        QCOMPARE(qsizetype(got), data.size());
        QCOMPARE(out, data);
    }

    // One piece is exactly libdeflate's own zlib stream; each further piece
    // costs a few hundred bytes, since it starts without the earlier window.
    void onePieceIsLibdeflatesOwnStream() {
        const QByteArray data = Sample("text", 400000);
        libdeflate_compressor* c = libdeflate_alloc_compressor(9);
        // Room for the worst case; the next statement compresses into it and then cuts it to the
        // size really used.
        QByteArray own(qsizetype(libdeflate_zlib_compress_bound(c, size_t(data.size()))), '\0');
        own.resize(qsizetype(libdeflate_zlib_compress(c, data.constData(), size_t(data.size()),
                                                      own.data(), size_t(own.size()))));
        libdeflate_free_compressor(c);
        QCOMPARE(Compress(data, data.size(), 2), own);
        const QByteArray pieces = Compress(data, 100000, 2);
        // 400000 bytes in pieces of 100000 are four pieces, so three further ones may cost 512
        // bytes each, 1536 in all.
        QVERIFY2(pieces.size() <= own.size() + 3 * 512,
                 qPrintable(QStringLiteral("%1 vs %2").arg(pieces.size()).arg(own.size())));
    }

    // Bytes left open in the middle are given at the end and patched in:
    // the stream reads as the whole, its checksum too.
    void holeFilledAtTheEnd_data() {
        QTest::addColumn<qsizetype>("beforeSize");
        QTest::addColumn<qsizetype>("afterSize");
        QTest::addColumn<QByteArray>("hole");
        QTest::newRow("hole first, nothing after")
            << qsizetype(0) << qsizetype(0) << QByteArray("1234");
        // The length is given because the hole contains a zero byte, at which a plain C string
        // would end.
        QTest::newRow("pieces either side")
            << qsizetype(75000) << qsizetype(250000) << QByteArray("\x01\x00\xff\x7f", 4);
        QTest::newRow("empty hole") << qsizetype(100) << qsizetype(100) << QByteArray();
    }
    void holeFilledAtTheEnd() {
        QFETCH(qsizetype, beforeSize);
        QFETCH(qsizetype, afterSize);
        QFETCH(QByteArray, hole);
        const QByteArray before = Sample("mixed", beforeSize);
        const QByteArray after = Sample("text", afterSize);
        QByteArray out;
        ZlibPieceWriter writer(
            9, [&](const char* p, qsizetype n) { out.append(p, n); }, 30000, 2);
        writer.Append(before.constData(), before.size());
        // Only the size is known to the writer here; the bytes follow in Finish(), after the data
        // behind the hole has been appended.
        writer.ReserveHole(hole.size());
        writer.Append(after.constData(), after.size());
        // The offset counts in the compressed output. The hole must already lie there as plain
        // zero bytes, one for each byte of the hole, so that it can be overwritten in place
        // without moving anything behind it.
        writer.Finish(hole.constData(), [&](qint64 offset, const char* p, qsizetype n) {
            QVERIFY(offset + n <= out.size());
            QCOMPARE(out.mid(offset, n), QByteArray(n, '\0'));
            out.replace(offset, n, QByteArray(p, n));
        });
        QCOMPARE(Inflate(out, before.size() + hole.size() + after.size()), before + hole + after);
    }

    // A sink that fails stops the writer: the error comes out, nothing hangs.
    void failingSinkStopsTheWriter() {
        const QByteArray data = Sample("mixed", 400000);
        qsizetype taken = 0;
        bool threw = false;
        try {
            // Both Append() and Finish() stand inside the try, since the sink's error may come out
            // of either. The writer is destroyed while the exception unwinds, so the test also
            // shows that its destructor returns after a failure.
            ZlibPieceWriter writer(
                9,
                [&](const char*, qsizetype n) {
                    taken += n;
                    // Counts compressed bytes, so the sink may accept some output before it
                    // throws.
                    if (taken > 1000)
                        throw std::runtime_error("disk full");
                },
                10000, 2);
            writer.Append(data.constData(), data.size());
            writer.Finish();
        } catch (const std::runtime_error& e) {
            // The sink's own message must arrive, not some other error raised in its place.
            threw = QByteArray(e.what()) == "disk full";
        }
        QVERIFY(threw);
    }
};

QTEST_GUILESS_MAIN(TestZlibPieces)
#include "test_zlib_pieces.moc"
