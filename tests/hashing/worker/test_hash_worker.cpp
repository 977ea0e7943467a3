// The headless side of the files page: the queue, the hashing worker and the
// folder walk, on real files.

#include "hashing/files_test_util.h"
#include "hashing/worker/file_queue.h"
#include "hashing/worker/hash_info.h"
#include "hashing/worker/hash_thread.h"
#include "hashing/worker/local_files.h"
#include "platform/worker_report.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace filestest;

namespace {

const QString kWaiting = QStringLiteral("Waiting for hash");

// For walks whose folders can all be listed: one that cannot fails the test.
const std::function<bool(const QString&, const QString&)> kNoUnlistedFolder =
    [](const QString& folder, const QString& reason) {
        // Names the folder in the test log. Returning false then ends the walk, so WalkFolder
        // gives false and the caller's check fails.
        qWarning("cannot list %s: %s", qPrintable(folder), qPrintable(reason));
        return false;
    };

// Returns the id of the new row, or 0 if the path is already queued. Tests that do not look at
// sizes use the default of 10 bytes.
quint64 Add(FileQueue& queue, const QString& path, qint64 size = 10) {
    return queue.Append(path, NameOf(path), FolderOf(path), size, QString::number(size), kWaiting);
}

// The states from top to bottom, so one comparison covers order, count and state together.
QList<RowState> States(const FileQueue& queue) {
    QList<RowState> states;
    for (int p = 0; p < queue.Count(); ++p)
        states << queue.At(p).state;
    return states;
}

// Follows the observer calls and so must always list the queue's ids.
class IdMirror : public QueueObserver {
public:
    // Keeps a reference, so the queue has to outlive the mirror.
    explicit IdMirror(const FileQueue& queue) : queue_(queue) {}
    // The row must already be in the queue when this is called, because its id is read from there,
    // and it must have gone to the end.
    void RowAppended(int position) override {
        QCOMPARE(position, int(ids.size()));
        ids.push_back(queue_.At(position).id);
    }
    // Changed rows keep their ids, so there is nothing to update; the positions just have to
    // exist.
    void RowsChanged(const std::vector<int>& positions) override {
        for (const int p : positions)
            QVERIFY(p >= 0 && p < int(ids.size()));
    }
    // Expects ascending positions that count from before the removal. Erasing from the back keeps
    // the earlier ones valid: for 1 and 3 of a, b, c, d it erases d and then b. From the front,
    // position 3 would lie past the end after the first erase.
    void RowsRemoved(const std::vector<int>& positions) override {
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));
        for (auto p = positions.rbegin(); p != positions.rend(); ++p)
            ids.erase(ids.begin() + *p);
    }
    std::vector<quint64> ids;

private:
    const FileQueue& queue_;
};

// One run of HashThread against a queue, with the window's part played on
// the test's thread.
struct Run {
    FileQueue queue;
    HashInfo info;
    WorkerReportSink sink;
    // Read by the worker to learn of a stop, and cleared by it when the run ends. Atomic, since
    // the test and the worker both use it.
    std::atomic<bool> active{true};
    // Set while a worker runs. It guards against a second start and tells Go when the run is over.
    std::atomic<bool> running{true};
    QList<int> codes;
    QList<HashProgress> ends; // the record at every code 50
    QList<HashProgress> begins;
    // One higher than the number of files in a run that reaches the end of its queue, as the last
    // call finds nothing.
    int picks = 0;

