// The hashing worker on real files: one run through a queue, its reports,
// failures, stopping, and a window that is gone.

#include "hashing/files_test_util.h"
#include "hashing/worker/file_queue.h"
#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_thread.h"
#include "hashing/worker/local_files.h"
#include "platform/worker_report.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace filestest;

namespace {

const QString kWaiting = QStringLiteral("Waiting for hash");

// Returns the id of the new row. The size goes in twice, as the number the queue sums up and as
// the text of its column.
quint64 Add(FileQueue& queue, const QString& path, qint64 size = 10) {
    return queue.Append(path, NameOf(path), FolderOf(path), size, QString::number(size), kWaiting);
}

// One run of HashThread against a queue, with the window's part played on
// the test's thread.
struct Run {
    FileQueue queue;
    HashInfo info;
    WorkerReportSink sink;
    // The stop flag: clearing it during a file makes the worker end the run. The initial true does
    // not matter for a started run, as Go resets both flags first.
    std::atomic<bool> active{true};
    // Go waits for this to become false before it returns, so the tests read the results after the
    // worker is done.
    std::atomic<bool> running{true};
    QList<int> codes;
    QList<HashProgress> ends; // the record at every code 50
    QList<HashProgress> begins;
    // Counts the calls of pick, including the last one, which finds no row.
    int picks = 0;

    Run() {
        // Captures this, so a Run has to stay where it was built.
        sink.SetHandler([this](const WorkerReport& r) {
            QCOMPARE(r.message, int(WM_HASH_PROGRESS));
            codes << r.code;
            // The record is copied here because it is reused for the next file and emptied after
            // the run.
            if (r.code == CodeFileBegins)
                begins << info.Snapshot();
            if (r.code == CodeProgress) {
                // One snapshot serves both the list and the queue update, so the two cannot
                // disagree.
                const HashProgress p = info.Snapshot();
                ends << p;
                if (p.Outcome == HashOutcome::Completed)
                    queue.Complete(p.Row, {false, "Not found", p.Sha1Text, p.CrcText, p.FileIdText,
                                           "end", "1", "2"});
                else if (p.Outcome == HashOutcome::Failed)
                    queue.MarkFailed(p.Row, p.Error);
                else
                    queue.Requeue(p.Row, kWaiting);
            }
        });
    }

    // Hands out pointers to members of this Run, which therefore has to outlive the worker. The
    // tests may change the returned copy, for example to replace the hashing function, before they
    // pass it to Go.
    HashThreadParams Params() {
        HashThreadParams p;
        p.info = &info;
        p.sink = &sink;
        p.active = &active;
        p.running = &running;
        p.pick = [this] {
            ++picks;
            PickedFile f;
            // Id 0 from PickNext means that nothing is left to pick, and the worker ends the run
            // on it.
            f.row = queue.PickNext(&f.path);
            return f;
        };
        return p;
    }

    // Both flags are cleared first, because StartHashing refuses while running is set. The result
    // is false on a refused start and also when the run takes longer than 30 seconds. The wait
    // processes events meanwhile, so reports can reach the handler on this thread.
    bool Go(HashThreadParams p) {
        active = false;
        running = false;
        if (!StartHashing(p))
            return false;
        return QTest::qWaitFor([this] { return !running.load(); }, 30000);
    }
};

// Hashes without queue or worker, to give the values that the worker's record is compared with.
FileHashResult DirectHash(const QString& path) {
    FileHashParams p;
    p.path = QFile::encodeName(path).toStdString();
    return HashFile(p);
}

} // namespace

