// The files page's queue: its rows, the order they are picked in, and the
// commands on them, checked against a plain model of it.

#include "hashing/worker/file_queue.h"
#include "hashing/worker/local_files.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <random>

namespace {

// The queue is handed its display texts by the caller, so the tests pass this one in and expect
// the very same text back.
const QString kWaiting = QStringLiteral("Waiting for hash");

// Queues a path under itself as the key, with name and folder split from it. Returns the new row's
// id, or 0 when the key is already queued.
quint64 Add(FileQueue& queue, const QString& path, qint64 size = 10) {
    return queue.Append(path, NameOf(path), FolderOf(path), size, QString::number(size), kWaiting);
}

// The states in row order, for comparing the whole queue at once.
QList<RowState> States(const FileQueue& queue) {
    QList<RowState> states;
    for (int p = 0; p < queue.Count(); ++p)
        states << queue.At(p).state;
    return states;
}

} // namespace

// Tests the queue without a page or a worker: the tests play the worker's part by calling PickNext
// and then Complete, MarkFailed or Requeue. The first tests follow small queues by hand, with
// sizes chosen so that the waiting bytes tell which rows are counted. The last one runs thousands
// of random operations against a simple list and a view fed by signals, to catch what the fixed
// cases miss. Throughout, rows are known by id, because positions shift when rows are removed.
class TestFileQueue : public QObject {
    Q_OBJECT

private slots:
    void duplicatesAreTheSameBytes();
    void pickTakesFirstWaitingRowEachTime();
    void failedRowWaitsForNextStart();
    void commands_data();
    void commands();
    void removeSparesRowBeingHashed();
    void queueAgreesWithPlainModel();
};

// Two rows may not share a key. The test covers letter case, names that look alike but differ in
// their bytes, and a key freed by removal.
void TestFileQueue::duplicatesAreTheSameBytes() {
    FileQueue queue;
    QVERIFY(Add(queue, "/data/Disc/A.iso") != 0);
    QCOMPARE(Add(queue, "/data/Disc/A.iso"), quint64(0));
    // Letter case makes another file here.
    QVERIFY(Add(queue, "/DATA/disc/a.ISO") != 0);
    // Lookup has to follow the same exact comparison as adding: this third spelling matches
    // neither queued row.
    QVERIFY(queue.Contains("/data/Disc/A.iso"));
    QVERIFY(!queue.Contains("/data/disc/A.Iso"));
    QCOMPARE(queue.Count(), 2);
    // Names kept as their own bytes are told apart by them.
    const QString shown = QString::fromUtf8("/data/bad\xef\xbf\xbd.iso");
    // The displayed name holds the replacement character where a byte is not valid UTF-8, so two
    // different files can look the same. The key is built from the raw bytes as well, which keeps
    // ff and fe apart; with the displayed name alone the second file would be refused as a
    // duplicate.
    QVERIFY(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xff.iso"), shown, "", "", 1, "1",
                         kWaiting, "/data/bad\xff.iso") != 0);
    QVERIFY(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xfe.iso"), shown, "", "", 1, "1",
                         kWaiting, "/data/bad\xfe.iso") != 0);
    // The same bytes a second time are a duplicate and give 0.
    QCOMPARE(queue.Append(FileQueue::KeyOf(shown, "/data/bad\xfe.iso"), shown, "", "", 1, "1",
                          kWaiting, "/data/bad\xfe.iso"),
             quint64(0));
    // A removed row's path may be queued again.
    QCOMPARE(queue.Remove({0}), 1);
    QVERIFY(Add(queue, "/data/Disc/A.iso") != 0);
    QCOMPARE(queue.Count(), 4);
}

