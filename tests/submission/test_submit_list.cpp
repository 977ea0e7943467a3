#include "platform/atomic_save.h"
#include "submission/submit_list.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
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
    void lockHeldByAStoppedProgramFreezesNothing();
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
    void killedDuringAppendsLosesNoWholeLine();
    void removalsAreWrittenBySaveOrFlush();
    void fileChangedElsewhereIsSavedWhole();
    void fullDiskKeepsTheFile();
    void fifoIsNotRead();
    void setAsideKeepsTheLineWhenItCannotBeSaved();
    void unreadableListIsNeverReplaced();
    void partialAppendGivesTheReason();
    void linkToAFifoIsLeftAlone();
    void linkToAnotherFileIsNeverWrittenThrough();
};

void TestSubmitList::verifyIsSha1OfValues() {
    // SHA-1 of the ASCII text "abc" (FIPS 180 example).
    QCOMPARE(SubmitVerify("abc"), QString("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QCOMPARE(SubmitValuesText("A", "B", "C", 9728001), QStringLiteral("A,B,C,9728001"));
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
    // An append cut short by a crash, or a last line edited by hand: no line
    // break, fingerprint does not match. Kept: the submission sets it aside.
    const QString whole = SubmitVerify(Values("77")) + "," + Values("77");
    QTest::newRow("torn last line kept")
        << ("a\r\n" + whole.left(100)).toLatin1() << QStringList{"a", whole.left(100)};
    QTest::newRow("edited size kept")
        << ("a\r\n" + whole.chopped(1)).toLatin1() << QStringList{"a", whole.chopped(1)};
    QTest::newRow("whole last line without break kept")
        << ("a\r\n" + whole).toLatin1() << QStringList{"a", whole};
    QTest::newRow("torn-looking line with break kept")
        << ("a\r\n" + whole.left(100) + "\r\n").toLatin1() << QStringList{"a", whole.left(100)};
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
    // A small list and a large one, each in its own folder.
    const QString smallPath = dir.filePath("small/Submit.list");
    const QString largePath = dir.filePath("large/Submit.list");
    QVERIFY(QDir(dir.path()).mkpath("small") && QDir(dir.path()).mkpath("large"));
    SubmitList small(smallPath), large(largePath);
    for (int i = 0; i < 200; ++i)
        small.AddSubmitLine(Values(QString::number(i)));
    // The large list is written directly: one save per line would take long.
    QByteArray content;
    for (int i = 0; i < 3000; ++i) {
        const QString values = Values(QString::number(100000 + i));
        content += (SubmitVerify(values) + "," + values + "\r\n").toLatin1();
    }
    WriteFile(largePath, content);
    QVERIFY(large.LoadSubmitList());

    // A child removes the first line, which saves the list whole, and is
    // killed the moment its save reaches a given byte, from the first to the
    // last of the new list; whichever moment that is, the file holds the old
    // list whole. A save left to run to its end leaves the new list whole.
    for (SubmitList* list : {&small, &large}) {
        const QByteArray before = ReadAll(list->Path());
        const QByteArray after = before.mid(before.indexOf('\n') + 1);
        const QList<qint64> cuts = CutPointsAcross(after.size()) << after.size();
        for (const qint64 cut : cuts) {
            const QString round = QStringLiteral("%1 lines, cut at %2").arg(list->Count()).arg(cut);
            WriteFile(list->Path(), before);
            const QString end = RunKilledAtFileSize(cut, [&] { list->RemoveFirstSubmitLine(); });
            const bool whole = cut == after.size();
            QVERIFY2(end == (whole ? "finished" : "killed"), qPrintable(round + ": " + end));
            QVERIFY2(ReadAll(list->Path()) == (whole ? after : before), qPrintable(round));
        }
    }
}

void TestSubmitList::killedDuringAppendsLosesNoWholeLine() {
    // A child adds lines one after another and is killed as it starts to
    // append line k, for k across the first thousand lines (their numbers
    // gain a digit at 10, 100 and 1000). A line goes to the file in one
    // write, so a kill lands between two lines. The lines read back are the
    // first k, each whole, and the list goes on from there.
    QList<qint64> lineEnds{0};
    for (int i = 0; i < 1001; ++i) {
        const QString values = Values(QString::number(i));
        lineEnds << lineEnds.last() + (SubmitVerify(values) + "," + values).size() + 2;
    }
    for (const int k : {0, 1, 2, 9, 10, 11, 99, 100, 101, 500, 999, 1000}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Submit.list");
        const QString end = RunKilledAtFileSize(lineEnds.at(k), [&] {
            SubmitList list(path);
            list.LoadSubmitList();
            for (int i = 0; i <= k; ++i)
                list.AddSubmitLine(Values(QString::number(i)));
        });
        QVERIFY2(end == "killed", qPrintable(QStringLiteral("line %1: %2").arg(k).arg(end)));

        SubmitList list(path);
        QVERIFY(list.LoadSubmitList());
        QCOMPARE(list.Count(), k);
        for (int i = 0; i < k; ++i) {
            const QString values = Values(QString::number(i));
            QCOMPARE(list.Lines().at(i), SubmitVerify(values) + "," + values);
        }
        QVERIFY(list.AddSubmitLine(Values("next")));
        QByteArray expected;
        for (const QString& line : list.Lines())
            expected += line.toLatin1() + "\r\n";
        QCOMPARE(ReadAll(path), expected);
    }
}

void TestSubmitList::removalsAreWrittenBySaveOrFlush() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    SubmitList list(path);
    QVERIFY(list.LoadSubmitList());
    QStringList all;
    for (int i = 0; i < 50; ++i) {
        QVERIFY(list.AddSubmitLine(Values(QString::number(i))));
        all << list.Lines().last();
    }
    // Many removals in a row: the file may still hold lines already taken off,
    // but only at its front, and the list's lines follow in order.
    for (int i = 0; i < 20; ++i)
        QVERIFY(list.RemoveFirstSubmitLine());
    QVERIFY(list.AddSubmitLine(Values("50")));
    all << list.Lines().last();
    SubmitList reread(path);
    QVERIFY(reread.LoadSubmitList());
    QVERIFY(reread.Count() >= list.Count());
    QCOMPARE(reread.Lines(), all.mid(all.size() - reread.Count()));

    QVERIFY(list.Flush());
    QVERIFY(reread.LoadSubmitList());
    QCOMPARE(reread.Lines(), list.Lines());
    QCOMPARE(list.Lines(), all.mid(20));

    // A failed submission writes what is pending.
    QVERIFY(list.RemoveFirstSubmitLine());
    QVERIFY(list.RemoveFirstSubmitLine());
    QVERIFY(list.Flush());
    QVERIFY(reread.LoadSubmitList());
    QCOMPARE(reread.Lines(), all.mid(22));
}

void TestSubmitList::fileChangedElsewhereIsSavedWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    SubmitList list(path);
    QVERIFY(list.AddSubmitLine(Values("1")));
    QFile other(path);
    QVERIFY(other.open(QIODevice::Append));
    other.write("written by someone else\r\n");
    other.close();
    QVERIFY(list.AddSubmitLine(Values("2")));
    QCOMPARE(ReadAll(path), (list.Lines().join("\r\n") + "\r\n").toLatin1());
}

