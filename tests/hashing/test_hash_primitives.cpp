// SHA-1, MD4 and CRC-32 against published values and independent
// implementations, through every code path the CPU offers and with the input
// cut in many ways.

#include "hashing/crc32.h"
#include "hashing/crc32_paths.h"
#include "hashing/hash_test_util.h"
#include "hashing/hash_text.h"
#include "hashing/md4.h"
#include "hashing/md4_blocks.h"
#include "hashing/md4_lanes.h"
#include "hashing/sha1.h"
#include "hashing/sha1_blocks.h"

#include <QCryptographicHash>
#include <QtTest>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace hashtest;

namespace {

// Runs each hash over the same bytes once per implementation and per way of cutting the input, and
// compares upper-case hex text with fixed values, with Qt and zlib, or with the one-message MD4
// code. The path lists pair a printable name with a function, and a scope guard swaps that
// function in, so the guard has to exist before the hashing starts. Sha1Of, Md4Of and CrcOf carry
// one running state through FeedInPieces, while Md4ManyOf hashes a whole list of messages in one
// call. The CRC table is built once before the first test.
struct Sha1Path {
    const char* name;
    Sha1BlocksFn blocks;
};

// The portable entry is added without a condition, so a loop over this list runs at least once on
// every CPU.
std::vector<Sha1Path> Sha1Paths() {
    std::vector<Sha1Path> paths = {{"portable", &Sha1BlocksPortable}};
    // Asked at run time: executing SHA instructions on a CPU without them would end the process.
    // On such a CPU the tests pass with the portable entry alone.
    if (Sha1CpuHasShaExtensions())
        paths.push_back({"sha-ni", &Sha1BlocksShaNi});
    return paths;
}

struct CrcPath {
    const char* name;
    Crc32Fn fn;
};

// Unlike the SHA-1 list this one is fixed, so every CRC value is checked twice on each machine.
std::vector<CrcPath> CrcPaths() {
    return {{"bytewise", &Crc32RawBytewise}, {"libdeflate", &Crc32RawLibdeflate}};
}

struct Md4LanesPath {
    const char* name;
    Md4Blocks8Fn blocks;
};

std::vector<Md4LanesPath> Md4LanesPaths() {
    std::vector<Md4LanesPath> paths = {{"portable", &Md4Blocks8Portable}};
#if defined(__SSE2__)
    // Decided when compiling, because the macro tells whether the build targets SSE2. The two
    // checks below ask the running CPU instead, so their functions have to link in every build.
    paths.push_back({"sse2", &Md4Blocks8Sse2});
#endif
    if (Md4CpuHasAvx2())
        paths.push_back({"avx2", &Md4Blocks8Avx2});
    if (Md4CpuHasAvx512())
        paths.push_back({"avx-512", &Md4Blocks8Avx512});
    return paths;
}

// The swap call returns the function it replaces, which is kept for the destructor. A failing
// QVERIFY2 returns from the test function early, and the destructor still puts the old function
// back, so the next test does not inherit this one. Guards that overlap must end in reverse order
// of their creation.
class UseMd4LanesPath {
public:
    explicit UseMd4LanesPath(Md4Blocks8Fn blocks) : previous_(Md4SwapBlocks8(blocks)) {}
    ~UseMd4LanesPath() { Md4SwapBlocks8(previous_); }

private:
    Md4Blocks8Fn previous_;
};

// Md4Many over the messages, each starting at an odd address within one
// buffer, as chunks of a read buffer need not be aligned.
QList<QByteArray> Md4ManyOf(const QList<QByteArray>& messages) {
    QByteArray buffer;
    std::vector<size_t> offsets, lengths;
    for (const QByteArray& m : messages) {
        // One filler byte goes before each message. For "", "a" and "abc" the offsets become 1, 2
        // and 4, and the buffer ends with 7 bytes.
        buffer.append(char(0x5A));
        offsets.push_back(static_cast<size_t>(buffer.size()));
        lengths.push_back(static_cast<size_t>(m.size()));
        buffer.append(m);
    }
    // Pointers are taken only now that the buffer is complete. An append can move the storage,
    // which would leave earlier pointers dangling, so the loop above records offsets.
    std::vector<const uint8_t*> pointers;
    for (const size_t offset : offsets)
        pointers.push_back(Bytes(buffer) + offset);
    // Sized before the call because Md4Many receives a bare pointer to the results and cannot grow
    // the vector.
    std::vector<Md4Digest> digests(messages.size());
    // Digest i belongs to message i, and callers compare whole lists in that order. With no
    // messages the count is 0 and the returned list is empty.
    Md4Many(pointers.data(), lengths.data(), pointers.size(), digests.data());
    QList<QByteArray> hex;
    for (const Md4Digest& d : digests)
        hex.append(QByteArray::fromStdString(HexUpper(d.data(), d.size())));
    return hex;
}

// Runs a scope with one SHA-1 compression, restoring the previous one after.
class UseSha1Path {
public:
    explicit UseSha1Path(Sha1BlocksFn blocks) : previous_(Sha1SwapBlocks(blocks)) {}
    ~UseSha1Path() { Sha1SwapBlocks(previous_); }

private:
    Sha1BlocksFn previous_;
};

// Crc32Update takes no function argument, so this swap is how a test chooses the code that CrcOf
// runs.
class UseCrcPath {
public:
    explicit UseCrcPath(Crc32Fn fn) : previous_(Crc32SwapPath(fn)) {}
    ~UseCrcPath() { Crc32SwapPath(previous_); }

private:
    Crc32Fn previous_;
};

QByteArray Sha1Of(const QByteArray& data, int piece) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    FeedInPieces(data, piece, [&](const uint8_t* p, size_t n) {
        // The length parameter has 32 bits. The longest input in these tests is 1 << 20 bytes, so
        // the cast loses nothing.
        Sha1Update(&ctx, p, static_cast<uint32_t>(n));
    });
    Sha1Final(&ctx);
    // Sha1Final leaves the digest in the context's own buffer, so it can be read only after that
    // call. The 20 bytes give 40 hex digits.
    return QByteArray::fromStdString(HexUpper(ctx.buffer, 20));
}

