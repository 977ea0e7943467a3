#pragma once

#include "catalogue/items.h"
#include "catalogue/records.h"

#include <QtGlobal>
#include <atomic>
#include <memory>
#include <utility>

// Singly linked list that owns its records, iterated with one cursor (the
// product types, product names and languages; the items, which can number a
// million, have a compact list of their own with the same interface, Items):
//
//     list.First();
//     while (!list.Eof()) { use(*list.Current()); list.Next(); }
//
// Add() appends without moving the cursor, so a record added to a new or
// cleared list is seen only after the next First().
template <typename Record> class CatalogueList {
public:
    struct Node {
        std::unique_ptr<Record> record;
        std::unique_ptr<Node> next;
    };

    CatalogueList() { First(); }
    ~CatalogueList() { Clear(); }

    CatalogueList(const CatalogueList&) = delete;
    CatalogueList& operator=(const CatalogueList&) = delete;

    // Nodes live on the heap, so Cursor, Tail and Current stay valid in the
    // moved-to list; the moved-from list is left empty.
    CatalogueList(CatalogueList&& other) noexcept { *this = std::move(other); }
    CatalogueList& operator=(CatalogueList&& other) noexcept {
        if (this != &other) {
            Clear();
            head_ = std::move(other.head_);
            cursor_ = std::exchange(other.cursor_, nullptr);
            tail_ = std::exchange(other.tail_, nullptr);
            current_ = std::exchange(other.current_, nullptr);
            count_ = std::exchange(other.count_, 0);
            eof_ = std::exchange(other.eof_, true);
            Touch();
            other.Touch();
        }
        return *this;
    }

    // Changes whenever records are added or removed, and differs between any
    // two lists, so a reader can keep something derived from a list and know
    // when it has gone stale.
    quint64 Revision() const { return revision_; }

    Node* Head() const { return head_.get(); }
    Node* Cursor() const { return cursor_; }
    Node* Tail() const { return tail_; }
    // The record under the cursor; keeps its last value once the cursor has
    // passed the end. nullptr only before the first record was ever reached.
    Record* Current() const { return current_; }
    quint32 Count() const { return count_; }
    bool Eof() const { return eof_; }

    void Add(std::unique_ptr<Record> record) {
        Q_ASSERT(record);
        auto node = std::make_unique<Node>();
        node->record = std::move(record);
        Node* added = node.get();
        if (tail_)
            tail_->next = std::move(node);
        else
            head_ = std::move(node);
        tail_ = added;
        ++count_;
        Touch();
    }
    void Add(Record record) { Add(std::make_unique<Record>(std::move(record))); }

    void First() {
        cursor_ = head_.get();
        Refresh();
    }

    // Only while !Eof(); past the end it leaves the list at Eof.
    void Next() {
        Q_ASSERT(cursor_);
        if (cursor_)
            cursor_ = cursor_->next.get();
        Refresh();
    }

    void Clear() {
        // One node at a time: letting the unique_ptr chain destroy itself
        // would recurse once per node and overflow the stack on long lists.
        while (head_)
            head_ = std::move(head_->next);
        cursor_ = nullptr;
        tail_ = nullptr;
        current_ = nullptr;
        count_ = 0;
        Touch();
        First();
    }

    // Walks the records in list order without touching the cursor, for readers
    // that must not disturb an iteration in progress (e.g. the cache writer).
    template <typename F> void ForEach(F&& f) const {
        for (const Node* n = head_.get(); n; n = n->next.get())
            f(static_cast<const Record&>(*n->record));
    }

private:
    void Touch() {
        static std::atomic<quint64> revisions{0};
        revision_ = ++revisions;
    }
    void Refresh() {
        if (cursor_) {
            current_ = cursor_->record.get();
            eof_ = false;
        } else {
            eof_ = true;
        }
    }

    std::unique_ptr<Node> head_;
    Node* cursor_ = nullptr;
    Node* tail_ = nullptr;
    Record* current_ = nullptr;
    quint32 count_ = 0;
    bool eof_ = true;
    quint64 revision_ = 0;
};

using ProductTypes = CatalogueList<ProductTypeDetails>;
using ProductNames = CatalogueList<ProductNameDetails>;
using LocalNames = CatalogueList<LocalNameDetails>;