// A start purges old-format lines and saves the list whole. On a disk that
// fills up at any of the last 20 KB of that save, the file stays as it was,
// byte for byte, and the failure carries the system's reason.
void TestSubmitList::fullDiskKeepsTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    QByteArray before;
    for (int i = 0; i < 240; ++i) {
        const QString values = Values(QString::number(1000 + i));
        before += (SubmitVerify(values) + "," + values + "\r\n").toLatin1();
    }
    before += (Values("1") + "\r\n").toLatin1(); // an old-format line: the purge must save
    WriteFile(path, before);
    const qint64 saved = before.size() - (Values("1").size() + 2);
    for (const qint64 cut : CutPointsNearTheEnd(saved)) {
        const QString said = RunWithFileSizeLimit(cut, [&] {
            SubmitList list(path);
            QString error;
            if (!list.LoadSubmitList(&error))
                return QStringLiteral("load: ") + error;
            return list.PurgeSubmitList(&error) ? QStringLiteral("saved") : error;
        });
        QVERIFY2(said.contains("File too large"),
                 qPrintable(QString("cut %1: %2").arg(cut).arg(said)));
        QVERIFY2(ReadAll(path) == before, qPrintable(QString("cut %1").arg(cut)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Submit.list", "Submit.lock"}));
    }
    // With room enough the same save goes through.
    QCOMPARE(RunWithFileSizeLimit(saved,
                                  [&] {
                                      SubmitList list(path);
                                      list.LoadSubmitList();
                                      return list.PurgeSubmitList() ? QStringLiteral("saved")
                                                                    : QStringLiteral("failed");
                                  }),
             QStringLiteral("saved"));
    QCOMPARE(ReadAll(path), before.left(saved));
}

// A FIFO where the list should be would block the start for ever if opened
// for reading: it is refused at once with a reason.
void TestSubmitList::fifoIsNotRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    SubmitList list(path);
    QString error;
    QVERIFY(!list.LoadSubmitList(&error));
    QVERIFY2(error.contains("not a regular file"), qPrintable(error));
    QCOMPARE(list.Count(), 0);
}

