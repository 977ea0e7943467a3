#pragma once

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// Which group each row of a flat list belongs to, each group's rows in the
// order they are shown, and the groups that have rows (each one's slot among
// them). Rows are the source's positions; groups are positions in the list
// of groups, found by their IDs. Plain C++, so that the bookkeeping is tested
// without a model; GroupedListModel tells the views of each change.
class GroupIndex {
public:
    // A row's place in the shown order; unset: the row itself.
    using RankOf = std::function<int(int row)>;
    using GroupIdOf = std::function<int(int row)>;
    // (row, new group position)
    using Moves = std::vector<std::pair<int, int>>;

    // The groups' IDs in position order; the first of equal IDs wins. Every
    // row has to be filed again (FileRows).
    void SetGroupIds(const std::vector<int>& ids);
    int GroupCount() const { return groupCount_; }
    int PositionOf(int id) const; // -1: no such group

    // Rows are kept in the order of `rankOf`; unset: the source's order,
    // which lets inserts and removals find rows by a binary search.
    void SetRankOf(RankOf rankOf) { rankOf_ = std::move(rankOf); }
    bool InSourceOrder() const { return !rankOf_; }

    // `count` rows, none in a group yet.
    void Reset(int count);
    // Every row's group from its ID, then each group's rows in `order` (the
    // rows in shown order; empty: the source's order).
    void FileRows(const GroupIdOf& groupIdOf, const std::vector<int>& order);
    // Each group's rows again from the rows' groups, in `order`.
    void RebuildMembers(const std::vector<int>& order);

    int RowCount() const { return int(rowGroup_.size()); }
    int GroupOf(int row) const { return rowGroup_[size_t(row)]; } // position, or -1
    const std::vector<int>& Members(int position) const { return members_[size_t(position)]; }
    // A row's place among its group's rows; -1 when it is in none.
    int ChildOf(int row) const;
    // Source order only: the places [from, to) of the rows first..last in a
    // group.
    std::pair<int, int> MemberRange(int position, int first, int last) const;

    // The groups that have rows, in position order.
    int ShownCount() const { return int(shown_.size()); }
    int ShownGroup(int slot) const { return shown_[size_t(slot)]; }
    int SlotOf(int position) const; // -1: not shown
    // Where a group that gets its first rows is shown.
    int InsertSlotFor(int position) const;

    // New rows first..first+count-1 in the source, in no group yet: later
    // rows move down.
    void InsertRows(int first, int count);
    // Files the new rows first..last under their groups; their rows per
    // group position, in source order.
    std::vector<std::vector<int>> FileNewRows(int first, int last, const GroupIdOf& groupIdOf);
    // Rows placed among a group's rows from `at`; a group that had none is
    // shown from then on.
    void AddMembers(int position, int at, const std::vector<int>& rows);
    // Where rows new from `first` on go among a group's rows.
    int AddPlace(int position, int first) const;
    // The places [from, to) taken out of a group's rows; a group left with
    // none is no longer shown.
    void EraseMembers(int position, int from, int to);
    // Rows first..last leave the source; later rows move up.
    void RemoveRows(int first, int last);

    // Rows changing group: one by one, or for many the groups' rows again in
    // `order`.
    void MoveRows(const Moves& moves, const std::vector<int>& order);
    // Only the rows' groups; the caller rebuilds the members.
    void SetGroupsOf(const Moves& moves);

private:
    int Rank(int row) const { return rankOf_ ? rankOf_(row) : row; }
    void RebuildShown();

    RankOf rankOf_;
    int groupCount_ = 0;
    std::unordered_map<int, int> positions_; // group ID -> position
    std::vector<int> rowGroup_;              // each row's group position, -1 none
    std::vector<std::vector<int>> members_;  // each group's rows in shown order
    std::vector<int> shown_;                 // positions of the groups with rows
    std::vector<int> slots_;                 // each group's slot in shown_, -1 none
};
