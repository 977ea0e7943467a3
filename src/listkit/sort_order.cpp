#include "listkit/sort_order.h"

#include "platform/list_row_facts.h"
#include "platform/sorted_merge.h"
#include "platform/text_collation.h"

#include <algorithm>

namespace {

// When more than one row in this many changes its value, the order is worked
// out again from scratch rather than row by row.
constexpr int kReorderAllFrom = 16;

} // namespace

SortOrder::SortOrder(TextOf textOf) : textOf_(std::move(textOf)) {}

SortOrder::~SortOrder() = default;

bool SortOrder::Changes(int column, Qt::SortOrder direction) const {
    return column != column_ || (column >= 0 && direction != direction_);
}

void SortOrder::SortBy(int column, Qt::SortOrder direction, int count) {
    const bool reverse = column >= 0 && column == column_;
    column_ = column;
    direction_ = direction;
    if (!reverse) {
        Resort(count);
        return;
    }
    // Ties go by row, so the other way round is the same order reversed.
    std::reverse(order_.begin(), order_.end());
    Rerank();
}

const TextCollation& SortOrder::Collation() const {
    if (!collation_)
        collation_ = std::make_unique<TextCollation>();
    return *collation_;
}

bool SortOrder::Less(int a, int b) const {
    if (direction_ == Qt::DescendingOrder)
        std::swap(a, b);
    int c = 0;
    if (facts_ && facts_->SortsByNumber(column_)) {
        const qint64 x = facts_->SortNumber(a, column_);
        const qint64 y = facts_->SortNumber(b, column_);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        c = Collation().Compare(textOf_(a, column_), textOf_(b, column_));
    }
    return c != 0 ? c < 0 : a < b;
}

// Numbers sorted as they are, texts by their collation keys (see
// TextCollation::Order).
void SortOrder::Resort(int count) {
    order_.clear();
    rank_.clear();
    if (!Sorted())
        return;
    if (facts_ && facts_->SortsByNumber(column_)) {
        std::vector<std::pair<qint64, int>> keyed(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r)
            keyed[size_t(r)] = {facts_->SortNumber(r, column_), r};
        std::sort(keyed.begin(), keyed.end());
        order_.reserve(size_t(count));
        for (const auto& entry : keyed)
            order_.push_back(entry.second);
    } else {
        const int column = column_;
        order_ = Collation().Order(count, [this, column](int row) { return textOf_(row, column); });
    }
    if (direction_ == Qt::DescendingOrder)
        std::reverse(order_.begin(), order_.end());
    Rerank();
}

void SortOrder::Rerank() {
    rank_.assign(order_.size(), 0);
    for (size_t position = 0; position < order_.size(); ++position)
        rank_[size_t(order_[position])] = int(position);
}

bool SortOrder::InOrder(int first, int last) const {
    const int count = int(order_.size());
    for (int r = first; r <= last; ++r) {
        const int at = rank_[size_t(r)];
        if (at > 0 && !Less(order_[size_t(at - 1)], r))
            return false;
        if (at + 1 < count && !Less(r, order_[size_t(at + 1)]))
            return false;
    }
    return true;
}

// The changed rows leave the order and go back in at their new places; many
// of them, and the whole order is worked out again.
void SortOrder::Reorder(int first, int last, int count) {
    const int changed = last - first + 1;
    if (changed * kReorderAllFrom > count) {
        Resort(count);
        return;
    }
    std::vector<int> moving;
    moving.reserve(size_t(changed));
    for (int r = first; r <= last; ++r)
        moving.push_back(r);
    std::erase_if(order_, [first, last](int r) { return r >= first && r <= last; });
    const auto less = [this](int a, int b) { return Less(a, b); };
    std::sort(moving.begin(), moving.end(), less);
    order_ = MergeFewInto(order_, moving, less);
    Rerank();
}

// Their ranks come after every other row's, so each group's rows stay in
// rank order until they are placed.
void SortOrder::InsertRows(int first, int last) {
    const int count = last - first + 1;
    for (int& r : order_)
        r += r >= first ? count : 0;
    rank_.insert(rank_.begin() + first, size_t(count), 0);
    for (int r = first; r <= last; ++r) {
        rank_[size_t(r)] = int(order_.size());
        order_.push_back(r);
    }
}

void SortOrder::PlaceNewRows(int firstNew, int count) {
    const int last = order_.back();
    const int first = order_[size_t(firstNew)];
    order_.resize(size_t(firstNew));
    Reorder(first, last, count);
}

void SortOrder::ErasePlaces(int from, int to) {
    order_.erase(order_.begin() + from, order_.begin() + to + 1);
}

void SortOrder::RemoveRows(int first, int last) {
    const int count = last - first + 1;
    std::erase_if(order_, [first, last](int r) { return r >= first && r <= last; });
    for (int& r : order_)
        r -= r > last ? count : 0;
    Rerank();
}