class TestHashThread : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Runs before each test and each data row, so files of one cannot reach the next.
        // Replacing the pointer also deletes the previous folder.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void runHashesEveryFileInOrder();
    void emptyQueueEndsAtOnce();
    void failuresDoNotEndRun_data();
    void failuresDoNotEndRun();
    void stopEndsRunAfterCurrentFile();
    void goneWindowEndsRun();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestHashThread::runHashesEveryFileInOrder() {
    // One chunk exactly, one byte past it, and a small file.
    const QString exact = WriteFile(Path("exact.bin"), Bytes(9728000, 1));
    const QString past = WriteFile(Path("past.bin"), Bytes(9728001, 2));
    const QString small = WriteFile(Path("small.txt"), "abc");
    Run run;
    const quint64 a = Add(run.queue, exact, 9728000);
    const quint64 b = Add(run.queue, past, 9728001);
    const quint64 c = Add(run.queue, small, 3);
    QVERIFY(run.Go(run.Params()));

    // Code 0 opens the run, 20 and 50 enclose each of the three files, and 100 closes the run.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 20, 50, 20, 50, 100}));
    QCOMPARE(run.begins.size(), 3);
    QCOMPARE(run.begins[0].Row, a);
    QCOMPARE(run.begins[1].Row, b);
    QCOMPARE(run.begins[2].Row, c);
    // The size is already in the record when the file begins, before its bytes are counted.
    QCOMPARE(run.begins[1].BytesTotal, qint64(9728001));
    QVERIFY(run.begins[0].StartTime.isValid());
    const QStringList paths{exact, past, small};
    for (int i = 0; i < 3; ++i) {
        const HashProgress& end = run.ends[i];
        const FileHashResult direct = DirectHash(paths[i]);
        QCOMPARE(end.Outcome, HashOutcome::Completed);
        QCOMPARE(end.Sha1Text, QString::fromStdString(direct.sha1));
        QCOMPARE(end.CrcText, QString::fromStdString(direct.isoCrc));
        QCOMPARE(end.FileIdText, QString::fromStdString(direct.fileId));
        QCOMPARE(end.BytesDone, end.BytesTotal);
        QCOMPARE(end.BytesTotal, qint64(direct.size));
        // Elapsed time has a floor of one millisecond, which keeps the speed below finite even for
        // the file of 3 bytes.
        QVERIFY(end.ElapsedSeconds >= 0.001);
        QVERIFY(end.EndTime >= end.StartTime);
        // Bytes per second divided by 1048576, the bytes of one MB as shown here.
        QCOMPARE(end.SpeedMBps, double(end.BytesTotal) / end.ElapsedSeconds / 1048576.0);
    }
    // The known digests of "abc". The loop above compares HashFile with itself, so these two lines
    // are what would catch a wrong algorithm.
    QCOMPARE(run.ends[2].Sha1Text, QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QCOMPARE(run.ends[2].CrcText, QStringLiteral("352441C2"));
    // The worker clears the flag itself at the end of a run that nobody stopped.
    QVERIFY(!run.active.load());
    // Between runs the record is empty again.
    QCOMPARE(run.info.Snapshot().Row, quint64(0));
    QCOMPARE(run.info.Snapshot().Sha1Text, QString());
}

void TestHashThread::emptyQueueEndsAtOnce() {
    Run run;
    QVERIFY(run.Go(run.Params()));
    // The run still opens and closes with its reports; the single pick returned id 0.
    QCOMPARE(run.codes, (QList<int>{0, 100}));
    QCOMPARE(run.picks, 1);
}

// The first two reasons are the system's own error texts; the third is a prefix followed by the
// text of the exception.
void TestHashThread::failuresDoNotEndRun_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file deleted") << "delete"
                                  << "No such file or directory";
    QTest::newRow("a folder in its place") << "folder"
                                           << "Is a directory";
    QTest::newRow("hashing throws") << "throw"
                                    << "hashing failed: disk on fire";
}