// Follows one run by hand. Each pick looks from the top of the queue, not from where the last one
// stopped, so rows that become waiting again or are added late still get their turn.
void TestFileQueue::pickTakesFirstWaitingRowEachTime() {
    FileQueue queue;
    const quint64 a = Add(queue, "/q/a", 1);
    const quint64 b = Add(queue, "/q/b", 2);
    const quint64 c = Add(queue, "/q/c", 4);
    // The sizes 1, 2 and 4 add up differently for each set of rows: 7 means all three are waiting,
    // 6 that the first has been taken.
    QCOMPARE(queue.WaitingBytes(), qint64(7));
    QString path;
    // A pick returns the row's id, fills in its path and marks it as being hashed, which also
    // takes its size out of the waiting bytes.
    QCOMPARE(queue.PickNext(&path), a);
    QCOMPARE(path, QStringLiteral("/q/a"));
    QCOMPARE(queue.At(0).state, RowState::Hashing);
    QCOMPARE(queue.WaitingBytes(), qint64(6));
    // After the found flag and the state text come the two hashes, the file id, the end time, the
    // time taken and the speed.
    queue.Complete(a, {true, "Found", "S", "C", "F", "end", "1s", "1MB/s"});
    QCOMPARE(queue.PickNext(&path), b);
    queue.Complete(b, {false, "Not found", "S", "C", "F", "end", "1s", "1MB/s"});
    // A reset row above the ones still waiting is taken first, by the same run.
    QCOMPARE(queue.Reset(MaskFound, kWaiting), 1);
    QCOMPARE(queue.PickNext(&path), a);
    QCOMPARE(queue.PickNext(&path), c);
    // The first and third rows are being hashed and the second has its result, so no row is
    // waiting and the pick returns 0.
    QCOMPARE(queue.PickNext(&path), quint64(0));
    // A row added during the run is picked up by it.
    const quint64 d = Add(queue, "/q/d");
    QCOMPARE(queue.PickNext(&path), d);
    // A stopped row waits again with its start time gone.
    queue.SetStartText(d, "Hash(0.00%)", "2024-01-01 00:00:00");
    // Putting a row back undoes what the start wrote: the state text is the waiting one again and
    // the start time is empty.
    queue.Requeue(d, kWaiting);
    QCOMPARE(queue.At(3).Text(QueueCol::StartTime), QString());
    QCOMPARE(queue.At(3).Text(QueueCol::State), kWaiting);
    // Unlike a failed row, one that was put back may be picked again at once, without a new start.
    QCOMPARE(queue.PickNext(&path), d);
}

// A row that failed keeps the waiting state but is passed over for the rest of the run. Without
// that, a run would pick the same unreadable file again and again, as picks begin at the top.
void TestFileQueue::failedRowWaitsForNextStart() {
    FileQueue queue;
    const quint64 a = Add(queue, "/q/a", 100);
    const quint64 b = Add(queue, "/q/b", 5);
    QString path;
    QCOMPARE(queue.PickNext(&path), a);
    queue.MarkFailed(a, "No such file or directory");
    QCOMPARE(queue.At(0).state, RowState::Waiting);
    QCOMPARE(queue.At(0).Text(QueueCol::State), QStringLiteral("No such file or directory"));
    // Not picked again in this run, and not counted as work still open.
    QCOMPARE(queue.WaitingBytes(), qint64(5));
    QCOMPARE(queue.PickNext(&path), b);
    QCOMPARE(queue.PickNext(&path), quint64(0));
    // Puts the second row back so that both are waiting when the marks are cleared; its 5 bytes
    // count again from here.
    queue.Requeue(b, kWaiting);
    // The next start gives it another chance.
    queue.ClearRunMarks(kWaiting);
    // Clearing the marks also replaces the failure text with the waiting text, and the failed
    // row's 100 bytes are counted again: 100 + 5 = 105.
    QCOMPARE(queue.At(0).Text(QueueCol::State), kWaiting);
    QCOMPARE(queue.WaitingBytes(), qint64(105));
    QCOMPARE(queue.PickNext(&path), a);
}

