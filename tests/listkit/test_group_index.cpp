#include "listkit/group_index.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<std::vector<int>>)

namespace {

using Lists = std::vector<std::vector<int>>;

// The groups of the index tests: ID 2 twice (the first wins, the second
// never gets rows), no group for IDs 0 and 4.
const std::vector<int> kGroupIds{1, 2, 3, 2};

// A list's rows: each one's group ID and value; ranked, rows are shown by
// value, then by row, as a sorted list shows them.
struct Rows {
    std::vector<int> ids;
    std::vector<int> values;
    bool ranked = false;
    std::vector<int> order; // ranked: the rows in shown order
    std::vector<int> rank;  // ranked: each row's place in order

    GroupIndex::GroupIdOf IdOf() const {
        return [this](int row) { return ids[size_t(row)]; };
    }
    std::vector<int> Order() const { return ranked ? order : std::vector<int>{}; }
    void SortByValue() {
        order.resize(ids.size());
        for (size_t r = 0; r < order.size(); ++r)
            order[r] = int(r);
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
        Rerank();
    }
    void Rerank() {
        rank.assign(order.size(), 0);
        for (size_t place = 0; place < order.size(); ++place)
            rank[size_t(order[place])] = int(place);
    }
    void Attach(GroupIndex& index) const {
        if (ranked)
            index.SetRankOf([this](int row) { return rank[size_t(row)]; });
    }
};

// `index` holds what one built from scratch from the same rows holds.
void CompareWithFresh(const GroupIndex& index, const Rows& rows) {
    GroupIndex fresh;
    fresh.SetGroupIds(kGroupIds);
    rows.Attach(fresh);
    fresh.Reset(int(rows.ids.size()));
    fresh.FileRows(rows.IdOf(), rows.Order());
    QCOMPARE(index.RowCount(), fresh.RowCount());
    for (int g = 0; g < fresh.GroupCount(); ++g) {
        QCOMPARE(index.Members(g), fresh.Members(g));
        QCOMPARE(index.SlotOf(g), fresh.SlotOf(g));
    }
    QCOMPARE(index.ShownCount(), fresh.ShownCount());
    for (int row = 0; row < fresh.RowCount(); ++row) {
        QCOMPARE(index.GroupOf(row), fresh.GroupOf(row));
        QCOMPARE(index.ChildOf(row), fresh.ChildOf(row));
    }
}

} // namespace

class TestGroupIndex : public QObject {
    Q_OBJECT
private slots:
    void filesRowsUnderTheirGroups_data();
    void filesRowsUnderTheirGroups();
    void newGroupsShowInPositionOrder();
    void editsMatchAFreshIndex_data();
    void editsMatchAFreshIndex();
};

void TestGroupIndex::filesRowsUnderTheirGroups_data() {
    QTest::addColumn<std::vector<int>>("ids");
    QTest::addColumn<std::vector<int>>("order"); // empty: the source's order
    QTest::addColumn<Lists>("members");
    QTest::addColumn<std::vector<int>>("shown");

    QTest::newRow("source order") << std::vector<int>{2, 1, 9, 2, 3} << std::vector<int>{}
                                  << Lists{{1}, {0, 3}, {4}, {}} << std::vector<int>{0, 1, 2};
    QTest::newRow("shown order") << std::vector<int>{2, 1, 9, 2, 3}
                                 << std::vector<int>{4, 3, 2, 1, 0} << Lists{{1}, {3, 0}, {4}, {}}
                                 << std::vector<int>{0, 1, 2};
    QTest::newRow("no rows of a group") << std::vector<int>{3, 3, 0, 1} << std::vector<int>{}
                                        << Lists{{3}, {}, {0, 1}, {}} << std::vector<int>{0, 2};
    QTest::newRow("no group at all") << std::vector<int>{0, 4, 7} << std::vector<int>{}
                                     << Lists{{}, {}, {}, {}} << std::vector<int>{};
}

// Each group's rows in shown order, only groups with rows shown, a row of an
// unknown ID in none; a repeated ID files under its first group.
void TestGroupIndex::filesRowsUnderTheirGroups() {
    QFETCH(std::vector<int>, ids);
    QFETCH(std::vector<int>, order);
    QFETCH(Lists, members);
    QFETCH(std::vector<int>, shown);
    Rows rows{ids, std::vector<int>(ids.size(), 0), !order.empty(), order, {}};
    rows.Rerank();
    GroupIndex index;
    index.SetGroupIds(kGroupIds);
    rows.Attach(index);
    index.Reset(int(ids.size()));
    index.FileRows(rows.IdOf(), order);

    QCOMPARE(index.GroupCount(), 4);
    QCOMPARE(index.PositionOf(2), 1);
    QCOMPARE(index.PositionOf(4), -1);
    for (int g = 0; g < index.GroupCount(); ++g)
        QCOMPARE(index.Members(g), members[size_t(g)]);
    std::vector<int> shownGroups;
    for (int slot = 0; slot < index.ShownCount(); ++slot) {
        shownGroups.push_back(index.ShownGroup(slot));
        QCOMPARE(index.SlotOf(index.ShownGroup(slot)), slot);
    }
    QCOMPARE(shownGroups, shown);
    for (int row = 0; row < int(ids.size()); ++row) {
        const int g = index.GroupOf(row);
        QCOMPARE(g, index.PositionOf(ids[size_t(row)]));
        if (g < 0)
            QCOMPARE(index.ChildOf(row), -1);
        else
            QCOMPARE(index.Members(g)[size_t(index.ChildOf(row))], row);
    }
}

