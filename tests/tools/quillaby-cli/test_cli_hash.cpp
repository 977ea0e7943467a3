// `quillaby-cli hash`: output lines, links, and exit codes, run as a process.

#include "support/cli_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "123456789": SHA-1, CRC-32 and MD4 (= ed2k, one chunk) from sha1sum and rhash.
constexpr char kDigitsHashes[] =
    "F7C3BC1D808E04732ADF679965CCC34CA7AE3441 CBF43926 2AE523785D0CAF4D2FB557C12016185C 9";
constexpr char kEmptyHashes[] =
    "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709 00000000 31D6CFE0D16AE931B73C59D7E0C089C0 0";

} // namespace

class TestCliHash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();
    void namesOutsideTheEncoding();
    void namesThatCouldForgeALine();
    void manyFilesInTheOrderGiven();

private:
    QTemporaryDir dir_;
};

void TestCliHash::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("sub"));
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    };
    write("digits.txt", "123456789");
    write("empty", QByteArray());
    write("sub/name with spaces.txt", "123456789");
    write("sub/a|b%c.txt", "123456789");
}

void TestCliHash::run_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // expected to appear in stderr
    QTest::addColumn<int>("exitCode");

    const QByteArray digits = QByteArray(kDigitsHashes) + " digits.txt\n";
    const QByteArray empty = QByteArray(kEmptyHashes) + " empty\n";

    // Paths are relative to the temporary folder and printed as given.
    QTest::newRow("one file") << QStringList{"digits.txt"} << digits << QByteArray() << 0;
    QTest::newRow("several files, in order")
        << QStringList{"empty", "digits.txt"} << empty + digits << QByteArray() << 0;
    QTest::newRow("path kept as given") << QStringList{"./sub/../digits.txt"}
                                        << QByteArray(kDigitsHashes) + " ./sub/../digits.txt\n"
                                        << QByteArray() << 0;
    QTest::newRow("link: file name without folder")
        << QStringList{"--link", "sub/name with spaces.txt"}
        << QByteArray("ed2k://|file|name with spaces.txt|9|2AE523785D0CAF4D2FB557C12016185C|/\n")
        << QByteArray() << 0;
    QTest::newRow("link: separators in the name are escaped")
        << QStringList{"--link", "sub/a|b%c.txt"}
        << QByteArray("ed2k://|file|a%7Cb%25c.txt|9|2AE523785D0CAF4D2FB557C12016185C|/\n")
        << QByteArray() << 0;
    QTest::newRow("link of an empty file")
        << QStringList{"--link", "empty"}
        << QByteArray("ed2k://|file|empty|0|31D6CFE0D16AE931B73C59D7E0C089C0|/\n") << QByteArray()
        << 0;
    QTest::newRow("missing file: others still hashed")
        << QStringList{"digits.txt", "nothing-here", "empty"} << digits + empty
        << QByteArray("quillaby-cli: nothing-here: No such file or directory\n") << 1;
    QTest::newRow("folder") << QStringList{"folder", "digits.txt"} << digits
                            << QByteArray("quillaby-cli: folder: Is a directory\n") << 1;
    QTest::newRow("no files") << QStringList{} << QByteArray() << QByteArray("usage:") << 2;
    QTest::newRow("only the option")
        << QStringList{"--link"} << QByteArray() << QByteArray("usage:") << 2;
    QTest::newRow("unknown option")
        << QStringList{"--fast", "digits.txt"} << QByteArray() << QByteArray("unknown option") << 2;
}

void TestCliHash::run() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, exitCode);

    CliOptions options;
    options.workingDirectory = dir_.path();
    const CliRun run = RunCli(QStringList{"hash"} + args, options);
    const QString mismatch = RunMismatch(run, out, err, exitCode);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// Names that are not valid UTF-8 reach the program as bytes; each is read
// by its own bytes and printed as it was given.
void TestCliHash::namesOutsideTheEncoding() {
    for (const char* name : {"bad\xff.iso", "bad\xfe.iso"}) {
        const QByteArray path = QFile::encodeName(dir_.path()) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "123456789", 9), ssize_t(9));
        ::close(fd);
    }
    // The temporary folder's clean-up cannot spell these names.
    const auto remove = qScopeGuard([&] {
        for (const char* name : {"bad\xff.iso", "bad\xfe.iso"})
            ::unlink((QFile::encodeName(dir_.path()) + "/" + name).constData());
    });
    QProcess cli;
    cli.setWorkingDirectory(dir_.path());
    // The shell hands the bytes on as they are; QProcess would encode text.
    cli.start("/bin/sh", {"-c",
                          "exec \"$0\" hash \"$(printf 'bad\\377.iso')\" "
                          "\"$(printf 'bad\\376.iso')\"",
                          CliPath()});
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.readAllStandardError(), QByteArray());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardOutput(), QByteArray(kDigitsHashes) + " bad\xff.iso\n" +
                                              QByteArray(kDigitsHashes) + " bad\xfe.iso\n");
}

// A name holding a line break or a backslash is escaped as sha1sum escapes
// it, so that no name can forge a record: one line per file, starting with a
// backslash, the name as sha1sum prints it.
void TestCliHash::namesThatCouldForgeALine() {
    const QByteArray forged = "x\n" + QByteArray(kDigitsHashes) + " forged.iso";
    for (const QByteArray& name : {forged, QByteArray("back\\slash.iso")}) {
        const QString path = dir_.filePath(QFile::decodeName(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("123456789");
        file.close();
        CliOptions options;
        options.workingDirectory = dir_.path();
        const CliRun run = RunCli({"hash", QFile::decodeName(name)}, options);
        QCOMPARE(run.exitCode, 0);
        QProcess sha1sum;
        sha1sum.setWorkingDirectory(dir_.path());
        sha1sum.start("sha1sum", {QFile::decodeName(name)});
        QVERIFY(sha1sum.waitForFinished(10000));
        const QByteArray reference = sha1sum.readAllStandardOutput();
        QVERIFY2(reference.startsWith('\\'), reference.constData());
        const QByteArray printedName = reference.mid(reference.indexOf("  ") + 2);
        QCOMPARE(run.out.count('\n'), 1);
        QCOMPARE(run.out, "\\" + QByteArray(kDigitsHashes) + " " + printedName);
        QFile::remove(path);
    }
}

// More files than the tool hashes at once, on every core: each line comes in
// the order the files were given, a missing file among them is reported and
// the others are still hashed.
void TestCliHash::manyFilesInTheOrderGiven() {
    QStringList args{"hash"};
    QByteArray expected;
    for (int i = 0; i < 700; ++i) {
        if (i == 300) {
            args << "missing.bin";
            continue;
        }
        const bool isEmpty = i % 3 == 0;
        args << (isEmpty ? "empty" : "digits.txt");
        expected += QByteArray(isEmpty ? kEmptyHashes : kDigitsHashes) +
                    (isEmpty ? " empty\n" : " digits.txt\n");
    }
    CliOptions options;
    options.workingDirectory = dir_.path();
    const CliRun run = RunCli(args, options);
    QCOMPARE(run.out, expected);
    QVERIFY2(run.err.startsWith("quillaby-cli: missing.bin: No such file or directory"),
             run.err.constData());
    QCOMPARE(run.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestCliHash)
#include "test_cli_hash.moc"