// The mask says which states a command applies to, one bit for each. A reset keeps the number of
// rows and changes states, while a clear makes the list shorter, so the expected lists differ in
// length.
void TestFileQueue::commands_data() {
    QTest::addColumn<bool>("clear");
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<QList<RowState>>("after");
    using S = RowState;
    // Rows: being hashed, waiting, found, not found, found.
    QTest::newRow("reset all") << false << unsigned(MaskFound | MaskNotFound)
                               << QList<S>{S::Hashing, S::Waiting, S::Waiting, S::Waiting,
                                           S::Waiting};
    QTest::newRow("reset found") << false << unsigned(MaskFound)
                                 << QList<S>{S::Hashing, S::Waiting, S::Waiting, S::NotFound,
                                             S::Waiting};
    QTest::newRow("reset not found")
        << false << unsigned(MaskNotFound)
        << QList<S>{S::Hashing, S::Waiting, S::Found, S::Waiting, S::Found};
    // Even when the mask names the hashing state, nothing changes: that row belongs to the worker
    // until it is completed, failed or put back.
    QTest::newRow("reset cannot touch the row being hashed")
        << false << unsigned(MaskHashing)
        << QList<S>{S::Hashing, S::Waiting, S::Found, S::NotFound, S::Found};
    QTest::newRow("clear all") << true << unsigned(MaskWaiting | MaskFound | MaskNotFound)
                               << QList<S>{S::Hashing};
    QTest::newRow("clear found") << true << unsigned(MaskFound)
                                 << QList<S>{S::Hashing, S::Waiting, S::NotFound};
    QTest::newRow("clear not found")
        << true << unsigned(MaskNotFound) << QList<S>{S::Hashing, S::Waiting, S::Found, S::Found};
    QTest::newRow("clear waiting")
        << true << unsigned(MaskWaiting) << QList<S>{S::Hashing, S::Found, S::NotFound, S::Found};
    // The row being hashed survives though all four bits are set, so the protection cannot rest on
    // callers leaving its bit out.
    QTest::newRow("clear cannot touch the row being hashed")
        << true << unsigned(MaskHashing | MaskWaiting | MaskFound | MaskNotFound)
        << QList<S>{S::Hashing};
}

// Brings five rows into known states, applies one command, then checks the rows and what the model
// gives for them.
void TestFileQueue::commands() {
    QFETCH(bool, clear);
    QFETCH(unsigned, mask);
    QFETCH(QList<RowState>, after);
    FileQueue queue;
    QList<quint64> ids;
    for (const char* name : {"/q/hashing", "/q/waiting", "/q/found", "/q/notfound", "/q/found2"})
        ids << Add(queue, name);
    QString path;
    // All five are picked first, because the queue gives out results just for rows being hashed;
    // the calls after it then move four of them on to their final states.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(queue.PickNext(&path), ids[i]);
    queue.Requeue(ids[1], kWaiting);
    queue.Complete(ids[2], {true, "Found", "S2", "C2", "F2", "e", "1", "2"});
    queue.Complete(ids[3], {false, "Not found", "S3", "C3", "F3", "e", "1", "2"});
    queue.Complete(ids[4], {true, "Found", "S4", "C4", "F4", "e", "1", "2"});
    // Gives the remaining row a progress text and a start time, so that a command touching it
    // would show in the checks below.
    queue.SetStartText(ids[0], "Hash(12.00%)", "2024-01-01 00:00:00");

    if (clear)
        queue.Clear(mask);
    else
        queue.Reset(mask, kWaiting);

    QCOMPARE(States(queue), after);
    // Changes reach the model's side of the queue when they are published; before that, rowCount
    // and the data roles may lag behind Count and At.
    queue.Publish();
    QCOMPARE(queue.rowCount(), queue.Count());
    for (int p = 0; p < queue.Count(); ++p) {
        const QueueRow& row = queue.At(p);
        QCOMPARE(queue.index(p, QueueCol::State).data(QueueRole::State).toInt(), int(row.state));
        // The row being hashed must keep the exact texts it had before the command.
        if (row.state == RowState::Hashing) {
            QCOMPARE(row.Text(QueueCol::State), QStringLiteral("Hash(12.00%)"));
            QCOMPARE(row.Text(QueueCol::StartTime), QStringLiteral("2024-01-01 00:00:00"));
        } else if (row.state == RowState::Waiting) {
            QCOMPARE(row.Text(QueueCol::State), kWaiting);
            // A reset row must lose its old results, from the SHA-1 column through to the speed;
            // otherwise S2 or F2 would stay beside a waiting state.
            for (int c = QueueCol::Sha1; c <= QueueCol::Speed; ++c)
                QVERIFY2(row.Text(c).isEmpty(), qPrintable(QString::number(c)));
        }
    }
}