// Also supplies the expected values for the lane tests, so a fault here would show up there as
// well. The digest goes to a separate array, not into the context as with SHA-1.
QByteArray Md4Of(const QByteArray& data, int piece) {
    Md4Context ctx;
    Md4Init(&ctx);
    FeedInPieces(data, piece,
                 [&](const uint8_t* p, size_t n) { Md4Update(&ctx, p, static_cast<uint32_t>(n)); });
    uint8_t digest[16];
    Md4Final(&ctx, digest);
    return QByteArray::fromStdString(HexUpper(digest, 16));
}

QByteArray CrcOf(const QByteArray& data, int piece) {
    // No inversion is done here before or after the updates, so Crc32Update has to accept and
    // return the finished form of the CRC, starting from 0 as zlib's crc32 does.
    uint32_t crc = 0;
    FeedInPieces(data, piece, [&](const uint8_t* p, size_t n) {
        Crc32Update(&crc, p, static_cast<uint32_t>(n));
    });
    return QByteArray::fromStdString(CrcText(crc));
}

// Gives text such as "sha-ni, pieces 65", so a failure names both the implementation and the cut.
QString Label(const char* path, int piece) {
    return QStringLiteral("%1, pieces %2").arg(QLatin1String(path)).arg(piece);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name, which then runs once per row.
class TestHashPrimitives : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before any other slot. crcTableMatchesItsDefinition reads the table
    // directly, so it must be filled by then.
    void initTestCase() { Crc32BuildTable(); }

    void publishedDigests_data();
    void publishedDigests();
    void agreesWithIndependentCode_data();
    void agreesWithIndependentCode();
    void md4LanesPublished();
    void md4LanesMatchOneByOne_data();
    void md4LanesMatchOneByOne();
    void crcTableMatchesItsDefinition();
    void textForms_data();
    void textForms();
    void otherTextForms();
};