    Run() {
        sink.SetHandler([this](const WorkerReport& r) {
            // A failure here leaves the handler but not the test function, so the test goes on and
            // is still marked as failed.
            QCOMPARE(r.message, int(WM_HASH_PROGRESS));
            codes << r.code;
            if (r.code == CodeFileBegins)
                begins << info.Snapshot();
            if (r.code == CodeProgress) {
                // Taken inside the handler, while the record still describes the file that just
                // ended.
                const HashProgress p = info.Snapshot();
                ends << p;
                // Moves the row out of its hashing state according to the outcome. Completed
                // stores the results, Failed keeps the reason and bars the row from this run, and
                // what remains, a stopped file, goes back to waiting.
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

    // The worker gets pointers to this Run's members and a pick function that captures this, so
    // the Run must neither move nor go away during a run.
    HashThreadParams Params() {
        HashThreadParams p;
        p.info = &info;
        p.sink = &sink;
        p.active = &active;
        p.running = &running;
        p.pick = [this] {
            ++picks;
            PickedFile f;
            // PickNext marks the row as being hashed and fills in its path in one call. A row of 0
            // tells the worker that the queue has nothing more for it.
            f.row = queue.PickNext(&f.path);
            return f;
        };
        return p;
    }

    // StartHashing is expected to set both flags itself, so they start out cleared. False means a
    // refused start or a run of more than 30 seconds; the wait keeps processing events, which lets
    // reports arrive on this thread.
    bool Go(HashThreadParams p) {
        active = false;
        running = false;
        if (!StartHashing(p))
            return false;
        return QTest::qWaitFor([this] { return !running.load(); }, 30000);
    }
};

// The same hashing function called directly, so a difference from the worker's record points to
// the worker and not to the hashing.
FileHashResult DirectHash(const QString& path) {
    FileHashParams p;
    // The hashing function takes the name as bytes, so the path is encoded as Qt does for file
    // names.
    p.path = QFile::encodeName(path).toStdString();
    return HashFile(p);
}

} // namespace

class TestHashWorker : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A new folder for each test and data row; the previous one is deleted together with its
        // files.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void duplicatesAreTheSameBytes();
    void pickTakesFirstWaitingRowEachTime();
    void failedRowWaitsForNextStart();
    void commands_data();
    void commands();
    void removeSparesRowBeingHashed();
    void queueAgreesWithPlainModel();

    void runHashesEveryFileInOrder();
    void emptyQueueEndsAtOnce();
    void failuresDoNotEndRun_data();
    void failuresDoNotEndRun();
    void stopEndsRunAfterCurrentFile();
    void goneWindowEndsRun();

    void walkFindsEveryDepth();
    void walkEndsEarly();
    void walkTellsOfAFolderItCannotList();
    void probe();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestHashWorker::duplicatesAreTheSameBytes() {
    FileQueue queue;
    QVERIFY(Add(queue, "/data/Disc/A.iso") != 0);
    // Id 0 marks the refused duplicate, so real ids start above it.
    QCOMPARE(Add(queue, "/data/Disc/A.iso"), quint64(0));
    // Letter case makes another file here.
    QVERIFY(Add(queue, "/DATA/disc/a.ISO") != 0);
    QVERIFY(queue.Contains("/data/Disc/A.iso"));
    // Differs from the first path in "disc" and from both in "Iso"; the lookup is exact.
    QVERIFY(!queue.Contains("/data/disc/A.Iso"));
    QCOMPARE(queue.Count(), 2);
    // Names kept as their own bytes are told apart by them.
    const QString shown = QString::fromUtf8("/data/bad\xef\xbf\xbd.iso");
    // The bytes ff and fe are not valid UTF-8, and both names are shown with the same replacement
    // character. The key is therefore made from the shown path and the native bytes; from the
    // shown path alone the second file would be refused as a duplicate of the first.
    QVERIFY(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xff.iso"), shown, "", "", 1, "1",
                         kWaiting, "/data/bad\xff.iso") != 0);
    QVERIFY(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xfe.iso"), shown, "", "", 1, "1",
                         kWaiting, "/data/bad\xfe.iso") != 0);
    QCOMPARE(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xfe.iso"), shown, "", "", 1, "1",
                          kWaiting, "/data/bad\xfe.iso"),
             quint64(0));
    // A removed row's path may be queued again.
    QCOMPARE(queue.Remove({0}), 1);
    // Works if Remove also drops the path from the set of known keys. The count is then 4 again:
    // four rows, less one, plus one.
    QVERIFY(Add(queue, "/data/Disc/A.iso") != 0);
    QCOMPARE(queue.Count(), 4);
}

void TestHashWorker::pickTakesFirstWaitingRowEachTime() {
    FileQueue queue;
    // The sizes 1, 2 and 4 give a different sum for each set of rows, so a wrong total tells which
    // row was miscounted.
    const quint64 a = Add(queue, "/q/a", 1);
    const quint64 b = Add(queue, "/q/b", 2);
    const quint64 c = Add(queue, "/q/c", 4);
    QCOMPARE(queue.WaitingBytes(), qint64(7));
    QString path;
    // Picking hands out the topmost waiting row and changes its state at once, so the next call
    // cannot return it again.
    QCOMPARE(queue.PickNext(&path), a);
    QCOMPARE(path, QStringLiteral("/q/a"));
    QCOMPARE(queue.At(0).state, RowState::Hashing);
    // A row being hashed no longer counts as waiting: 7 - 1 = 6.
    QCOMPARE(queue.WaitingBytes(), qint64(6));
    queue.Complete(a, {true, "Found", "S", "C", "F", "end", "1s", "1MB/s"});
    QCOMPARE(queue.PickNext(&path), b);
    queue.Complete(b, {false, "Not found", "S", "C", "F", "end", "1s", "1MB/s"});
    // A reset row above the ones still waiting is taken first, by the same run.
    QCOMPARE(queue.Reset(MaskFound, kWaiting), 1);
    // Row a was finished before, but it stands above c, and the search goes by position and not by
    // the time a row began to wait.
    QCOMPARE(queue.PickNext(&path), a);
    QCOMPARE(queue.PickNext(&path), c);
    QCOMPARE(queue.PickNext(&path), quint64(0));
    // A row added during the run is picked up by it.
    const quint64 d = Add(queue, "/q/d");
    // The queue had run out one call earlier; an added row makes it give out work again without a
    // new start.
    QCOMPARE(queue.PickNext(&path), d);
    // A stopped row waits again with its start time gone.
    queue.SetStartText(d, "Hash(0.00%)", "2024-01-01 00:00:00");
    // Unlike a failure, a requeue leaves no mark on the row, so the pick below may return it at
    // once.
    queue.Requeue(d, kWaiting);
    QCOMPARE(queue.At(3).Text(QueueCol::StartTime), QString());
    QCOMPARE(queue.At(3).Text(QueueCol::State), kWaiting);
    QCOMPARE(queue.PickNext(&path), d);
}

