// HashFile: one pass over a real file, its failures, stopping, and files that
// change while they are read.

#include "hashing/crc32.h"
#include "hashing/ed2k_hash.h"
#include "hashing/file_hasher.h"
#include "hashing/hash_test_util.h"
#include "hashing/hash_text.h"
#include "hashing/sha1_blocks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <fcntl.h>

#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hashtest;
using Status = FileHashResult::Status;
using Failure = FileHashResult::Failure;

Q_DECLARE_METATYPE(FileHashResult::Status)
Q_DECLARE_METATYPE(FileHashResult::Failure)

namespace {

// Big enough that hashing runs on two threads, with room for a few blocks.
constexpr qint64 kLargeFile = 3 * 1024 * 1024 + 123;
constexpr qint64 kSmallFile = 600 * 1024;
// Chunks are hashed side by side from four chunks on, eight at a time (a
// window); this file has a full window and a second one of three chunks, the
// last of them short.
constexpr qint64 kChunk = qint64(Ed2kChunkSize);
constexpr qint64 kLanesFile = 10 * kChunk + 5000;
constexpr qint64 kBlock = 256 * 1024;
// Blocks in a window: no block crosses a chunk boundary, so each chunk ends
// with a short one.
constexpr int kBlocksPerWindow = 8 * int((kChunk + kBlock - 1) / kBlock);

// PatternBytes, kept for the next rows of the same size.
const QByteArray& PatternOf(qint64 size) {
    static QByteArray made;
    if (made.size() != size)
        made = PatternBytes(size);
    return made;
}

struct Expected {
    QByteArray sha1, crc, fileId;
};

Expected FromPrimitives(const QByteArray& data) {
    uint32_t crc = 0;
    Crc32Update(&crc, Bytes(data), static_cast<uint32_t>(data.size()));
    Ed2kHash ed2k;
    ed2k.Update(Bytes(data), static_cast<size_t>(data.size()));
    const Md4Digest id = ed2k.Final();
    return {QByteArray::fromStdString(Sha1HexOf(data.toStdString())),
            QByteArray::fromStdString(CrcText(crc)),
            QByteArray::fromStdString(HexUpper(id.data(), id.size()))};
}

// SHA-1 on a core that is mostly taken by something else: each piece is
// hashed late, long after it was read.
void LateSha1(uint32_t state[5], const uint8_t* data, size_t blocks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Sha1BlocksPortable(state, data, blocks);
}

} // namespace

class TestFileHasher : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void matchesPrimitives_data();
    void matchesPrimitives();
    void failures_data();
    void failures();
    void stop_data();
    void stop();
    void fileChangesWhileRead_data();
    void fileChangesWhileRead();
    void oneThreadLate_data();
    void oneThreadLate();
    void fileLongerThanItsSize();
    void exceptionBecomesFailure_data();
    void exceptionBecomesFailure();

private:
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir dir_;
};

void TestFileHasher::matchesPrimitives_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("sha1");
    QTest::addColumn<QByteArray>("crc");
    QTest::addColumn<QByteArray>("fileId");

    QTest::newRow("empty") << qint64(0) << QByteArray("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709")
                           << QByteArray("00000000")
                           << QByteArray("31D6CFE0D16AE931B73C59D7E0C089C0");
    QTest::newRow("one byte") << qint64(1) << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("small, several blocks")
        << kSmallFile + 5 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("two threads") << kLargeFile << QByteArray() << QByteArray() << QByteArray();
    // PatternBytes files checked with rhash --sha1 --crc32 --ed2k (and --md4 of
    // the chunk digests for the exact multiple, where rhash adds an empty chunk).
    QTest::newRow("one byte into a second chunk")
        << qint64(Ed2kChunkSize + 1) << QByteArray("E09F0D35D5A4F328D394A4FB667EAEEFD66A41D6")
        << QByteArray("314ACC13") << QByteArray("47461B3F9B070E6BE9A98B863CCC5117");
    QTest::newRow("two full chunks")
        << qint64(2 * Ed2kChunkSize) << QByteArray("030209C43B832B83627EFFC3F5FB3AC85A809F82")
        << QByteArray("34373856") << QByteArray("BAB8D947D27E955AD5FEF3DFF4E1EE9A");
    QTest::newRow("one byte short of a chunk")
        << kChunk - 1 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("one chunk") << kChunk << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("largest without lanes")
        << 4 * kChunk - 1 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("lanes: four chunks")
        << 4 * kChunk << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("lanes: one byte into a fifth chunk")
        << 4 * kChunk + 1 << QByteArray("7A23C2D5E245CE2BE93E519A81D824BD60C78461")
        << QByteArray("7DD6F1EF") << QByteArray("F4B597EDF22B81F71953D0D8A54CEF81");
    QTest::newRow("lanes: five chunks")
        << 5 * kChunk << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("lanes: one full window")
        << 8 * kChunk << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("lanes: one byte into a second window")
        << 8 * kChunk + 1 << QByteArray("4535D03B3291E5503D1694FF807EC1BEA29160E8")
        << QByteArray("5FE4BB33") << QByteArray("856C2F87762BDFF26D7A48C34232DDCF");
    QTest::newRow("lanes: a second window of three chunks")
        << kLanesFile << QByteArray("E396BAAD38BE2352767B1613FF6454D29C395549")
        << QByteArray("62DA58FF") << QByteArray("3FDBB13634EB64FEC2A2B502B1088BF9");
    // The ring of one window filled a third time.
    QTest::newRow("lanes: three windows")
        << 16 * kChunk + 3 * kBlock + 17 << QByteArray() << QByteArray() << QByteArray();
}