void TestHashPrimitives::publishedDigests_data() {
    QTest::addColumn<QByteArray>("input");
    // The expected columns hold upper-case hex and are compared byte for byte, so lower-case
    // digits in a new row would fail.
    QTest::addColumn<QByteArray>("sha1");
    QTest::addColumn<QByteArray>("md4");
    QTest::addColumn<QByteArray>("crc");

    // SHA-1 values of "abc", the 448-bit message and one million 'a': FIPS 180
    // examples. MD4 values of the first seven rows: RFC 1320, appendix A.5.
    // CBF43926: the published check value of this CRC. Every other value was
    // computed with sha1sum and rhash.
    const QByteArray letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray digits = "1234567890";
    QTest::newRow("empty") << QByteArray() << QByteArray("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709")
                           << QByteArray("31D6CFE0D16AE931B73C59D7E0C089C0")
                           << QByteArray("00000000");
    QTest::newRow("a") << QByteArray("a") << QByteArray("86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8")
                       << QByteArray("BDE52CB31DE33E46245E05FBDBD6FB24") << QByteArray("E8B7BE43");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D")
                         << QByteArray("A448017AAF21D8525FC10AE87AA6729D")
                         << QByteArray("352441C2");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QByteArray("C12252CEDA8BE8994D5FA0290A47231C1D16AAE3")
        << QByteArray("D9130A8164549FE818874806E1C7014B") << QByteArray("20159D7F");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QByteArray("32D10C7B8CF96570CA04CE37F2A19D84240D3A89")
                              << QByteArray("D79E1C308AA5BBCDEEA8ED63DF412DA9")
                              << QByteArray("4C2750BD");
    QTest::newRow("alphanumeric") << letters
                                  << QByteArray("761C457BF73B14D27E9E9265C46F4B4DDA11F940")
                                  << QByteArray("043F8582F241DB351CE627E153E7F0E4")
                                  << QByteArray("1FC2E6D2");
    // 80 bytes are one full 64-byte block and 16 bytes left over.
    QTest::newRow("80 digits") << digits.repeated(8)
                               << QByteArray("50ABF5706A150990A08B2C5EA40FA0E585554732")
                               << QByteArray("E33B4DDC9C38F2199C3E7B164FCC0536")
                               << QByteArray("7CA94A72");
    QTest::newRow("448-bit message")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("84983E441C3BD26EBAAE4AA1F95129E5E54670F1")
        << QByteArray("4691A9EC81B1A6BD1AB8557240B245C5") << QByteArray("171A3F5F");
    QTest::newRow("check value") << QByteArray("123456789")
                                 << QByteArray("F7C3BC1D808E04732ADF679965CCC34CA7AE3441")
                                 << QByteArray("2AE523785D0CAF4D2FB557C12016185C")
                                 << QByteArray("CBF43926");
    // Around the point where the length no longer fits in the last block.
    QTest::newRow("55 a") << QByteArray(55, 'a')
                          << QByteArray("C1C8BBDC22796E28C0E15163D20899B65621D65A")
                          << QByteArray("C889C81DD86C4D2E025778944EA02881")
                          << QByteArray("AADFE34E");
    // Padding needs a marker byte and 8 length bytes. 55 + 9 = 64 still fits one block, while 56 +
    // 9 = 65 forces a second one.
    QTest::newRow("56 a") << QByteArray(56, 'a')
                          << QByteArray("C2DB330F6083854C99D4B5BFB6E8F29F201BE699")
                          << QByteArray("D5F9A9E9257077A5F08B0B92F348B0AD")
                          << QByteArray("79790D37");
    QTest::newRow("63 a") << QByteArray(63, 'a')
                          << QByteArray("03F09F5B158A7A8CDAD920BDDC29B81C18A551F5")
                          << QByteArray("7EA3DA77432D44C323671097D1348FC8")
                          << QByteArray("6824C5DE");
    // The data fills its block exactly, so the padding gets a block of its own.
    QTest::newRow("64 a") << QByteArray(64, 'a')
                          << QByteArray("0098BA824B5C16427BD7A1122A5A442A25EC644D")
                          << QByteArray("52F5076FABD22680234A3FA9F9DC5732")
                          << QByteArray("89B46555");
    QTest::newRow("65 a") << QByteArray(65, 'a')
                          << QByteArray("11655326C708D70319BE2610E8A57D9A5B959D3B")
                          << QByteArray("330E377BF231F3CACFECC2C182FE7E5B")
                          << QByteArray("F33FAF5D");
    // 1000000 is 15625 * 64, so the message ends on a block boundary after a long run of blocks.
    QTest::newRow("million a") << QByteArray(1000000, 'a')
                               << QByteArray("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F")
                               << QByteArray("BBCE80CC6BB65E5C6745E30D4EECA9A4")
                               << QByteArray("DC25BFBC");
}