void TestHashWorker::failedRowWaitsForNextStart() {
    FileQueue queue;
    const quint64 a = Add(queue, "/q/a", 100);
    const quint64 b = Add(queue, "/q/b", 5);
    QString path;
    QCOMPARE(queue.PickNext(&path), a);
    queue.MarkFailed(a, "No such file or directory");
    // A failed row has no state of its own: it is Waiting, with the reason in place of the waiting
    // text.
    QCOMPARE(queue.At(0).state, RowState::Waiting);
    QCOMPARE(queue.At(0).Text(QueueCol::State), QStringLiteral("No such file or directory"));
    // Not picked again in this run, and not counted as work still open.
    QCOMPARE(queue.WaitingBytes(), qint64(5));
    // Row a stands above b and is Waiting, yet it is passed over because of its mark.
    QCOMPARE(queue.PickNext(&path), b);
    QCOMPARE(queue.PickNext(&path), quint64(0));
    // Puts b back among the waiting rows, so that after the marks are cleared both count: 100 + 5
    // = 105.
    queue.Requeue(b, kWaiting);
    // The next start gives it another chance.
    queue.ClearRunMarks(kWaiting);
    // Clearing the marks also replaces the old reason with the waiting text.
    QCOMPARE(queue.At(0).Text(QueueCol::State), kWaiting);
    QCOMPARE(queue.WaitingBytes(), qint64(105));
    // Without its mark, a is the topmost waiting row again.
    QCOMPARE(queue.PickNext(&path), a);
}

void TestHashWorker::commands_data() {
    QTest::addColumn<bool>("clear");
    // A set of states, one bit for each. Rows whose state is not in the set are left alone by
    // Reset and Clear.
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<QList<RowState>>("after");
    using S = RowState;
    // Rows: being hashed, waiting, found, not found, found.
    QTest::newRow("reset all") << false << unsigned(MaskFound | MaskNotFound)
                               << QList<S>{S::Hashing, S::Waiting, S::Waiting, S::Waiting,
                                           S::Waiting};
    // Both found rows return to waiting at their old positions, with the not found row between
    // them untouched.
    QTest::newRow("reset found") << false << unsigned(MaskFound)
                                 << QList<S>{S::Hashing, S::Waiting, S::Waiting, S::NotFound,
                                             S::Waiting};
    QTest::newRow("reset not found")
        << false << unsigned(MaskNotFound)
        << QList<S>{S::Hashing, S::Waiting, S::Found, S::Waiting, S::Found};
    // The mask names the hashing state itself, and still nothing changes, since the worker is busy
    // with that row.
    QTest::newRow("reset cannot touch the row being hashed")
        << false << unsigned(MaskHashing)
        << QList<S>{S::Hashing, S::Waiting, S::Found, S::NotFound, S::Found};
    QTest::newRow("clear all") << true << unsigned(MaskWaiting | MaskFound | MaskNotFound)
                               << QList<S>{S::Hashing};
    // Cleared rows leave the list, so the expected list is shorter and the others close up in
    // their old order.
    QTest::newRow("clear found") << true << unsigned(MaskFound)
                                 << QList<S>{S::Hashing, S::Waiting, S::NotFound};
    QTest::newRow("clear not found")
        << true << unsigned(MaskNotFound) << QList<S>{S::Hashing, S::Waiting, S::Found, S::Found};
    QTest::newRow("clear waiting")
        << true << unsigned(MaskWaiting) << QList<S>{S::Hashing, S::Found, S::NotFound, S::Found};
    // Even with the bits of all four states set, the row being hashed stays.
    QTest::newRow("clear cannot touch the row being hashed")
        << true << unsigned(MaskHashing | MaskWaiting | MaskFound | MaskNotFound)
        << QList<S>{S::Hashing};
}