// An append the disk can take only part of is taken back, and the failure
// carries the system's reason.
void TestSubmitList::partialAppendGivesTheReason() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QVERIFY(list.AddSubmitLine(Values("5")));
    const QByteArray before = ReadAll(list.Path());
    const QString said = RunWithFileSizeLimit(before.size() + 20, [&] {
        QString error;
        return list.AddSubmitLine(Values("6"), &error) ? QStringLiteral("added") : error;
    });
    QVERIFY2(said.contains("File too large"), qPrintable(said));
    QCOMPARE(ReadAll(list.Path()), before);
}

// A line moves to the set-aside file only once that file holds it: on a full
// disk it stays first in the list, and the reason says why.
void TestSubmitList::setAsideKeepsTheLineWhenItCannotBeSaved() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QVERIFY(list.AddSubmitLine(Values("5")));
    QVERIFY(list.AddSubmitLine(Values("6")));
    const QString said = RunWithFileSizeLimit(0, [&] {
        QString error;
        return list.SetAsideFirstSubmitLine(&error) ? QStringLiteral("set aside") : error;
    });
    QVERIFY2(said.contains("File too large"), qPrintable(said));
    QVERIFY(!QFile::exists(list.SetAsidePath()));
    QVERIFY(list.SetAsideFirstSubmitLine());
    QCOMPARE(list.Count(), 1);
    QCOMPARE(ReadAll(list.SetAsidePath()),
             (SubmitVerify(Values("5")) + "," + Values("5") + "\r\n").toLatin1());
}

namespace {

// Runs `f` as a user who cannot read the root-owned files of the test: in a
// child as "nobody" when the test runs as root, else here (the test then
// takes its own read right away). Returns what `f` returns.
int AsAnotherUser(const std::function<int()>& f) {
    if (geteuid() != 0)
        return f();
    const pid_t child = fork();
    if (child == 0)
        _exit(setgid(65534) == 0 && setuid(65534) == 0 ? f() : 99);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

} // namespace

// A list that could not be read (another user's file) is never replaced: the
// lines added meanwhile go to the file beside it, and join the list once it
// can be read again.
void TestSubmitList::unreadableListIsNeverReplaced() {
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString path = dir.filePath("Submit.list");
    const QString old = SubmitVerify(Values("1")) + "," + Values("1");
    WriteFile(path, (old + "\r\n").toLatin1());
    QVERIFY(QFile::setPermissions(path, geteuid() == 0
                                            ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            : QFileDevice::Permissions()));
    const int result = AsAnotherUser([&] {
        SubmitList list(path);
        QString error;
        if (list.LoadSubmitList(&error) || !list.Unread())
            return 1;
        if (!error.startsWith("Cannot read " + path + ": Permission denied") ||
            !error.contains(list.AddedPath()))
            return 2;
        if (!list.AddSubmitLine(Values("2")) || !list.Flush() || list.Count() != 1)
            return 3;
        // The submission takes it off and finds the list empty: the kept
        // file goes, the list stays.
        if (!list.RemoveFirstSubmitLine() || !list.DeleteSubmitListFile())
            return 4;
        if (QFile::exists(list.AddedPath()) || !QFileInfo(path).isFile())
            return 5;
        return list.AddSubmitLine(Values("3")) && list.Flush() ? 0 : 6;
    });
    QCOMPARE(result, 0);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadAll(path), (old + "\r\n").toLatin1());
    const QString added = SubmitVerify(Values("3")) + "," + Values("3");
    QCOMPARE(ReadAll(dir.filePath("Submit.added")), (added + "\r\n").toLatin1());