void TestHashThread::failuresDoNotEndRun() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString bad = WriteFile(Path("bad.bin"), Bytes(5000, 3));
    const QString good = WriteFile(Path("good.bin"), Bytes(7000, 4));
    Run run;
    const quint64 badRow = Add(run.queue, bad, 5000);
    const quint64 goodRow = Add(run.queue, good, 7000);
    HashThreadParams params = run.Params();
    if (how == "delete") {
        // Removed after it was queued, so the worker is the one to find out.
        QVERIFY(QFile::remove(bad));
    } else if (how == "folder") {
        QVERIFY(QFile::remove(bad));
        QVERIFY(QDir().mkdir(bad));
    } else {
        // Throws for the bad file and hashes the good one as usual. The path is compared in its
        // encoded form, since that is what the worker passes on.
        params.hashFile = [bad](const FileHashParams& p) -> FileHashResult {
            if (p.path == QFile::encodeName(bad).toStdString())
                throw std::runtime_error("disk on fire");
            return HashFile(p);
        };
    }
    QVERIFY(run.Go(params));
    // A failed file reports its beginning and end like a good one, and the run goes on to the next
    // file.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 20, 50, 100}));
    QCOMPARE(run.ends[0].Outcome, HashOutcome::Failed);
    QCOMPARE(run.ends[0].Error, reason);
    QCOMPARE(run.ends[0].Sha1Text, QString());
    QCOMPARE(run.ends[1].Outcome, HashOutcome::Completed);
    // Picked once only, waiting with the reason shown, ready for the next start.
    QCOMPARE(run.picks, 3);
    // The three picks are the bad file, the good file and the one that found nothing; a retry in
    // the same run would have made a fourth.
    const QueueRow* row = run.queue.Find(badRow);
    QCOMPARE(row->state, RowState::Waiting);
    QCOMPARE(row->Text(QueueCol::State), reason);
    // The state is Waiting again, so this mark is what keeps PickNext from returning the row
    // before the next start.
    QVERIFY(row->skipThisRun);
    QVERIFY(run.queue.Find(goodRow));
}

void TestHashThread::stopEndsRunAfterCurrentFile() {
    const QString big = WriteFile(Path("big.bin"), Bytes(8 << 20, 5));
    const QString next = WriteFile(Path("next.bin"), Bytes(100, 6));
    Run run;
    Add(run.queue, big, 8 << 20);
    Add(run.queue, next, 100);
    HashThreadParams params = run.Params();
    // Stays 0 until the first block is read, so the flag is cleared once. It is a local captured
    // by reference, which works because Go returns after the run has ended.
    uint64_t stoppedAt = 0;
    params.afterBlockRead = [&run, &stoppedAt](uint64_t bytesRead) {
        if (stoppedAt == 0) {
            stoppedAt = bytesRead;
            run.active.store(false); // as the Stop button does
        }
    };
    QVERIFY(run.Go(params));
    // There is no second 20: the next file was not begun.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 100}));
    QCOMPARE(run.ends[0].Outcome, HashOutcome::Stopped);
    QVERIFY(run.ends[0].BytesDone < run.ends[0].BytesTotal);
    QCOMPARE(run.ends[0].Sha1Text, QString());
    // A stopped file leaves elapsed time and end time unset, so a partial reading cannot pass for
    // a result.
    QCOMPARE(run.ends[0].ElapsedSeconds, 0.0);
    QVERIFY(!run.ends[0].EndTime.isValid());
    QCOMPARE(run.picks, 1);
    // The handler put the stopped row back with Requeue; the second row was not touched.
    QCOMPARE(run.queue.At(0).state, RowState::Waiting);
    QCOMPARE(run.queue.At(1).state, RowState::Waiting);
}

void TestHashThread::goneWindowEndsRun() {
    Run run;
    Add(run.queue, WriteFile(Path("f.bin"), "data"), 4);
    // With no handler the worker cannot deliver its first report, and it ends before it picks a
    // file.
    run.sink.DetachHandler();
    QVERIFY(run.Go(run.Params()));
    QCOMPARE(run.picks, 0);
    QVERIFY(run.codes.isEmpty());
    QCOMPARE(run.queue.At(0).state, RowState::Waiting);

    // A second start while a worker runs is refused.
    run.running = true;
    QVERIFY(!StartHashing(run.Params()));
    // The refused start must leave the flag set, since it belongs to the worker that is running.
    QVERIFY(run.running.load());
}

QTEST_GUILESS_MAIN(TestHashThread)
#include "test_hash_thread.moc"
