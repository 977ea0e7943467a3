/*
 * Records grouping both ways, from a row to its group and from a group to its rows, along with a
 * compact list of the groups that have rows. Group IDs are set first, then Reset and FileRows fill
 * the tables; later changes edit them in place or rebuild them from rowGroup_. The binary searches
 * need each group's list sorted by Rank. New source rows take several steps: InsertRows shifts the
 * numbers, FileNewRows finds the groups, and the caller then passes the returned rows to
 * AddMembers.
 */
#include "listkit/group_index.h"

#include <algorithm>

namespace {

// Above this many rows changing group at once, the groups' row lists are
// rebuilt in one pass rather than edited row by row.
constexpr size_t kMovesRebuildFrom = 64;

} // namespace

void GroupIndex::SetGroupIds(const std::vector<int>& ids) {
    groupCount_ = int(ids.size());
    positions_.clear();
    // Walking backwards lets an earlier position overwrite a later one: IDs 5, 7, 5 end as 5 at 0
    // and 7 at 1.
    for (int g = groupCount_ - 1; g >= 0; --g) // the first of equal IDs wins
        positions_[ids[size_t(g)]] = g;
}

int GroupIndex::PositionOf(int id) const {
    const auto at = positions_.find(id);
    return at == positions_.end() ? -1 : at->second;
}

void GroupIndex::Reset(int count) {
    // The groups' row lists still describe the old rows until FileRows or RebuildMembers runs.
    rowGroup_.assign(size_t(count), -1);
}

void GroupIndex::FileRows(const GroupIdOf& groupIdOf, const std::vector<int>& order) {
    // Rows often come in runs of one group; skip the lookup for those.
    int lastId = 0;
    // Starts with the real position of ID 0, so a first row with that ID is right without a
    // lookup.
    int lastPosition = PositionOf(0);
    for (size_t r = 0; r < rowGroup_.size(); ++r) {
        const int id = groupIdOf(int(r));
        if (id != lastId) {
            lastId = id;
            lastPosition = PositionOf(id);
        }
        rowGroup_[r] = lastPosition;
    }
    RebuildMembers(order);
}

void GroupIndex::RebuildMembers(const std::vector<int>& order) {
    members_.assign(size_t(groupCount_), {});
    const bool sourceOrder = order.empty();
    for (int position = 0; position < RowCount(); ++position) {
        const int r = sourceOrder ? position : order[size_t(position)];
        // A row whose ID matches no group stays out of every list, but keeps its -1 in rowGroup_.
        if (rowGroup_[size_t(r)] >= 0)
            members_[size_t(rowGroup_[size_t(r)])].push_back(r);
    }
    RebuildShown();
}

void GroupIndex::RebuildShown() {
    shown_.clear();
    // With groups of 2, 0 and 3 rows, shown_ becomes 0, 2 and slots_ becomes 0, -1, 1.
    slots_.assign(members_.size(), -1);
    for (size_t g = 0; g < members_.size(); ++g) {
        if (!members_[g].empty()) {
            slots_[g] = int(shown_.size());
            shown_.push_back(int(g));
        }
    }
}

int GroupIndex::ChildOf(int row) const {
    const int g = rowGroup_[size_t(row)];
    if (g < 0)
        return -1;
    const std::vector<int>& members = members_[size_t(g)];
    // Finds the row by its rank, so the ranks must be the ones the list was built with.
    const auto at = std::lower_bound(members.begin(), members.end(), row,
                                     [this](int a, int b) { return Rank(a) < Rank(b); });
    return int(at - members.begin());
}

std::pair<int, int> GroupIndex::MemberRange(int position, int first, int last) const {
    const std::vector<int>& members = members_[size_t(position)];
    // Members 2, 5, 9 and rows 4..9 give [1, 3); an empty range has equal ends.
    const auto from = std::lower_bound(members.begin(), members.end(), first);
    const auto to = std::upper_bound(from, members.end(), last);
    return {int(from - members.begin()), int(to - members.begin())};
}

int GroupIndex::SlotOf(int position) const {
    if (position < 0 || position >= int(slots_.size()))
        return -1;
    return slots_[size_t(position)];
}

int GroupIndex::InsertSlotFor(int position) const {
    // With groups 0 and 3 shown, position 2 gets slot 1. Ask before AddMembers, which puts the
    // group into shown_.
    return int(std::lower_bound(shown_.begin(), shown_.end(), position) - shown_.begin());
}