// Removal by position has to cope with an untidy list: out of order, with repeats, out of range,
// and naming the row being hashed.
void TestFileQueue::removeSparesRowBeingHashed() {
    FileQueue queue;
    for (int i = 0; i < 6; ++i)
        Add(queue, QStringLiteral("/q/%1").arg(i), 1 << i);
    QString path;
    const quint64 hashing = queue.PickNext(&path); // row 0
    // Of the six positions just 5 and 2 take effect. Row 0 is being hashed, the second 2 is a
    // repeat, and 9 and -1 lie outside the queue, so the answer is 2.
    QCOMPARE(queue.Remove({5, 0, 2, 2, 9, -1}), 2);
    QCOMPARE(queue.Count(), 4);
    QCOMPARE(queue.At(0).id, hashing);
    QCOMPARE(queue.PositionOf(hashing), 0);
    QCOMPARE(queue.At(1).Text(QueueCol::FullPath), QStringLiteral("/q/1"));
    // Looking up a row by id must give its new place: the last row moved from 4 to 3 when row 2
    // went.
    QCOMPARE(queue.PositionOf(queue.At(3).id), 3);
    // Rows 1, 3 and 4 remain waiting with 2, 8 and 16 bytes. Row 0's byte left the sum when it was
    // picked, and the removed rows' 4 and 32 are gone.
    QCOMPARE(queue.WaitingBytes(), qint64(2 + 8 + 16));
    QVERIFY(!queue.Contains("/q/5"));
    QVERIFY(queue.Contains("/q/4"));
    // The next pick must not be thrown off by the removals: it takes the first row still waiting,
    // now at position 1.
    QCOMPARE(queue.PickNext(&path), queue.At(1).id);
}

namespace {

// A row as the plain model keeps it.
struct PlainRow {
    quint64 id;
    RowState state;
    // Set when the row failed in the present run. It is then waiting but neither picked nor
    // counted, until the run marks are cleared.
    bool skip;
    qint64 size;
};

// What a view that follows the queue's signals alone sees: the rows' ids and
// the states it was told of.
struct FollowingView {
    // The queue is the context of the connections and the lambdas hold this view's address, so the
    // view must stay where it is for as long as the queue sends signals.
    explicit FollowingView(FileQueue& queue) : queue_(queue) {
        QObject::connect(&queue, &QAbstractItemModel::rowsInserted, &queue,
                         [this](const QModelIndex&, int first, int last) {
                             // Going upwards, each row lands at its final position: for rows 3 to
                             // 4, the first insertion makes room at 3 and the next at 4.
                             for (int p = first; p <= last; ++p)
                                 viewed.insert(viewed.begin() + p, queue_.At(p).id);
                             Look(first, last);
                         });
        QObject::connect(&queue, &QAbstractItemModel::rowsRemoved, &queue,
                         [this](const QModelIndex&, int first, int last) {
                             // The signal's last row is part of the range while erase stops before
                             // its end, hence the extra 1.
                             viewed.erase(viewed.begin() + first, viewed.begin() + last + 1);
                         });
        QObject::connect(
            &queue, &QAbstractItemModel::dataChanged, &queue,
            [this](const QModelIndex& from, const QModelIndex& to) { Look(from.row(), to.row()); });
        // After a reset nothing remembered can be relied on, so the ids are read afresh, as far as
        // rowCount goes. With no rows the range ends at -1 and nothing is looked at.
        QObject::connect(&queue, &QAbstractItemModel::modelReset, &queue, [this] {
            viewed.clear();
            for (int p = 0; p < queue_.rowCount(); ++p)
                viewed.push_back(queue_.At(p).id);
            Look(0, queue_.rowCount() - 1);
        });
    }
    // Reads the state through the model's role and not from the row, since the row may already
    // have moved on without a signal being sent yet.
    void Look(int first, int last) {
        for (int p = first; p <= last; ++p)
            viewedState[queue_.At(p).id] = queue_.index(p, 0).data(QueueRole::State).toInt();
    }