void TestHashWorker::commands() {
    QFETCH(bool, clear);
    QFETCH(unsigned, mask);
    QFETCH(QList<RowState>, after);
    FileQueue queue;
    IdMirror mirror(queue);
    // Set before the first row is added, because the mirror learns ids from the appends and could
    // not catch up later.
    queue.SetObserver(&mirror);
    QList<quint64> ids;
    for (const char* name : {"/q/hashing", "/q/waiting", "/q/found", "/q/notfound", "/q/found2"})
        ids << Add(queue, name);
    QString path;
    // All five rows are picked first, as rows reach their other states by way of being hashed. The
    // calls below then move four of them on, and the first stays as it is.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(queue.PickNext(&path), ids[i]);
    queue.Requeue(ids[1], kWaiting);
    queue.Complete(ids[2], {true, "Found", "S2", "C2", "F2", "e", "1", "2"});
    queue.Complete(ids[3], {false, "Not found", "S3", "C3", "F3", "e", "1", "2"});
    queue.Complete(ids[4], {true, "Found", "S4", "C4", "F4", "e", "1", "2"});
    // Gives the row being hashed texts of its own, so the loop below can tell whether a command
    // overwrote them.
    queue.SetStartText(ids[0], "Hash(12.00%)", "2024-01-01 00:00:00");

    if (clear)
        queue.Clear(mask);
    else
        queue.Reset(mask, kWaiting);

    QCOMPARE(States(queue), after);
    // Compared before the loop, which indexes the mirror by the queue's positions.
    QCOMPARE(int(mirror.ids.size()), queue.Count());
    for (int p = 0; p < queue.Count(); ++p) {
        const QueueRow& row = queue.At(p);
        QCOMPARE(mirror.ids[size_t(p)], row.id);
        if (row.state == RowState::Hashing) {
            QCOMPARE(row.Text(QueueCol::State), QStringLiteral("Hash(12.00%)"));
            QCOMPARE(row.Text(QueueCol::StartTime), QStringLiteral("2024-01-01 00:00:00"));
        } else if (row.state == RowState::Waiting) {
            // Holds for rows that were reset and for the one that was waiting from the start: the
            // state text is the plain one, and the result columns from Sha1 to Speed are blank,
            // with no digests left from the earlier result.
            QCOMPARE(row.Text(QueueCol::State), kWaiting);
            for (int c = QueueCol::Sha1; c <= QueueCol::Speed; ++c)
                QVERIFY2(row.Text(c).isEmpty(), qPrintable(QString::number(c)));
        }
    }
}

void TestHashWorker::removeSparesRowBeingHashed() {
    FileQueue queue;
    for (int i = 0; i < 6; ++i)
        Add(queue, QStringLiteral("/q/%1").arg(i), 1 << i);
    QString path;
    // Turns row 0 into the row being hashed, the one that Remove has to spare.
    const quint64 hashing = queue.PickNext(&path); // row 0
    // Of these positions 5 and 2 are removed. Row 0 is being hashed, the second 2 is a repeat, and
    // 9 and -1 lie outside the list, so the count is 2.
    QCOMPARE(queue.Remove({5, 0, 2, 2, 9, -1}), 2);
    QCOMPARE(queue.Count(), 4);
    QCOMPARE(queue.At(0).id, hashing);
    QCOMPARE(queue.PositionOf(hashing), 0);
    // Rows 0, 1, 3 and 4 are left in their old order.
    QCOMPARE(queue.At(1).Text(QueueCol::FullPath), QStringLiteral("/q/1"));
    // The lookup from id to position must follow the removal: this row stood at position 4 before.
    QCOMPARE(queue.PositionOf(queue.At(3).id), 3);
    // Sizes are 1 << i, so rows 1, 3 and 4 give 2 + 8 + 16 = 26; row 0 is being hashed and does
    // not count.
    QCOMPARE(queue.WaitingBytes(), qint64(2 + 8 + 16));
    QVERIFY(!queue.Contains("/q/5"));
    QVERIFY(queue.Contains("/q/4"));
    // The next waiting row moved neither up nor down, and the pick finds it below the row being
    // hashed.
    QCOMPARE(queue.PickNext(&path), queue.At(1).id);
}

