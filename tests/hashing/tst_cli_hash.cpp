// `quillaby-cli hash`: output lines, links, and exit codes, run as a process.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "123456789": SHA-1, CRC-32 and MD4 (= ed2k, one chunk) from sha1sum and rhash.
constexpr char kDigitsHashes[] =
    "F7C3BC1D808E04732ADF679965CCC34CA7AE3441 CBF43926 2AE523785D0CAF4D2FB557C12016185C 9";
// Fields are SHA-1, CRC-32, MD4 and size in bytes. run_data appends a space and the path to make a
// full output line.
constexpr char kEmptyHashes[] =
    "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709 00000000 31D6CFE0D16AE931B73C59D7E0C089C0 0";

} // namespace

// Creates one folder of small files, then starts the program once per row in that folder and
// compares its output, error text and exit code.
class CliHashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    // Shared by all rows and removed with its contents when the test object is destroyed.
    QTemporaryDir dir_;
};

void CliHashTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("sub"));
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
    // A failed check in here returns from the lambda alone, but it still marks initTestCase as
    // failed, and Qt Test then skips the rows. The file is closed when the lambda ends, so its
    // content is written out before the program reads it.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    };
    write("digits.txt", "123456789");
    write("empty", QByteArray());
    write("sub/name with spaces.txt", "123456789");
    // The bar separates the fields of an ed2k link and the percent sign starts an escape, so a
    // link must carry them as %7C and %25.
    write("sub/a|b%c.txt", "123456789");
}

void CliHashTest::run_data() {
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
    // A file that cannot be read gives exit code 1 but does not stop the run: the file after it
    // still gets its line.
    QTest::newRow("missing file: others still hashed")
        << QStringList{"digits.txt", "nothing-here", "empty"} << digits + empty
        << QByteArray("quillaby-cli: nothing-here: No such file or directory\n") << 1;
    QTest::newRow("folder") << QStringList{"folder", "digits.txt"} << digits
                            << QByteArray("quillaby-cli: folder: Is a directory\n") << 1;
    // Usage errors give exit code 2 and print nothing to standard output, even when a valid file
    // is named, as in the unknown option row.
    QTest::newRow("no files") << QStringList{} << QByteArray() << QByteArray("usage:") << 2;
    QTest::newRow("only the option")
        << QStringList{"--link"} << QByteArray() << QByteArray("usage:") << 2;
    QTest::newRow("unknown option")
        << QStringList{"--fast", "digits.txt"} << QByteArray() << QByteArray("unknown option") << 2;
}

void CliHashTest::run() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, exitCode);

    QProcess cli;
    cli.setWorkingDirectory(dir_.path());
    // QUILLABY_CLI must be a string literal supplied by the build, since QStringLiteral accepts
    // nothing else.
    cli.start(QStringLiteral(QUILLABY_CLI), QStringList{"hash"} + args);
    // Also false when the program could not be started.
    QVERIFY2(cli.waitForFinished(30000), "quillaby-cli did not finish");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // Standard output must match exactly. Error text only has to contain the expected part, but a
    // row that expects none requires it to be empty.
    const QByteArray stderrText = cli.readAllStandardError();
    QCOMPARE(cli.readAllStandardOutput(), out);
    if (err.isEmpty())
        QCOMPARE(stderrText, QByteArray());
    else
        QVERIFY2(stderrText.contains(err), stderrText.constData());
    QCOMPARE(cli.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(CliHashTest)
#include "tst_cli_hash.moc"