void TestFileHasher::matchesPrimitives() {
    QFETCH(qint64, size);
    QFETCH(QByteArray, sha1);
    QFETCH(QByteArray, crc);
    QFETCH(QByteArray, fileId);

    const QByteArray& data = PatternOf(size);
    const Expected expected = sha1.isEmpty() ? FromPrimitives(data) : Expected{sha1, crc, fileId};

    std::atomic<uint64_t> done{12345};
    std::vector<uint64_t> readEnds;
    FileHashParams params;
    params.path = QFile::encodeName(WriteFile("data.bin", data)).toStdString();
    params.bytesDone = &done;
    params.afterBlockRead = [&](uint64_t end) { readEnds.push_back(end); };
    const FileHashResult result = HashFile(params);

    QCOMPARE(result.status, Status::Done);
    QCOMPARE(QByteArray::fromStdString(result.sha1), expected.sha1);
    QCOMPARE(QByteArray::fromStdString(result.isoCrc), expected.crc);
    QCOMPARE(QByteArray::fromStdString(result.fileId), expected.fileId);
    QCOMPARE(result.size, uint64_t(size));
    QVERIFY(result.error.empty());
    if (size > 0)
        QCOMPARE(done.load(), uint64_t(size));

    // Each byte read once, in order, and no read spans a chunk boundary.
    uint64_t previous = 0;
    for (const uint64_t end : readEnds) {
        QVERIFY(end > previous);
        QCOMPARE((end - 1) / Ed2kChunkSize, previous / Ed2kChunkSize);
        previous = end;
    }
    QCOMPARE(previous, uint64_t(size));
}

void TestFileHasher::failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // What the window words the reason by: the failure's kind and errno.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("missing file") << "missing"
                                  << "No such file or directory" << Failure::System << ENOENT;
    QTest::newRow("folder") << "folder"
                            << "Is a directory" << Failure::System << EISDIR;
    // Opening a FIFO for reading would wait for a writer forever.
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file" << Failure::NotRegular << 0;
    // Past 2^38 bytes the SHA-1 block count would wrap: refuse rather than
    // give a wrong digest. A sparse file costs no disk.
    QTest::newRow("over 256 GiB") << "huge"
                                  << "file too large to hash (over 256 GiB)" << Failure::TooLarge
                                  << 0;
}

void TestFileHasher::failures() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QFETCH(Failure, failure);
    QFETCH(int, errorCode);

    QString path = dir_.filePath(kind);
    if (kind == "folder") {
        QVERIFY(QDir(dir_.path()).mkdir(kind));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "huge") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (!file.resize((qint64(1) << 38) + 1))
            QSKIP("this file system cannot hold a sparse file of 256 GiB");
    }

    FileHashParams params;
    params.path = QFile::encodeName(path).toStdString();
    const FileHashResult result = HashFile(params);
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(QString::fromStdString(result.error), error);
    QCOMPARE(result.failure, failure);
    QCOMPARE(result.errorCode, errorCode);
    QVERIFY(result.sha1.empty() && result.fileId.empty());
}