// A group that gets its first rows takes its slot by position, before the
// shown groups of later positions; it leaves when its last row does.
void TestGroupIndex::newGroupsShowInPositionOrder() {
    Rows rows{{3, 3}, {0, 0}, false, {}, {}};
    GroupIndex index;
    index.SetGroupIds(kGroupIds);
    index.Reset(2);
    index.FileRows(rows.IdOf(), {});
    QCOMPARE(index.InsertSlotFor(0), 0);
    QCOMPARE(index.InsertSlotFor(1), 0);
    QCOMPARE(index.InsertSlotFor(3), 1);

    index.InsertRows(1, 1);
    rows.ids.insert(rows.ids.begin() + 1, 1);
    const Lists added = index.FileNewRows(1, 1, rows.IdOf());
    QCOMPARE(added, (Lists{{1}, {}, {}, {}}));
    index.AddMembers(0, index.AddPlace(0, 1), added[0]);
    QCOMPARE(index.ShownCount(), 2);
    QCOMPARE(index.SlotOf(0), 0);
    QCOMPARE(index.SlotOf(2), 1);
    QCOMPARE(index.Members(2), (std::vector<int>{0, 2}));

    index.EraseMembers(0, 0, 1);
    index.RemoveRows(1, 1);
    QCOMPARE(index.ShownCount(), 1);
    QCOMPARE(index.SlotOf(0), -1);
    QCOMPARE(index.Members(2), (std::vector<int>{0, 1}));
}

void TestGroupIndex::editsMatchAFreshIndex_data() {
    QTest::addColumn<bool>("ranked");
    QTest::newRow("source order") << false;
    QTest::newRow("shown by value") << true;
}

// Random inserts, removals and group changes, one row or many (past the
// point where the groups are rebuilt rather than edited), done as the model
// does them: after each the index holds what one built from scratch holds.
void TestGroupIndex::editsMatchAFreshIndex() {
    QFETCH(bool, ranked);
    QRandomGenerator random(20261218);
    Rows rows;
    rows.ranked = ranked;
    GroupIndex index;
    index.SetGroupIds(kGroupIds);
    rows.Attach(index);
    index.Reset(0);
    index.FileRows(rows.IdOf(), {});
    const auto id = [&random] { return int(random.bounded(5)); };
    for (int step = 0; step < 1500; ++step) {
        const int count = int(rows.ids.size());
        const int what = count == 0 ? 0 : int(random.bounded(100));
        if (what < 40) {
            // New rows, neighbours in the source; ranked, shown at the end
            // until they are placed.
            const int first = int(random.bounded(count + 1));
            const int added = int(random.bounded(1, 5));
            for (int i = 0; i < added; ++i) {
                rows.ids.insert(rows.ids.begin() + first, id());
                rows.values.insert(rows.values.begin() + first, int(random.bounded(20)));
            }
            if (ranked) {
                for (int& r : rows.order)
                    r += r >= first ? added : 0;
                for (int r = first; r < first + added; ++r)
                    rows.order.push_back(r);
                rows.Rerank();
            }
            index.InsertRows(first, added);
            const Lists filed = index.FileNewRows(first, first + added - 1, rows.IdOf());
            for (int g = 0; g < int(filed.size()); ++g)
                if (!filed[size_t(g)].empty())
                    index.AddMembers(g, index.AddPlace(g, first), filed[size_t(g)]);
            CompareWithFresh(index, rows);
            if (ranked) { // placed, as the model then does
                rows.SortByValue();
                index.RebuildMembers(rows.Order());
            }
        } else if (what < 65) {
            // Leaving rows: unsorted, each group's run goes first, as the
            // model tells the views; ranked, all at once.
            const int first = int(random.bounded(count));
            const int last = std::min(count - 1, first + int(random.bounded(6)));
            if (!ranked) {
                for (int g = index.GroupCount() - 1; g >= 0; --g) {
                    const auto [from, to] = index.MemberRange(g, first, last);
                    index.EraseMembers(g, from, to);
                }
            }
            index.RemoveRows(first, last);
            rows.ids.erase(rows.ids.begin() + first, rows.ids.begin() + last + 1);
            rows.values.erase(rows.values.begin() + first, rows.values.begin() + last + 1);
            if (ranked) // the rows that stay keep their order
                rows.SortByValue();
        } else {
            const int moving = random.bounded(10) == 0 ? 80 : int(random.bounded(1, 4));
            GroupIndex::Moves moves;
            for (int i = 0; i < moving; ++i) {
                const int row = int(random.bounded(count));
                if (std::any_of(moves.begin(), moves.end(),
                                [row](const auto& move) { return move.first == row; }))
                    continue;
                rows.ids[size_t(row)] = id();
                if (const int g = index.PositionOf(rows.ids[size_t(row)]); g != index.GroupOf(row))
                    moves.emplace_back(row, g);
            }
            index.MoveRows(moves, rows.Order());
        }
        CompareWithFresh(index, rows);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
    }
}

QTEST_MAIN(TestGroupIndex)
#include "test_group_index.moc"