    FileQueue& queue_;
    std::vector<quint64> viewed;
    // Kept by id so that states need no shifting when rows come and go. Entries of removed rows
    // stay behind but are not looked up again.
    QHash<quint64, int> viewedState;
};

// The rows being hashed end one way or another: failed, put back, found or
// not found; the first of them only.
void EndOneHashing(FileQueue& queue, std::vector<PlainRow>& plain, std::mt19937& random) {
    for (PlainRow& row : plain) {
        if (row.state != RowState::Hashing)
            continue;
        // Four equal chances: 0 fails the row, 1 puts it back, 2 completes it as found and 3 as
        // not found.
        const int how = int(random() % 4);
        if (how == 0) {
            queue.MarkFailed(row.id, "gone");
            // Failing is the one outcome that sets the skip mark, matching the queue, which leaves
            // such a row out of later picks.
            row = {row.id, RowState::Waiting, true, row.size};
        } else if (how == 1) {
            queue.Requeue(row.id, kWaiting);
            row.state = RowState::Waiting;
        } else {
            const bool found = how == 2;
            queue.Complete(row.id, {found, "x", "S", "C", "F", "e", "1", "2"});
            row.state = found ? RowState::Found : RowState::NotFound;
        }
        return;
    }
}

// One random operation, on the queue and done the slow way on `plain`.
void RandomStep(FileQueue& queue, std::vector<PlainRow>& plain, std::mt19937& random, int& added) {
    const int op = int(random() % 10);
    // An empty list is always added to, which also keeps the draw of a position further down from
    // dividing by zero.
    if (op <= 2 || plain.empty()) {
        const qint64 size = qint64(random() % 1000) + 1;
        // The running number makes every path new, so the add is not refused as a duplicate and
        // its id is usable.
        const quint64 id = Add(queue, QStringLiteral("/r/%1").arg(added++), size);
        plain.push_back({id, RowState::Waiting, false, size});
    } else if (op == 3) {
        QString path;
        const quint64 got = queue.PickNext(&path);
        // Stays 0 when no row can be picked, which is also what the queue returns then.
        quint64 want = 0;
        for (PlainRow& row : plain)
            if (row.state == RowState::Waiting && !row.skip) {
                row.state = RowState::Hashing;
                want = row.id;
                break;
            }
        QCOMPARE(got, want);
    } else if (op == 4) {
        EndOneHashing(queue, plain, random);
    } else if (op == 5) {
        // One bit, at state number 2 or 3, so a reset here concerns rows that have a result. Such
        // rows carry no skip mark and can be picked again at once.
        const unsigned mask = 1u << (2 + random() % 2);
        queue.Reset(mask, kWaiting);
        for (PlainRow& row : plain)
            if (mask & (1u << unsigned(row.state)))
                row.state = RowState::Waiting;
    } else if (op == 6 && random() % 8 == 0) {
        const unsigned mask = 1u << (1 + random() % 3);
        queue.Clear(mask);
        std::erase_if(plain, [mask](const PlainRow& r) {
            // The hashing state is excluded by hand, as the queue spares that row whatever the
            // mask says.
            return r.state != RowState::Hashing && (mask & (1u << unsigned(r.state)));
        });
    } else if (op == 7) {
        std::vector<int> positions;
        // Draws none, one or two positions, possibly the same one twice.
        for (int i = int(random() % 3); i > 0; --i)
            positions.push_back(int(random() % plain.size()));
        // The queue gets the list as drawn, unsorted and with repeats; it is tidied afterwards for
        // the plain list alone.
        queue.Remove(positions);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        // From the back, so that positions still to be erased stay right: with 3 and 7, erasing 3
        // first would move the row at 7 to 6.
        for (auto p = positions.rbegin(); p != positions.rend(); ++p)
            if (plain[size_t(*p)].state != RowState::Hashing)
                plain.erase(plain.begin() + *p);
    } else if (op == 8 && random() % 16 == 0) {
        queue.ClearRunMarks(kWaiting);
        for (PlainRow& row : plain)
            row.skip = false;
    }
}

// The queue, the plain model and the view agree; after a publish the view
// shows what the queue holds.
void CheckAgreement(const FileQueue& queue, const std::vector<PlainRow>& plain,
                    const FollowingView& view, bool published) {
    QCOMPARE(queue.Count(), int(plain.size()));
    // Compared with rowCount and not Count, because the view can know just the rows the model has
    // announced.
    QCOMPARE(int(view.viewed.size()), queue.rowCount());
    qint64 waiting = 0;
    int waitingRows = 0;
    for (size_t p = 0; p < plain.size(); ++p) {
        const QueueRow& row = queue.At(int(p));
        QCOMPARE(row.id, plain[p].id);
        // Rows added since the last publish lie past the model's end, so there is nothing of
        // theirs for the view to have seen.
        if (int(p) < queue.rowCount()) {
            QCOMPARE(view.viewed[p], row.id);
            const QModelIndex at = queue.index(int(p), QueueCol::State);
            // Holds between publishes too: the model must go on giving the old state until it has
            // signalled the new one, or a view would draw something it was not told about.
            QCOMPARE(at.data(QueueRole::State).toInt(), view.viewedState.value(row.id));
            if (published) {
                QCOMPARE(at.data(QueueRole::State).toInt(), int(row.state));
                QCOMPARE(at.data(QueueRole::Group).toInt(), GroupOfState(row.state));
                QCOMPARE(at.data().toString(), row.Text(QueueCol::State));
            }
        }
        QCOMPARE(row.state, plain[p].state);
        QCOMPARE(queue.PositionOf(row.id), int(p));
        // Waiting bytes and rows are counted anew from the plain list, failed rows left out, to
        // test the totals the queue reports.
        if (plain[p].state == RowState::Waiting && !plain[p].skip) {
            waiting += plain[p].size;
            ++waitingRows;
        }
    }
    QCOMPARE(queue.WaitingBytes(), waiting);
    QCOMPARE(queue.WaitingCount(), waitingRows);
}

} // namespace

// Random operations on the queue and on a plain list that does everything
// the slow way; they must agree on order, states, picks and waiting bytes.
// As a model, every signal keeps the contract, and a view that follows the
// signals alone always shows what the model gives.
void TestFileQueue::queueAgreesWithPlainModel() {
    FileQueue queue;
    // Checks the model's signals and indexes as they happen and reports a breach as a failure of
    // this test.
    QAbstractItemModelTester tester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FollowingView view(queue);
    std::vector<PlainRow> plain;
    // The fixed seed and the plain remainders give the same sequence of operations each time, so a
    // failure can be repeated.
    std::mt19937 random(20240611);
    int added = 0;
    // A failed QCOMPARE in a helper leaves just that helper, so the loop asks after every step
    // whether the test has failed and ends there.
    for (int step = 0; step < 4000 && !QTest::currentTestFailed(); ++step) {
        RandomStep(queue, plain, random, added);
        // About one step in three publishes, so several changes often pile up and must be
        // announced together.
        const bool published = random() % 3 == 0;
        if (published)
            queue.Publish();
        CheckAgreement(queue, plain, view, published);
    }
}

// The queue is a model without widgets, so the plain core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestFileQueue)
#include "test_file_queue.moc"
