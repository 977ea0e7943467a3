#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ListRowFacts;
class TextCollation;

// The order a sorted list shows its rows in: by one column's values, either
// way, ties by row, so that the other way round is the same order reversed.
// A column's values are the numbers the source gives through ListRowFacts
// when it sorts that column by number, else its texts in the locale's
// collation. Unsorted (column -1), rows keep the source's order and nothing
// is kept here.
class SortOrder {
public:
    // A row's text in a column; called from two threads at once while a
    // whole column is sorted by its texts.
    using TextOf = std::function<QString(int row, int column)>;

    explicit SortOrder(TextOf textOf);
    ~SortOrder();

    void SetFacts(const ListRowFacts* facts) { facts_ = facts; }

    int Column() const { return column_; }
    Qt::SortOrder Direction() const { return direction_; }
    bool Sorted() const { return column_ >= 0; }
    // Whether sorting by `column` that way would change anything.
    bool Changes(int column, Qt::SortOrder direction) const;
    // Sorts the `count` rows by `column` (-1: the source's order).
    void SortBy(int column, Qt::SortOrder direction, int count);
    // Every row's place worked out again.
    void Resort(int count);

    // Sorted: the rows in shown order (empty unsorted), a row's place in it,
    // the row at a place.
    const std::vector<int>& Rows() const { return order_; }
    int Count() const { return int(order_.size()); }
    int Rank(int row) const { return Sorted() ? rank_[size_t(row)] : row; }
    int RowAt(int position) const { return Sorted() ? order_[size_t(position)] : position; }

    // The order of two rows by their values, then by row.
    bool Less(int a, int b) const;
    // Whether rows first..last, whose values changed, still stand between
    // their neighbours (the other rows kept theirs).
    bool InOrder(int first, int last) const;
    // Rows first..last, whose values changed, go to their new places; `count`
    // rows in all.
    void Reorder(int first, int last, int count);

    // Rows first..last new in the source: later rows move down, and the new
    // ones are shown at the end until PlaceNewRows.
    void InsertRows(int first, int last);
    // The rows shown at the end from place `firstNew` on move to their
    // places; they are neighbours in the source.
    void PlaceNewRows(int firstNew, int count);
    // The places [from, to] leave the shown order while the source removes
    // their rows; RemoveRows then ends the removal.
    void ErasePlaces(int from, int to);
    // Rows first..last left the source: later rows move up.
    void RemoveRows(int first, int last);

private:
    const TextCollation& Collation() const;
    void Rerank();

    TextOf textOf_;
    const ListRowFacts* facts_ = nullptr;
    int column_ = -1;
    Qt::SortOrder direction_ = Qt::AscendingOrder;
    std::vector<int> order_; // the rows in shown order
    std::vector<int> rank_;  // each row's place in order_
    mutable std::unique_ptr<TextCollation> collation_;
};