// Random operations on the queue and on a plain list that does everything
// the slow way; they must agree on order, states, picks and waiting bytes.
void TestHashWorker::queueAgreesWithPlainModel() {
    // The least that decides the order, the picks and the waiting bytes. Texts are left to the
    // other tests.
    struct Plain {
        quint64 id;
        RowState state;
        bool skip;
        qint64 size;
    };
    FileQueue queue;
    IdMirror mirror(queue);
    queue.SetObserver(&mirror);
    std::vector<Plain> plain;
    // A fixed seed repeats the same steps in every run, so a failure can be reproduced. The values
    // are reduced with % because the standard's distributions may differ between libraries.
    std::mt19937 random(20240611);
    // Goes up with every append, so each path is new, even after removals, and no append is
    // refused.
    int added = 0;
    for (int step = 0; step < 4000; ++step) {
        const int op = int(random() % 10);
        // Three of ten steps append a row. An empty list also leads here, which keeps the %
        // plain.size() further down from dividing by zero.
        if (op <= 2 || plain.empty()) {
            const qint64 size = qint64(random() % 1000) + 1;
            const quint64 id = Add(queue, QStringLiteral("/r/%1").arg(added++), size);
            plain.push_back({id, RowState::Waiting, false, size});
        } else if (op == 3) {
            QString path;
            const quint64 got = queue.PickNext(&path);
            // Stays 0 if no row can be picked, the same value PickNext gives then.
            quint64 want = 0;
            for (Plain& row : plain)
                if (row.state == RowState::Waiting && !row.skip) {
                    row.state = RowState::Hashing;
                    want = row.id;
                    break;
                }
            QCOMPARE(got, want);
        } else if (op == 4) {
            // Ends the work on the topmost row being hashed, if there is one. Several can be in
            // that state at once here, since a pick does not wait for the last one to finish.
            for (Plain& row : plain) {
                if (row.state != RowState::Hashing)
                    continue;
                // 0 fails the row, 1 requeues it, 2 completes it as found and 3 as not found.
                const int how = int(random() % 4);
                if (how == 0) {
                    queue.MarkFailed(row.id, "gone");
                    // Waiting with the skip mark set, so the model passes over it until the marks
                    // are cleared.
                    row = {row.id, RowState::Waiting, true, row.size};
                } else if (how == 1) {
                    queue.Requeue(row.id, kWaiting);
                    row.state = RowState::Waiting;
                } else {
                    const bool found = how == 2;
                    queue.Complete(row.id, {found, "x", "S", "C", "F", "e", "1", "2"});
                    row.state = found ? RowState::Found : RowState::NotFound;
                }
                break;
            }
        } else if (op == 5) {
            // One bit, 4 or 8. Bit n stands for the state whose value is n, which is also how the
            // model reads the mask below.
            const unsigned mask = 1u << (2 + random() % 2);
            queue.Reset(mask, kWaiting);
            for (Plain& row : plain)
                if (mask & (1u << unsigned(row.state)))
                    row.state = RowState::Waiting;
        } else if (op == 6 && random() % 8 == 0) {
            // One bit again, 2, 4 or 8. With the condition above, a clear happens about once in 80
            // steps, so the list has time to grow in between.
            const unsigned mask = 1u << (1 + random() % 3);
            queue.Clear(mask);
            // The model spares rows being hashed explicitly, whatever the mask says.
            std::erase_if(plain, [mask](const Plain& r) {
                return r.state != RowState::Hashing && (mask & (1u << unsigned(r.state)));
            });
        } else if (op == 7) {
            // None, one or two positions, unsorted and possibly the same one twice, and passed to
            // the queue just as they are.
            std::vector<int> positions;
            for (int i = int(random() % 3); i > 0; --i)
                positions.push_back(int(random() % plain.size()));
            queue.Remove(positions);
            // The model needs them sorted and without repeats, and erases from the back so that
            // the remaining positions stay right.
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            for (auto p = positions.rbegin(); p != positions.rend(); ++p)
                if (plain[size_t(*p)].state != RowState::Hashing)
                    plain.erase(plain.begin() + *p);
        } else if (op == 8 && random() % 16 == 0) {
            // Happens about once in 160 steps, so skipped rows gather for a while and picks have
            // to step over them.
            queue.ClearRunMarks(kWaiting);
            for (Plain& row : plain)
                row.skip = false;
        }

        // Everything is compared after every step, so a failure shows up at the step that caused
        // it. The count comes first because the loop indexes both lists.
        QCOMPARE(queue.Count(), int(plain.size()));
        qint64 waiting = 0;
        for (size_t p = 0; p < plain.size(); ++p) {
            const QueueRow& row = queue.At(int(p));
            QCOMPARE(row.id, plain[p].id);
            QCOMPARE(mirror.ids[p], row.id);
            QCOMPARE(row.state, plain[p].state);
            // Checks the way back from id to position, which has to be renewed for the rows behind
            // each removed one.
            QCOMPARE(queue.PositionOf(row.id), int(p));
            // Failed rows are Waiting too, but their bytes stay out of the sum until their marks
            // are cleared.
            if (plain[p].state == RowState::Waiting && !plain[p].skip)
                waiting += plain[p].size;
        }
        QCOMPARE(queue.WaitingBytes(), waiting);
    }
}

