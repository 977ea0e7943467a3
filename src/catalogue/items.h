#pragma once

#include "catalogue/item_record.h"
#include "platform/page_memory.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

// The catalogue's items, with the same interface as the other lists:
//
//     items.First();
//     while (!items.Eof()) { use(*items.Current()); items.Next(); }
//
// Records are kept compact: their bytes lie end to end in large blocks (or in
// the inflated cache payload they were read from), and the list is an array
// of their addresses. A node is a record's place in that array. Add() appends
// without moving the cursor, so a record added to a new or cleared list is
// seen only after the next First().
class Items {
public:
    using Node = std::optional<quint32>; // absent: no node

    Items() { First(); }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    Items(Items&& other) noexcept { *this = std::move(other); }
    Items& operator=(Items&& other) noexcept;

    // Changes whenever records are added or removed, and differs between any
    // two lists, so a reader can keep something derived from a list and know
    // when it has gone stale.
    quint64 Revision() const { return revision_; }

    Node Head() const { return Count() ? Node(0) : std::nullopt; }
    Node Cursor() const { return cursor_; }
    Node Tail() const { return Count() ? Node(Count() - 1) : std::nullopt; }
    // The record under the cursor; keeps its last value once the cursor has
    // passed the end. nullptr only before the first record was ever reached.
    const ItemRecord* Current() const { return haveCurrent_ ? &current_ : nullptr; }
    quint32 Count() const { return quint32(records_.size()); }
    bool Eof() const { return !cursor_; }

    // Copies the record's fields in; throws std::length_error for a text the
    // layout cannot hold.
    void Add(const ItemDetails& record);

    // Takes the records that `records` point at inside `payload`, which the
    // list keeps: the cache loader's records are the inflated file itself.
    void Adopt(QByteArray payload, std::vector<const char*> records);

    void First();
    // Only while !Eof(); past the end it leaves the list at Eof.
    void Next();
    void Clear();

    // Any record by its place, without touching the cursor.
    ItemRecord At(quint32 index) const { return ItemRecord(records_[index]); }

    // Walks the records in list order without touching the cursor, for readers
    // that must not disturb an iteration in progress (e.g. the cache writer).
    template <typename F> void ForEach(F&& f) const {
        for (const char* r : records_)
            f(static_cast<const ItemRecord&>(ItemRecord(r)));
    }

private:
    struct Block {
        PageMemory memory;
        size_t used = 0;
    };

    void Touch();
    void Refresh();

    std::vector<Block> blocks_;
    std::vector<QByteArray> payloads_;
    std::vector<const char*> records_;
    Node cursor_;
    ItemRecord current_;
    bool haveCurrent_ = false;
    quint64 revision_ = 0;
};