    // The file beside it unreadable too: nothing is written over either,
    // the new line stays in memory and every save says why.
    const QString addedPath = dir.filePath("Submit.added");
    // The other user wrote it: it becomes the test's own, as the list is.
    if (geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(addedPath).constData(), 0, 0), 0);
    QVERIFY(QFile::setPermissions(addedPath, geteuid() == 0
                                                 ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 : QFileDevice::Permissions()));
    QVERIFY(QFile::setPermissions(path, geteuid() == 0
                                            ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            : QFileDevice::Permissions()));
    const int blocked = AsAnotherUser([&] {
        SubmitList list(path);
        if (list.LoadSubmitList())
            return 1;
        QString error;
        if (list.AddSubmitLine(Values("4"), &error) || list.Count() != 1)
            return 2;
        return error.startsWith("Cannot read " + addedPath) && !list.Flush() ? 0 : 3;
    });
    QCOMPARE(blocked, 0);
    QVERIFY(QFile::setPermissions(addedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadAll(addedPath), (added + "\r\n").toLatin1());
    QCOMPARE(ReadAll(path), (old + "\r\n").toLatin1());

    // Readable again: one list, one file.
    SubmitList list(path);
    QVERIFY(list.LoadSubmitList());
    QCOMPARE(list.Lines(), (QStringList{old, added}));
    QCOMPARE(ReadAll(path), (old + "\r\n" + added + "\r\n").toLatin1());
    QVERIFY(!QFile::exists(addedPath));
}

// A list that is a link to a FIFO is refused, and stays the link it was.
void TestSubmitList::linkToAFifoIsLeftAlone() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString path = dir.filePath("Submit.list");
    QVERIFY(QFile::link(fifo, path));
    SubmitList list(path);
    QString error;
    QVERIFY(!list.LoadSubmitList(&error));
    QVERIFY2(error.contains("it is a link to") && error.contains("pipe"), qPrintable(error));
    QVERIFY(list.AddSubmitLine(Values("4")));
    QVERIFY(list.Flush());
    QCOMPARE(QFileInfo(path).symLinkTarget(), fifo);
    QCOMPARE(ReadAll(list.AddedPath()),
             (SubmitVerify(Values("4")) + "," + Values("4") + "\r\n").toLatin1());
}

// A list that is a link to some other file of the user's is not read, and
// neither a change nor a purge nor the end of a submission writes through it:
// the file it points to stays as it was, the link stays, and new lines are
// kept in the file beside it, as for a list that cannot be read.
void TestSubmitList::linkToAnotherFileIsNeverWrittenThrough() {
    QTemporaryDir dir;
    const QString notes = dir.filePath("notes.txt");
    const QByteArray precious = (Values("1") + "\r\n").toLatin1();
    QVERIFY(SaveAtomically(notes, precious));
    const QString path = dir.filePath("Submit.list");
    QVERIFY(QFile::link(notes, path));
    SubmitList list(path);
    QString error;
    QVERIFY(!list.LoadSubmitList(&error));
    QVERIFY2(error.contains("it is a link to"), qPrintable(error));
    QVERIFY(list.AddSubmitLine(Values("2")));
    list.PurgeSubmitList();
    list.RemoveFirstSubmitLine();
    QVERIFY(list.AddSubmitLine(Values("3")));
    QVERIFY(list.Flush());
    QCOMPARE(ReadAll(notes), precious);
    QCOMPARE(QFileInfo(path).symLinkTarget(), notes);
    // Nothing lost: the lines wait beside it.
    QCOMPARE(ReadAll(list.AddedPath()),
             (SubmitVerify(Values("3")) + "," + Values("3") + "\r\n").toLatin1());
}

// Another program that holds the list's lock and does not let go (one
// stopped in a terminal): a change waits a few seconds at most, is refused
// with the reason and kept in memory, and is written once the lock is free.
void TestSubmitList::lockHeldByAStoppedProgramFreezesNothing() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QVERIFY(list.AddSubmitLine(Values("1")));
    int ready[2], release[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(release) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(QFile::encodeName(list.LockPath()).constData(), O_RDWR);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &c, 1);
        [[maybe_unused]] const ssize_t r = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    QVERIFY(::read(ready[0], &c, 1) == 1 && c == 'y');
    QElapsedTimer took;
    took.start();
    QString error;
    QVERIFY(!list.AddSubmitLine(Values("2"), &error));
    QVERIFY2(took.elapsed() < 6000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(error.contains("another program has held Submit.lock"), qPrintable(error));
    QCOMPARE(list.LastFailure().kind, ListFailure::Kind::Busy);
    QCOMPARE(list.Count(), 2);
    [[maybe_unused]] const ssize_t w = ::write(release[1], "x", 1);
    QCOMPARE(::waitpid(holder, nullptr, 0), holder);
    QVERIFY(list.AddSubmitLine(Values("3"), &error));
    QCOMPARE(ReadAll(list.Path()), (list.Lines().join("\r\n") + "\r\n").toLatin1());
    QCOMPARE(list.Count(), 3);
}

QTEST_GUILESS_MAIN(TestSubmitList)
#include "test_submit_list.moc"