void TestHashPrimitives::publishedDigests() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, sha1);
    QFETCH(QByteArray, md4);
    QFETCH(QByteArray, crc);

    for (const int piece : PieceSizes()) {
        for (const Sha1Path& path : Sha1Paths()) {
            // The guard needs a name. An unnamed temporary would be destroyed at the end of its
            // statement, and the old function would be back before Sha1Of runs.
            UseSha1Path use(path.blocks);
            QVERIFY2(Sha1Of(input, piece) == sha1, qPrintable(Label(path.name, piece)));
        }
        // Runs once per piece size, outside the path loops: the MD4 path list holds eight-lane
        // functions, which the lane tests exercise through Md4Many.
        QVERIFY2(Md4Of(input, piece) == md4, qPrintable(Label("md4", piece)));
        for (const CrcPath& path : CrcPaths()) {
            UseCrcPath use(path.fn);
            QVERIFY2(CrcOf(input, piece) == crc, qPrintable(Label(path.name, piece)));
        }
    }
}

void TestHashPrimitives::agreesWithIndependentCode_data() {
    QTest::addColumn<int>("length");
    // Every length over a few blocks, so each position of the padding and each
    // tail length of the folded CRC is met, then some long inputs.
    for (int length = 0; length <= 300; ++length)
        QTest::addRow("%d bytes", length) << length;
    // 4095 to 4097 lie on both sides of 64 whole blocks, and 65536 + 17 leaves 17 bytes after 1024
    // blocks.
    for (const int length : {4095, 4096, 4097, 65536 + 17, 1 << 20})
        QTest::addRow("%d bytes", length) << length;
}

void TestHashPrimitives::agreesWithIndependentCode() {
    QFETCH(int, length);
    // QCryptographicHash and zlib are the references. The data starts at odd
    // addresses too, as pieces of a caller's buffer do.
    const QByteArray padded = PatternBytes(length + 7, 0x1234567u + static_cast<uint32_t>(length));
    // The pattern is 7 bytes longer than the row's length, so the window at the largest offset
    // still has its full length. A larger offset needs more spare bytes, as mid() would return a
    // shorter array.
    for (int offset : {0, 3, 7}) {
        const QByteArray data = padded.mid(offset, length);
        // toHex() gives lower-case digits, while HexUpper gives upper case.
        const QByteArray sha1 =
            QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().toUpper();
        const QByteArray md4 =
            QCryptographicHash::hash(data, QCryptographicHash::Md4).toHex().toUpper();
        // uLong can be wider than 32 bits, hence the cast before CrcText. For length 0 the value
        // stays 0.
        const uLong zcrc = crc32(0L, Bytes(data), static_cast<uInt>(data.size()));
        const QByteArray crc = QByteArray::fromStdString(CrcText(static_cast<uint32_t>(zcrc)));

        // A shorter list than PieceSizes(), because it is run for every length and offset. 65 is
        // one more than a block, so successive cuts fall at shifting places within a block.
        // FeedInPieces interprets 0 and -1, which are no piece lengths.
        for (const int piece : {0, 65, -1}) {
            for (const Sha1Path& path : Sha1Paths()) {
                UseSha1Path use(path.blocks);
                QVERIFY2(Sha1Of(data, piece) == sha1, qPrintable(Label(path.name, piece)));
            }
            QVERIFY2(Md4Of(data, piece) == md4, qPrintable(Label("md4", piece)));
            for (const CrcPath& path : CrcPaths()) {
                UseCrcPath use(path.fn);
                QVERIFY2(CrcOf(data, piece) == crc, qPrintable(Label(path.name, piece)));
            }
        }
    }
}

