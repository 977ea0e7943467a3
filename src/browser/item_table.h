#pragma once

#include "catalogue/catalogue_list.h"

#include <QString>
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
    const ItemDetails* item = nullptr;
    qint64 size = 0;         // DecimalToInt64(FileSize): what the size column shows
    qint32 detailsCopy = -1; // SearchCopy of DetailsName in the table, -1 for none
    qint32 fileCopy = -1;    // SearchCopy of FileName
    quint16 nameLength = 0;  // lengths of the shown texts, for sizing the columns
    quint16 fileLength = 0;
    quint16 sha1Length = 0;
    quint16 crcLength = 0;
    bool hasLink = false;
};

class ItemTable {
public:
    // Points at the records of `items`, which must outlive the table or be
    // followed by another Build or Clear.
    void Build(const Items& items);
    void Clear();
    // Builds the table one record at a time, e.g. while the records are read.
    void Reserve(qsizetype count) { entries_.reserve(size_t(count)); }
    void Append(const ItemDetails& item);

    int Count() const { return int(entries_.size()); }
    const ItemEntry& At(int index) const { return entries_[size_t(index)]; }

    // Indexes of the entries that pass, in list order.
    std::vector<int> Filter(const ItemFilter& filter) const;

private:
    const QString& Copy(qint32 index) const;

    std::vector<ItemEntry> entries_;
    std::vector<QString> copies_; // upper-cased non-ASCII names
};