void TestHashWorker::runHashesEveryFileInOrder() {
    // One chunk exactly, one byte past it, and a small file.
    const QString exact = WriteFile(Path("exact.bin"), Bytes(9728000, 1));
    // A file one byte longer than the exact one gets a second, nearly empty chunk.
    const QString past = WriteFile(Path("past.bin"), Bytes(9728001, 2));
    const QString small = WriteFile(Path("small.txt"), "abc");
    Run run;
    const quint64 a = Add(run.queue, exact, 9728000);
    const quint64 b = Add(run.queue, past, 9728001);
    const quint64 c = Add(run.queue, small, 3);
    QVERIFY(run.Go(run.Params()));

    // One opening code, a pair of 20 and 50 for each file, and one closing code. A pair out of
    // order would mean that files overlap.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 20, 50, 20, 50, 100}));
    QCOMPARE(run.begins.size(), 3);
    // The ids show that the files were taken in queue order.
    QCOMPARE(run.begins[0].Row, a);
    QCOMPARE(run.begins[1].Row, b);
    QCOMPARE(run.begins[2].Row, c);
    QCOMPARE(run.begins[1].BytesTotal, qint64(9728001));
    QVERIFY(run.begins[0].StartTime.isValid());
    const QStringList paths{exact, past, small};
    for (int i = 0; i < 3; ++i) {
        const HashProgress& end = run.ends[i];
        // Hashes the file a second time on the test's thread, to compare the worker's record with
        // the plain result.
        const FileHashResult direct = DirectHash(paths[i]);
        QCOMPARE(end.Outcome, HashOutcome::Completed);
        QCOMPARE(end.Sha1Text, QString::fromStdString(direct.sha1));
        QCOMPARE(end.CrcText, QString::fromStdString(direct.isoCrc));
        QCOMPARE(end.FileIdText, QString::fromStdString(direct.fileId));
        QCOMPARE(end.BytesDone, end.BytesTotal);
        QCOMPARE(end.BytesTotal, qint64(direct.size));
        // A tiny file can take less than the clock shows, so the time is raised to at least 0.001
        // s before the speed is worked out.
        QVERIFY(end.ElapsedSeconds >= 0.001);
        QVERIFY(end.EndTime >= end.StartTime);
        QCOMPARE(end.SpeedMBps, double(end.BytesTotal) / end.ElapsedSeconds / 1048576.0);
    }
    // Known digests of the three bytes "abc", independent of the code under test.
    QCOMPARE(run.ends[2].Sha1Text, QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QCOMPARE(run.ends[2].CrcText, QStringLiteral("352441C2"));
    // Nobody pressed Stop here, so the worker itself cleared the flag on its way out.
    QVERIFY(!run.active.load());
    // Between runs the record is empty again.
    QCOMPARE(run.info.Snapshot().Row, quint64(0));
    QCOMPARE(run.info.Snapshot().Sha1Text, QString());
}

void TestHashWorker::emptyQueueEndsAtOnce() {
    Run run;
    QVERIFY(run.Go(run.Params()));
    // A run without files still sends its opening and closing reports, so the window sees the same
    // frame around it.
    QCOMPARE(run.codes, (QList<int>{0, 100}));
    QCOMPARE(run.picks, 1);
}

void TestHashWorker::failuresDoNotEndRun_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file deleted") << "delete"
                                  << "No such file or directory";
    QTest::newRow("a folder in its place") << "folder"
                                           << "Is a directory";
    // The exception must not leave the worker's thread, where it would end the program. It becomes
    // the reason of this one file, with a prefix before its text.
    QTest::newRow("hashing throws") << "throw"
                                    << "hashing failed: disk on fire";
}

void TestHashWorker::failuresDoNotEndRun() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString bad = WriteFile(Path("bad.bin"), Bytes(5000, 3));
    const QString good = WriteFile(Path("good.bin"), Bytes(7000, 4));
    Run run;
    const quint64 badRow = Add(run.queue, bad, 5000);
    const quint64 goodRow = Add(run.queue, good, 7000);
    // A copy, so the hashing function can be replaced for this run before it starts.
    HashThreadParams params = run.Params();
    if (how == "delete") {
        QVERIFY(QFile::remove(bad));
    } else if (how == "folder") {
        // A folder opens without error, so this failure comes from reading and not from opening,
        // as with the deleted file.
        QVERIFY(QFile::remove(bad));
        QVERIFY(QDir().mkdir(bad));
    } else {
        // Holds its own copy of the bad path and passes other files to the real function.
        params.hashFile = [bad](const FileHashParams& p) -> FileHashResult {
            if (p.path == QFile::encodeName(bad).toStdString())
                throw std::runtime_error("disk on fire");
            return HashFile(p);
        };
    }
    QVERIFY(run.Go(params));
    // The second 20 and 50 belong to the good file, which shows that the failure did not end the
    // run.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 20, 50, 100}));
    QCOMPARE(run.ends[0].Outcome, HashOutcome::Failed);
    QCOMPARE(run.ends[0].Error, reason);
    QCOMPARE(run.ends[0].Sha1Text, QString());
    QCOMPARE(run.ends[1].Outcome, HashOutcome::Completed);
    // Picked once only, waiting with the reason shown, ready for the next start.
    QCOMPARE(run.picks, 3);
    // Found by its id, which stays the same while positions may shift.
    const QueueRow* row = run.queue.Find(badRow);
    QCOMPARE(row->state, RowState::Waiting);
    QCOMPARE(row->Text(QueueCol::State), reason);
    // The mark, not the state, keeps the row out of the rest of this run; ClearRunMarks takes it
    // away.
    QVERIFY(row->skipThisRun);
    QVERIFY(run.queue.Find(goodRow));
}