void TestHashPrimitives::md4LanesPublished() {
    // The RFC 1320 messages side by side, with a long one that goes on alone
    // once the others are done.
    const QList<QByteArray> messages = {
        "",
        "a",
        "abc",
        "message digest",
        "abcdefghijklmnopqrstuvwxyz",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
        QByteArray("1234567890").repeated(8),
        QByteArray(1000000, 'a')};
    // In the order of the messages above. The same values stand in the md4 column of
    // publishedDigests_data.
    const QList<QByteArray> expected = {
        "31D6CFE0D16AE931B73C59D7E0C089C0", "BDE52CB31DE33E46245E05FBDBD6FB24",
        "A448017AAF21D8525FC10AE87AA6729D", "D9130A8164549FE818874806E1C7014B",
        "D79E1C308AA5BBCDEEA8ED63DF412DA9", "043F8582F241DB351CE627E153E7F0E4",
        "E33B4DDC9C38F2199C3E7B164FCC0536", "BBCE80CC6BB65E5C6745E30D4EECA9A4"};
    for (const Md4LanesPath& path : Md4LanesPaths()) {
        UseMd4LanesPath use(path.blocks);
        // The whole list is compared at once, so a failure names the path but not the message that
        // differs.
        QVERIFY2(Md4ManyOf(messages) == expected, path.name);
    }
}

void TestHashPrimitives::md4LanesMatchOneByOne_data() {
    QTest::addColumn<QList<int>>("lengths");
    // Every message differs in content; the lengths decide how the lanes
    // run together and where each one leaves the group.
    QTest::newRow("eight equal lanes") << QList<int>(8, 64 * 300);
    // With padding, 0, 1 and 55 bytes take one block and 56 to 65 take two. The last length is 301
    // blocks and 55 bytes, which makes 302, so it runs on long after the other seven.
    QTest::newRow("around the padding") << QList<int>{0, 1, 55, 56, 63, 64, 65, 64 * 300 + 119};
    // Padding adds one block to each, giving 9, 2, 8, 3, 7, 4, 6 and 5 blocks, so no two lanes end
    // together.
    QTest::newRow("lanes ending one after another")
        << QList<int>{64 * 8, 64 * 1, 64 * 7, 64 * 2, 64 * 6, 64 * 3, 64 * 5, 64 * 4};
    // Both take 501 blocks: the first ends in a block of pure padding, the second in one with 3
    // data bytes.
    QTest::newRow("two lanes") << QList<int>{64 * 500, 64 * 500 + 3};
    QTest::newRow("one message") << QList<int>{100003};
    // Compares two empty lists, so it checks that Md4Many accepts a count of 0.
    QTest::newRow("no message") << QList<int>{};
    QTest::newRow("a group of eight and three more")
        << QList<int>{640, 6400, 1, 0, 64000, 65, 127, 128, 9999, 64 * 200, 3};
}

