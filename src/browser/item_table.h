#pragma once

#include "catalogue/items.h"

#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

// The filter settings of the item list.
struct ItemFilter {
    bool canBeDownloaded = true;
    bool cannotBeDownloaded = true;
    quint32 typeId = 0;
    quint32 nameId = 0;
    QString keyword;
};

// One entry per item of the loaded catalogue, in list order, holding what the
// filter and the item list need prepared once per load, so that a keystroke
// costs one pass of substring searches and no allocation per item.
struct ItemEntry {
    qint64 size = 0;         // DecimalToInt64(FileSize): what the size column shows
    qint32 detailsCopy = -1; // SearchCopy of DetailsName in the table, -1 for none
    qint32 fileCopy = -1;    // SearchCopy of FileName
    quint32 lcid = 0;
    quint16 nameLength = 0; // lengths of the shown texts, for sizing the columns
    quint16 fileLength = 0;
    quint16 sha1Length = 0;
    quint16 crcLength = 0;
    bool hasLink = false;
};

class ItemTable {
public:
    ItemTable() = default;
    ItemTable(const ItemTable&) = delete;
    ItemTable& operator=(const ItemTable&) = delete;
    ~ItemTable() { Clear(); }

    // Prepares an entry for each item of `items`, which must outlive the
    // table or be followed by another Build or Clear.
    void Build(const Items& items);
    void Clear();

    int Count() const { return int(entries_.size()); }
    const ItemEntry& At(int index) const { return entries_[size_t(index)]; }
    ItemRecord Item(int index) const { return items_->At(quint32(index)); }

    // Indexes of the entries that pass, in list order. Safe on any thread
    // while the table and its items stay as they are; with `cancel`, gives up
    // soon after it is set and returns nothing.
    std::optional<std::vector<int>> Filter(const ItemFilter& filter,
                                           const std::atomic<bool>* cancel = nullptr) const;

    // Each item's place among all the items when they are sorted by the text
    // a list column shows (ItemRowText): names in the locale's collation,
    // digests and dates by their characters. Worked out at the first ask
    // after a Build and kept until the next; on the window's thread only.
    const std::vector<qint32>& TextRanks(int column) const;
    // Starts working out these columns' text ranks on one other thread, one
    // after the other, so that a first sort of a large list by them need not
    // wait. TextRanks takes a finished result; asked before that, it stops the
    // preparation and works the ranks out itself. Build and Clear drop them.
    void PrepareTextRanks(const std::vector<int>& columns);
    // Whether the preparation has finished this column's ranks, so that
    // TextRanks takes them as they are.
    bool TextRanksPrepared(int column) const;
    // Stops the preparation, which holds the texts' sort keys meanwhile (a
    // new catalogue is on its way); ranks asked for later are worked out
    // then.
    void StopPreparing();

private:
    // Upper-cased copies of the names that are not ASCII, end to end in one
    // buffer rather than one allocation each.
    struct SearchCopies {
        std::vector<char16_t> text;
        std::vector<quint32> starts{0}; // copy i is text[starts[i], starts[i + 1])
        qint32 Add(QStringView name);   // -1: the name is searched as it stands
        QStringView At(qint32 index) const;
        void Append(const SearchCopies& more); // renumbers them after these
    };

    const Items* items_ = nullptr;
    std::vector<ItemEntry> entries_;
    SearchCopies copies_;
    mutable std::vector<std::vector<qint32>> textRanks_; // by column, empty until asked
    struct PendingRanks {
        int column = 0;
        std::future<std::vector<int>> order;
    };
    mutable std::vector<PendingRanks> pendingRanks_;
    struct Preparing {
        std::shared_ptr<std::atomic<bool>> cancel;
        std::future<void> done;
    };
    std::vector<Preparing> preparing_;
};