void TestHashWorker::stopEndsRunAfterCurrentFile() {
    // 8 MiB, enough that the file is not finished after the first block, when the stop comes.
    const QString big = WriteFile(Path("big.bin"), Bytes(8 << 20, 5));
    const QString next = WriteFile(Path("next.bin"), Bytes(100, 6));
    Run run;
    Add(run.queue, big, 8 << 20);
    Add(run.queue, next, 100);
    HashThreadParams params = run.Params();
    uint64_t stoppedAt = 0;
    // Called between blocks while the file is being hashed, so the stop arrives in the middle of
    // it. The first call leaves stoppedAt above 0, and later calls do nothing.
    params.afterBlockRead = [&run, &stoppedAt](uint64_t bytesRead) {
        if (stoppedAt == 0) {
            stoppedAt = bytesRead;
            run.active.store(false); // as the Stop button does
        }
    };
    QVERIFY(run.Go(params));
    // The stopped file still gets its closing 50, which lets the handler put the row back; 100
    // follows with no second file.
    QCOMPARE(run.codes, (QList<int>{0, 20, 50, 100}));
    QCOMPARE(run.ends[0].Outcome, HashOutcome::Stopped);
    QVERIFY(run.ends[0].BytesDone < run.ends[0].BytesTotal);
    // A digest of part of a file would be wrong, so none is given.
    QCOMPARE(run.ends[0].Sha1Text, QString());
    QCOMPARE(run.ends[0].ElapsedSeconds, 0.0);
    QVERIFY(!run.ends[0].EndTime.isValid());
    // The stop flag is looked at before the next pick, so the second file was not taken from the
    // queue.
    QCOMPARE(run.picks, 1);
    QCOMPARE(run.queue.At(0).state, RowState::Waiting);
    QCOMPARE(run.queue.At(1).state, RowState::Waiting);
}

void TestHashWorker::goneWindowEndsRun() {
    Run run;
    Add(run.queue, WriteFile(Path("f.bin"), "data"), 4);
    // Detached before the start, as when the window closes first.
    run.sink.DetachHandler();
    QVERIFY(run.Go(run.Params()));
    // The worker gives up at its first undelivered report, before pick, so no row is left marked
    // as being hashed.
    QCOMPARE(run.picks, 0);
    QVERIFY(run.codes.isEmpty());
    QCOMPARE(run.queue.At(0).state, RowState::Waiting);

    // A second start while a worker runs is refused.
    run.running = true;
    QVERIFY(!StartHashing(run.Params()));
    // Still set: a refused start must not clear the flag of the worker that holds it.
    QVERIFY(run.running.load());
}

void TestHashWorker::walkFindsEveryDepth() {
    // Ends with a slash because names are joined to it directly, here and in the walk's entries.
    const QString root = Path("tree/");
    const QSet<QString> files{
        WriteFile(root + "top.bin", "1"),
        WriteFile(root + ".hidden", "2"),
        WriteFile(root + "a/.dot folder/inner.bin", "3"),
        WriteFile(root + "a/b/c/d/deep.bin", "4"),
        WriteFile(root + "a/empty.bin", ""),
    };
    // Has no file in it, so it must not show up among the seen entries.
    QDir().mkpath(root + "empty folder");
    // A link back up the tree: listed as an entry, never walked into.
    QCOMPARE(::symlink(QFile::encodeName(root).constData(),
                       QFile::encodeName(root + "a/loop").constData()),
             0);
    QSet<QString> seen;
    // Counted by the callback that is asked about each entry read. Its result after the increment
    // is above 0, so it lets the walk go on.
    int entries = 0;
    QVERIFY(WalkFolder(
        root, [&entries] { return ++entries > 0; },
        [&seen](const FolderEntry& entry) {
            // The folder carries its closing slash, so this is the full path. For deep.bin the
            // file is then opened through the folder's descriptor; a size other than 1 returns
            // false, which ends the walk and fails the check around it.
            seen.insert(entry.folder + entry.name);
            // The folder is open and the entry can be opened through it.
            if (entry.name == "deep.bin")
                return ProbeFileAt(entry.dirFd, entry.nativeName).size == 1;
            return true;
        },
        kNoUnlistedFolder));
    // The link is listed under its own name and nothing below it appears. Following it would lead
    // back to the root and list the files again under longer paths.
    QCOMPARE(seen, files + QSet<QString>{root + "a/loop"});
    QVERIFY(entries > seen.size()); // folders and dot entries count too

    QString unlisted, why;
    // The first callback may be null, and the walk then runs without asking.
    QVERIFY(!WalkFolder(
        Path("no such folder/"), nullptr, [](const FolderEntry&) { return true; },
        [&](const QString& folder, const QString& reason) {
            unlisted = folder;
            why = reason;
            // Ends the walk, which then returns false. The reason is the system's text for the
            // error.
            return false;
        }));
    QCOMPARE(unlisted, Path("no such folder/"));
    QCOMPARE(why, QString("No such file or directory"));
}