// Takes its expected values from Md4Of, which publishedDigests ties to published digests. If both
// tests fail, look at that one first.
void TestHashPrimitives::md4LanesMatchOneByOne() {
    QFETCH(QList<int>, lengths);
    QList<QByteArray> messages;
    QList<QByteArray> expected;
    for (int i = 0; i < lengths.size(); ++i) {
        // The index is part of the seed so that messages of equal length differ. With equal
        // contents, digests returned in the wrong order would go unnoticed.
        messages.append(PatternBytes(lengths[i], 0xC0FFEEu + static_cast<uint32_t>(i)));
        expected.append(Md4Of(messages.back(), 0));
    }
    for (const Md4LanesPath& path : Md4LanesPaths()) {
        UseMd4LanesPath use(path.blocks);
        QVERIFY2(Md4ManyOf(messages) == expected, path.name);
    }
}

void TestHashPrimitives::crcTableMatchesItsDefinition() {
    // Entry i: eight shifts of i, folding in the reflected polynomial whenever
    // a one bit drops out. Spot entries from the well-known table.
    QCOMPARE(Crc32Table[0], 0x00000000u);
    QCOMPARE(Crc32Table[1], 0x77073096u);
    // 128 has only its top bit set. Seven shifts bring that bit to the bottom without folding, and
    // the eighth drops it, leaving the bare polynomial.
    QCOMPARE(Crc32Table[128], 0xEDB88320u);
    QCOMPARE(Crc32Table[255], 0x2D02EF8Du);
}

void TestHashPrimitives::textForms_data() {
    QTest::addColumn<uint>("crc");
    // QTestData stores a plain string literal as a QString, so the rows can stream literals into
    // this column.
    QTest::addColumn<QString>("text");
    QTest::newRow("zero keeps eight digits") << 0u << "00000000";
    QTest::newRow("leading zeros kept") << 0x001685F0u << "001685F0";
    QTest::newRow("most significant byte first") << 0xCBF43926u << "CBF43926";
    QTest::newRow("upper case") << 0xABCDEF01u << "ABCDEF01";
    QTest::newRow("all ones") << 0xFFFFFFFFu << "FFFFFFFF";
}

void TestHashPrimitives::textForms() {
    QFETCH(uint, crc);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(CrcText(crc)), text);
}

void TestHashPrimitives::otherTextForms() {
    // "x31" is a real input whose CRC is below 0x10000000.
    uint32_t value = 0;
    // The length 3 leaves out the literal's terminating NUL.
    Crc32Update(&value, reinterpret_cast<const uint8_t*>("x31"), 3);
    QCOMPARE(QString::fromStdString(CrcText(value)), QStringLiteral("001685F0"));

    const uint8_t bytes[] = {0x00, 0x0A, 0xF0, 0xFF};
    // 0x0A must give "0A": each byte keeps two digits.
    QCOMPARE(QString::fromStdString(HexUpper(bytes, 4)), QStringLiteral("000AF0FF"));
    // A length of 0 gives empty text. QString compares null and empty as equal, so QString()
    // serves as the expected value.
    QCOMPARE(QString::fromStdString(HexUpper(bytes, 0)), QString());

    QCOMPARE(QString::fromStdString(Sha1HexOf("")),
             QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
    QCOMPARE(QString::fromStdString(Sha1HexOf("abc")),
             QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // Bytes, not a C string: an embedded NUL is hashed too.
    const std::string withNul("a\0b", 3);
    // Both sides get all three bytes through an explicit length. Stopping at the NUL would hash
    // just "a" and give another digest.
    QCOMPARE(QString::fromStdString(Sha1HexOf(withNul)),
             QString::fromLatin1(
                 QCryptographicHash::hash(QByteArray(withNul.data(), 3), QCryptographicHash::Sha1)
                     .toHex()
                     .toUpper()));
}

QTEST_GUILESS_MAIN(TestHashPrimitives)
#include "test_hash_primitives.moc"
