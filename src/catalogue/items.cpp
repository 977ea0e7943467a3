/*
 * Stores items as packed records and lists them by address in records_. Add encodes into large
 * blocks that this list owns, while Adopt keeps a whole payload alive and takes pointers into it;
 * both feed the same list. The cursor is an index, so growing records_ does not upset it. Changes
 * to the contents call Touch, whose new revision tells readers that derived data is stale.
 */
#include "catalogue/items.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Records go into blocks of this size; one larger than this gets a block of
// its own. A million typical items fill about 120 of them.
constexpr size_t kBlockSize = size_t(4) << 20;

} // namespace

Items& Items::operator=(Items&& other) noexcept {
    if (this != &other) {
        blocks_ = std::exchange(other.blocks_, {});
        payloads_ = std::exchange(other.payloads_, {});
        records_ = std::exchange(other.records_, {});
        // A moved-from optional stays engaged, so exchange is needed to leave the other list
        // without a position.
        cursor_ = std::exchange(other.cursor_, std::nullopt);
        current_ = std::exchange(other.current_, ItemRecord());
        haveCurrent_ = std::exchange(other.haveCurrent_, false);
        Touch();
        other.Touch();
    }
    return *this;
}

void Items::Add(const ItemDetails& record) {
    const size_t size = size_t(item_layout::EncodedSize(record));
    // Only the last block is tried; space left in earlier ones stays unused. Blocks are never
    // resized, since records_ points into them.
    if (blocks_.empty() || blocks_.back().memory.Size() - blocks_.back().used < size)
        blocks_.push_back(Block{PageMemory(std::max(kBlockSize, size)), 0});
    Block& block = blocks_.back();
    char* at = block.memory.Data() + block.used;
    item_layout::EncodeItem(record, at);
    // Records stay at even addresses, where their texts can be read in place.
    block.used += (size + 1) & ~size_t(1);
    records_.push_back(at);
    Touch();
}

void Items::Adopt(QByteArray payload, std::vector<const char*> records) {
    payloads_.push_back(std::move(payload));
    if (records_.empty())
        records_ = std::move(records);
    else
        records_.insert(records_.end(), records.begin(), records.end());
    Touch();
}

void Items::First() {
    cursor_ = Head();
    Refresh();
}

void Items::Next() {
    Q_ASSERT(cursor_);
    if (cursor_)
        cursor_ = *cursor_ + 1 < Count() ? Node(*cursor_ + 1) : std::nullopt;
    Refresh();
}

void Items::Clear() {
    std::vector<const char*>().swap(records_);
    std::vector<Block>().swap(blocks_);
    std::vector<QByteArray>().swap(payloads_);
    haveCurrent_ = false;
    current_ = ItemRecord();
    Touch();
    First();
}

void Items::Touch() {
    static std::atomic<quint64> revisions{0};
    revision_ = ++revisions;
}

void Items::Refresh() {
    // Past the end, current_ keeps the last record reached.
    if (cursor_) {
        current_ = ItemRecord(records_[*cursor_]);
        haveCurrent_ = true;
    }
}
