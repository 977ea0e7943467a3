#include "submission/submit_list.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kSha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString kCrc = "352441C2";
const QString kFileId = "A448017AAF21D8525FC10AE87AA6729D";

QString Values(const QString& size) {
    return kSha1 + "," + kCrc + "," + kFileId + "," + size;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

class TestSubmitList : public QObject {
    Q_OBJECT
private slots:
    void verifyIsSha1OfValues();
    void addSavesAndSkipsEqualLine();
    void loadReadsAnyLineBreak_data();
    void loadReadsAnyLineBreak();
    void purgeRemovesOldFormatLines();
    void purgeOfEmptyListLeavesFileAlone();
    void removeFirstAndDelete();
    void parse_data();
    void parse();
    void failedSaveKeepsLinesAndOldFile();
    void killedDuringSaveLeavesAWholeFile();
};

void TestSubmitList::verifyIsSha1OfValues() {
    // SHA-1 of the ASCII text "abc" (FIPS 180 example).
    QCOMPARE(SubmitVerify("abc"), QString("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    const QString line = SubmitVerify(Values("3")) + "," + Values("3");
    QCOMPARE(ParseSubmitLine(line).Verify, SubmitVerify(Values("3")));
}

void TestSubmitList::addSavesAndSkipsEqualLine() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QVERIFY(list.AddSubmitLine(Values("1024")));
    QFile::remove(list.Path());
    QVERIFY(list.AddSubmitLine(Values("1024"))); // equal line: not added, but saved again
    QCOMPARE(list.Count(), 1);
    const QString line = SubmitVerify(Values("1024")) + "," + Values("1024");
    QCOMPARE(list.FirstLine(), line);
    QCOMPARE(ReadAll(list.Path()), line.toLatin1() + "\r\n");
    QVERIFY(list.AddSubmitLine(Values("2048")));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(ReadAll(list.Path()).count("\r\n"), 2);
}

void TestSubmitList::loadReadsAnyLineBreak_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("crlf with final break") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lf only") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("empty middle line") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestSubmitList::loadReadsAnyLineBreak() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    WriteFile(list.Path(), content);
    QVERIFY(list.LoadSubmitList());
    QCOMPARE(list.Lines(), lines);

    SubmitList missing(dir.filePath("none"));
    QVERIFY(missing.LoadSubmitList());
    QCOMPARE(missing.Count(), 0);
}

void TestSubmitList::purgeRemovesOldFormatLines() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    const QString current = SubmitVerify(Values("7")) + "," + Values("7");
    const QString old = Values("7");
    // A trailing comma is left out of the count, so "a,b,c,d," counts three.
    WriteFile(list.Path(),
              (old + "\r\n" + current + "\r\n" + "a,b,c,d,\r\n" + "a,b\r\n").toLatin1());
    QVERIFY(list.LoadSubmitList());
    QVERIFY(list.PurgeSubmitList());
    QCOMPARE(list.Lines(), (QStringList{current, "a,b"}));
    QCOMPARE(ReadAll(list.Path()), (current + "\r\na,b\r\n").toLatin1());
}

void TestSubmitList::purgeOfEmptyListLeavesFileAlone() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QVERIFY(list.PurgeSubmitList());
    QVERIFY(!QFile::exists(list.Path()));
}

void TestSubmitList::removeFirstAndDelete() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    list.AddSubmitLine(Values("1"));
    list.AddSubmitLine(Values("2"));
    QVERIFY(list.RemoveFirstSubmitLine());
    QCOMPARE(list.Count(), 1);
    QVERIFY(list.FirstLine().endsWith(",2"));
    QCOMPARE(ReadAll(list.Path()), (list.FirstLine() + "\r\n").toLatin1());
    QVERIFY(list.RemoveFirstSubmitLine());
    QVERIFY(list.DeleteSubmitListFile());
    QVERIFY(!QFile::exists(list.Path()));
    QVERIFY(list.DeleteSubmitListFile()); // already gone is fine
}

void TestSubmitList::parse_data() {
    const QString full = SubmitVerify(Values("4294967296")) + "," + Values("4294967296");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // Verify, SHA1, ISOCRC, FileID, FileSize
    QTest::newRow("full") << full
                          << QStringList{SubmitVerify(Values("4294967296")), kSha1, kCrc, kFileId,
                                         "4294967296"};
    QTest::newRow("124 chars: empty size")
        << full.left(124) << QStringList{full.left(40), kSha1, kCrc, kFileId, ""};
    QTest::newRow("short line") << full.left(60)
                                << QStringList{full.left(40), full.mid(41, 19), "", "", ""};
    QTest::newRow("empty") << "" << QStringList{"", "", "", "", ""};
}

void TestSubmitList::parse() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const SubmitFileInfo info = ParseSubmitLine(line);
    QCOMPARE(info.Line, line);
    QCOMPARE((QStringList{info.Verify, info.SHA1, info.ISOCRC, info.FileID, info.FileSize}),
             fields);
}

void TestSubmitList::failedSaveKeepsLinesAndOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    SubmitList list(path);
    QVERIFY(list.AddSubmitLine(Values("1")));
    const QByteArray before = ReadAll(path);
    // Make the folder impossible to write into by putting a file where the
    // list's folder should be.
    SubmitList broken(dir.filePath("Submit.list/inner"));
    QString error;
    QVERIFY(!broken.AddSubmitLine(Values("2"), &error));
    QCOMPARE(broken.Count(), 1);
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), before);
}

void TestSubmitList::killedDuringSaveLeavesAWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    SubmitList small(path), large(path);
    for (int i = 0; i < 200; ++i)
        small.AddSubmitLine(Values(QString::number(i)));
    // The large list is written directly: one save per line would take long.
    QByteArray content;
    for (int i = 0; i < 3000; ++i) {
        const QString values = Values(QString::number(100000 + i));
        content += (SubmitVerify(values) + "," + values + "\r\n").toLatin1();
    }
    WriteFile(path, content);
    QVERIFY(large.LoadSubmitList());
    // Adding a line that is already there saves the list unchanged.
    small.AddSubmitLine(Values("0"));
    const QByteArray smallBytes = ReadAll(path);
    large.AddSubmitLine(Values("100000"));
    const QByteArray largeBytes = ReadAll(path);
    QVERIFY(smallBytes != largeBytes);

    // A child saves the two lists in turn until it is killed at an arbitrary
    // moment; whatever moment that is, the file holds one whole list.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            for (;;) {
                small.AddSubmitLine(Values("0"));
                large.AddSubmitLine(Values("100000"));
            }
        }
        usleep(2000 + 1500 * round);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const QByteArray now = ReadAll(path);
        QVERIFY2(now == smallBytes || now == largeBytes,
                 qPrintable(QString("torn file of %1 bytes").arg(now.size())));
    }
}

QTEST_GUILESS_MAIN(TestSubmitList)
#include "test_submit_list.moc"