void TestFileHasher::stop_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("stopAfterBlocks");
    QTest::newRow("before the first block") << kLargeFile << 0;
    QTest::newRow("small file, after one block") << kSmallFile << 1;
    QTest::newRow("two threads, after one block") << kLargeFile << 1;
    QTest::newRow("two threads, after three blocks") << kLargeFile << 3;
    QTest::newRow("lanes, after one block") << kLanesFile << 1;
    QTest::newRow("lanes, in the second window") << kLanesFile << kBlocksPerWindow + 2;
}

void TestFileHasher::stop() {
    QFETCH(qint64, size);
    QFETCH(int, stopAfterBlocks);

    std::atomic<bool> stop{stopAfterBlocks == 0};
    std::atomic<uint64_t> done{0};
    int blocks = 0;
    FileHashParams params;
    params.path = QFile::encodeName(WriteFile("data.bin", PatternOf(size))).toStdString();
    params.stop = &stop;
    params.bytesDone = &done;
    params.afterBlockRead = [&](uint64_t) {
        if (++blocks == stopAfterBlocks)
            stop = true;
    };
    const FileHashResult result = HashFile(params);
    QCOMPARE(result.status, Status::Stopped);
    QCOMPARE(blocks, stopAfterBlocks);
    QVERIFY(done.load() < uint64_t(size));
    QVERIFY(result.sha1.empty());
}

void TestFileHasher::fileChangesWhileRead_data() {
    QTest::addColumn<qint64>("size");
    // The change is made once this many bytes have been read.
    QTest::addColumn<qint64>("at");
    // The size it leaves; -1: cut to the bytes read so far, -2: a byte already
    // hashed rewritten, -3: no change.
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<QString>("error");

    const QString changed = QStringLiteral("file changed while being read");
    QTest::newRow("small file cut short") << kSmallFile << 0LL << qint64(1000) << changed;
    QTest::newRow("cut short, two threads") << kLargeFile << 0LL << qint64(1000) << changed;
    QTest::newRow("cut to the end of the first block")
        << kLargeFile << 0LL << qint64(-1) << changed;
    QTest::newRow("emptied, two threads") << kLargeFile << 0LL << qint64(0) << changed;
    // The bytes at opening are not the file any more: hashing them would
    // report a file that never was.
    QTest::newRow("grows, one thread") << kSmallFile << 0LL << kSmallFile + 1 << changed;
    QTest::newRow("grows, two threads") << kLargeFile << 0LL << kLargeFile + 5000 << changed;
    QTest::newRow("rewritten in place, same size") << kLargeFile << 0LL << qint64(-2) << changed;
    // Untouched after the first block: hashed as it is.
    QTest::newRow("left alone") << kLargeFile << 0LL << qint64(-3) << QString();

    // With the chunks in lanes, while the other thread is still hashing
    // what came before.
    QTest::newRow("lanes: cut inside the first window")
        << kLanesFile << 2 * kChunk + 3 * kBlock << qint64(-1) << changed;
    QTest::newRow("lanes: emptied inside the first window")
        << kLanesFile << 5 * kChunk << qint64(0) << changed;
    QTest::newRow("lanes: cut in the second window")
        << kLanesFile << 9 * kChunk << qint64(-1) << changed;
    QTest::newRow("lanes: cut in the short last chunk")
        << kLanesFile << 10 * kChunk << kLanesFile - 1 << changed;
    QTest::newRow("lanes: cut after the last block")
        << kLanesFile << kLanesFile << 8 * kChunk << changed;
    QTest::newRow("lanes: grows in the first window")
        << kLanesFile << kBlock << kLanesFile + 5000 << changed;
    QTest::newRow("lanes: grows after the last block")
        << kLanesFile << kLanesFile << kLanesFile + 1 << changed;
    QTest::newRow("lanes: rewritten in the second window")
        << kLanesFile << 9 * kChunk << qint64(-2) << changed;
}