// A tree deeper than a path can name: the folder that cannot be listed is
// told with the system's reason, never passed over.
void TestHashWorker::walkTellsOfAFolderItCannotList() {
    const QString root = Path("deep/");
    QString path = root;
    // 201 bytes in one step: a single name of 200 is allowed, so it is the whole path that grows
    // too long.
    const QString step = QString(200, 'd') + '/';
    // Goes past the limit of 4096 bytes that Linux sets for a path.
    while (QFile::encodeName(path).size() < 4200)
        path += step;
    QVERIFY(QDir().mkpath(root));
    // Made a step at a time: mkdir by the whole path fails the same way.
    QString made = root;
    // Each level is made relative to the open folder above it, so no call gets more than one name
    // and the length limit does not apply.
    const int here = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(here >= 0);
    int fd = here;
    while (made.size() < path.size()) {
        const QByteArray name = QString(200, 'd').toLatin1();
        QCOMPARE(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(next >= 0);
        // One file on each level, so the walk has something to report before it reaches the folder
        // it cannot list.
        const int file = ::openat(next, "f.bin", O_WRONLY | O_CREAT, 0644);
        QCOMPARE(::write(file, "x", 1), ssize_t(1));
        ::close(file);
        // The descriptor of the level above is no longer needed once the new folder is open. The
        // root's is spared here because it is closed after the loop.
        if (fd != here)
            ::close(fd);
        fd = next;
        made += step;
    }
    ::close(fd);
    ::close(here);
    int files = 0;
    QString unlisted, why;
    QVERIFY(!WalkFolder(
        root, nullptr,
        [&files](const FolderEntry&) {
            ++files;
            return true;
        },
        [&](const QString& folder, const QString& reason) {
            unlisted = folder;
            why = reason;
            return false;
        }));
    // The folders above the limit were walked as usual.
    QVERIFY(files > 0);
    QCOMPARE(why, QString("File name too long"));
    // PATH_MAX includes the closing zero byte, so a path of exactly that many bytes is already too
    // long.
    QVERIFY(QFile::encodeName(unlisted).size() >= PATH_MAX);
    // Removed from the bottom: rm by path would meet the same limit.
    QProcess::execute("rm", {"-rf", root});
}

void TestHashWorker::walkEndsEarly() {
    const QString root = Path("tree/");
    for (int i = 0; i < 5; ++i)
        WriteFile(root + QStringLiteral("sub%1/f.bin").arg(i), "x");
    int files = 0;
    // True for the first file and false for the second, so the walk stops with three files unseen.
    QVERIFY(!WalkFolder(
        root, nullptr, [&files](const FolderEntry&) { return ++files < 2; }, kNoUnlistedFolder));
    QCOMPARE(files, 2);
    int entries = 0;
    files = 0;
    // Now the entry callback ends the walk, with its sixth answer.
    QVERIFY(!WalkFolder(
        root, [&entries] { return ++entries < 6; },
        [&files](const FolderEntry&) {
            ++files;
            return true;
        },
        kNoUnlistedFolder));
    // No further entry was asked about after the false.
    QCOMPARE(entries, 6);
    // Five folders and five files need at least ten entries, and the walk was let through five, so
    // it cannot have reached them all.
    QVERIFY(files < 5);
}

void TestHashWorker::probe() {
    const FileProbe file = ProbeFile(WriteFile(Path("p.bin"), Bytes(1234, 7)));
    QVERIFY(file.opened);
    QCOMPARE(file.size, qint64(1234));
    // A missing file is no exception but a result, with opened false and the system's reason in
    // error.
    const FileProbe missing = ProbeFile(Path("missing.bin"));
    QVERIFY(!missing.opened);
    QCOMPARE(missing.error, QStringLiteral("No such file or directory"));
    // A folder can be opened as well and counts as 0 bytes, so opened alone does not tell a file
    // from a folder.
    const FileProbe folder = ProbeFile(dir_->path());
    QVERIFY(folder.opened);
    QCOMPARE(folder.size, qint64(0));
    // The folder keeps its closing slash, so folder and name joined give the path again.
    QCOMPARE(FolderOf("/a/b/c.iso"), QStringLiteral("/a/b/"));
    QCOMPARE(NameOf("/a/b/c.iso"), QStringLiteral("c.iso"));
}

// Runs without a window system. The moc file is included after it because the class with Q_OBJECT
// is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestHashWorker)
#include "test_hash_worker.moc"