void GroupIndex::InsertRows(int first, int count) {
    for (std::vector<int>& members : members_) {
        // In source order only the tail from `first` on needs shifting; in any other order later
        // rows can stand anywhere, so each entry is compared.
        auto r = InSourceOrder() ? std::lower_bound(members.begin(), members.end(), first)
                                 : members.begin();
        for (; r != members.end(); ++r)
            *r += *r >= first ? count : 0;
    }
    rowGroup_.insert(rowGroup_.begin() + first, size_t(count), -1);
}

std::vector<std::vector<int>> GroupIndex::FileNewRows(int first, int last,
                                                      const GroupIdOf& groupIdOf) {
    // One list per group, empty ones included, so the result is indexed by group position.
    // members_ is not touched here.
    std::vector<std::vector<int>> added(static_cast<size_t>(groupCount_));
    int lastId = 0;
    int lastPosition = PositionOf(0);
    for (int r = first; r <= last; ++r) {
        const int id = groupIdOf(r);
        if (id != lastId) {
            lastId = id;
            lastPosition = PositionOf(id);
        }
        rowGroup_[size_t(r)] = lastPosition;
        if (lastPosition >= 0)
            added[size_t(lastPosition)].push_back(r);
    }
    return added;
}

int GroupIndex::AddPlace(int position, int first) const {
    const std::vector<int>& members = members_[size_t(position)];
    // In ranked order the new rows go to the end of the group, whatever their rank.
    if (!InSourceOrder())
        return int(members.size());
    return int(std::lower_bound(members.begin(), members.end(), first) - members.begin());
}

void GroupIndex::AddMembers(int position, int at, const std::vector<int>& rows) {
    std::vector<int>& members = members_[size_t(position)];
    const bool wasEmpty = members.empty();
    members.insert(members.begin() + at, rows.begin(), rows.end());
    // Slots change only when a group gets its first rows, so other additions skip the rebuild.
    if (wasEmpty && !members.empty())
        RebuildShown();
}

void GroupIndex::EraseMembers(int position, int from, int to) {
    std::vector<int>& members = members_[size_t(position)];
    members.erase(members.begin() + from, members.begin() + to);
    if (members.empty() && from < to)
        RebuildShown();
}

void GroupIndex::RemoveRows(int first, int last) {
    const int count = last - first + 1;
    rowGroup_.erase(rowGroup_.begin() + first, rowGroup_.begin() + last + 1);
    const auto leaving = [first, last](int r) { return r >= first && r <= last; };
    for (std::vector<int>& members : members_) {
        if (InSourceOrder()) {
            // Removing 3..4 from members 1, 3, 4, 6 erases two entries and lowers 6 to 4.
            const auto from = std::lower_bound(members.begin(), members.end(), first);
            const auto to = std::upper_bound(from, members.end(), last);
            for (auto r = members.erase(from, to); r != members.end(); ++r)
                *r -= count;
            continue;
        }
        // The leaving rows must go before the renumbering, or a shifted later row could be taken
        // for one of them.
        std::erase_if(members, leaving);
        for (int& r : members)
            r -= r > last ? count : 0;
    }
    RebuildShown();
}

void GroupIndex::SetGroupsOf(const Moves& moves) {
    for (const auto& [row, g] : moves)
        rowGroup_[size_t(row)] = g;
}

void GroupIndex::MoveRows(const Moves& moves, const std::vector<int>& order) {
    if (moves.size() >= kMovesRebuildFrom) {
        SetGroupsOf(moves);
        RebuildMembers(order);
        return;
    }
    const auto byRank = [this](int a, int b) { return Rank(a) < Rank(b); };
    for (const auto& [row, g] : moves) {
        // The old group is read from rowGroup_, which each move updates, so a row listed twice is
        // taken out of the right list.
        if (const int old = rowGroup_[size_t(row)]; old >= 0) {
            std::vector<int>& members = members_[size_t(old)];
            members.erase(std::lower_bound(members.begin(), members.end(), row, byRank));
        }
        rowGroup_[size_t(row)] = g;
        if (g >= 0) {
            std::vector<int>& members = members_[size_t(g)];
            members.insert(std::lower_bound(members.begin(), members.end(), row, byRank), row);
        }
    }
    // Once for the whole batch: slots may be out of date while the moves are under way.
    RebuildShown();
}