void TestFileHasher::fileChangesWhileRead() {
    QFETCH(qint64, size);
    QFETCH(qint64, at);
    QFETCH(qint64, newSize);
    QFETCH(QString, error);

    const QByteArray& data = PatternOf(size);
    const QString path = WriteFile("data.bin", data);
    FileHashParams params;
    params.path = QFile::encodeName(path).toStdString();
    bool changed = false;
    params.afterBlockRead = [&](uint64_t readSoFar) {
        if (changed || readSoFar < uint64_t(at))
            return;
        changed = true;
        if (newSize == -3)
            return;
        if (newSize == -2) {
            // A byte already hashed changes; the size stays.
            const int fd = ::open(params.path.c_str(), O_WRONLY);
            if (fd < 0 || ::pwrite(fd, "\x55", 1, 0) != 1 || ::close(fd) != 0)
                qFatal("rewrite failed");
            return;
        }
        const off_t target = newSize < 0 ? off_t(readSoFar) : off_t(newSize);
        if (::truncate(params.path.c_str(), target) != 0)
            qFatal("truncate failed");
    };
    const FileHashResult result = HashFile(params);

    QVERIFY(changed);
    if (error.isEmpty()) {
        const Expected expected = FromPrimitives(data);
        QCOMPARE(result.status, Status::Done);
        QCOMPARE(result.size, uint64_t(size));
        QCOMPARE(QByteArray::fromStdString(result.sha1), expected.sha1);
        QCOMPARE(QByteArray::fromStdString(result.fileId), expected.fileId);
    } else {
        QCOMPARE(result.status, Status::Failed);
        QCOMPARE(QString::fromStdString(result.error), error);
    }
}

void TestFileHasher::oneThreadLate_data() {
    QTest::addColumn<bool>("sha1Late");
    QTest::addColumn<qint64>("size");
    // The reading side soon has the whole ring filled and must wait for
    // SHA-1 before each block; overwriting bytes not hashed yet would change
    // the digest. A second full window gives it the room to run ahead.
    QTest::newRow("SHA-1 late") << true << 16 * kChunk + 5;
    // SHA-1 waits for every block and must not run past the bytes read.
    QTest::newRow("reading late") << false << kLanesFile;
}

void TestFileHasher::oneThreadLate() {
    QFETCH(bool, sha1Late);
    QFETCH(qint64, size);
    const QByteArray& data = PatternOf(size);
    const Expected expected = FromPrimitives(data);
    FileHashParams params;
    params.path = QFile::encodeName(WriteFile("data.bin", data)).toStdString();
    if (!sha1Late)
        params.afterBlockRead = [](uint64_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        };
    const Sha1BlocksFn previous = sha1Late ? Sha1SwapBlocks(&LateSha1) : nullptr;
    const FileHashResult result = HashFile(params);
    if (sha1Late)
        Sha1SwapBlocks(previous);
    QCOMPARE(result.status, Status::Done);
    QCOMPARE(QByteArray::fromStdString(result.sha1), expected.sha1);
    QCOMPARE(QByteArray::fromStdString(result.isoCrc), expected.crc);
    QCOMPARE(QByteArray::fromStdString(result.fileId), expected.fileId);
}

void TestFileHasher::fileLongerThanItsSize() {
    // The kernel's own files say they are empty and still give text.
    FileHashParams params;
    params.path = "/proc/self/status";
    const FileHashResult result = HashFile(params);
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(QString::fromStdString(result.error), QStringLiteral("file changed while being read"));
    QCOMPARE(result.failure, Failure::Changed);
}

void TestFileHasher::exceptionBecomesFailure_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("atBlock");
    QTest::newRow("one thread") << kSmallFile << 2;
    // The other thread must be stopped and joined, not left waiting.
    QTest::newRow("two threads") << kLargeFile << 2;
    QTest::newRow("lanes") << kLanesFile << 2;
    QTest::newRow("lanes, in the second window") << kLanesFile << kBlocksPerWindow + 1;
}

void TestFileHasher::exceptionBecomesFailure() {
    QFETCH(qint64, size);
    QFETCH(int, atBlock);
    FileHashParams params;
    params.path = QFile::encodeName(WriteFile("data.bin", PatternOf(size))).toStdString();
    int blocks = 0;
    params.afterBlockRead = [&](uint64_t) {
        if (++blocks == atBlock)
            throw std::runtime_error("disk on fire");
    };
    const FileHashResult result = HashFile(params);
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(QString::fromStdString(result.error), QStringLiteral("hashing failed: disk on fire"));
}

QTEST_GUILESS_MAIN(TestFileHasher)
#include "test_file_hasher.moc"
