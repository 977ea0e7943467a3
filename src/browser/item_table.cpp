#include "browser/item_table.h"

#include "browser/item_filter.h"
#include "platform/size_text.h"

#include <algorithm>

namespace {

// DecimalToInt64 for the usual case of at most 18 digits, which cannot
// overflow; anything else goes the general way.
qint64 SizeOf(const QString& text) {
    if (text.size() > 18)
        return DecimalToInt64(text);
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return DecimalToInt64(text);
        value = value * 10 + (u - u'0');
    }
    return value;
}

quint16 Length(const QString& text) {
    return quint16(std::min<qsizetype>(text.size(), 0xFFFF));
}

} // namespace

void ItemTable::Build(const Items& items) {
    Clear();
    Reserve(items.Count());
    items.ForEach([this](const ItemDetails& item) { Append(item); });
}

void ItemTable::Append(const ItemDetails& item) {
    auto keep = [this](const QString& name) {
        QString copy = SearchCopy(name);
        if (copy.isNull())
            return -1;
        copies_.push_back(std::move(copy));
        return int(copies_.size()) - 1;
    };
    ItemEntry e;
    e.item = &item;
    e.size = SizeOf(item.FileSize);
    e.detailsCopy = keep(item.DetailsName);
    e.fileCopy = keep(item.FileName);
    e.nameLength = Length(item.DetailsName);
    e.fileLength = Length(item.FileName);
    e.sha1Length = Length(item.SHA1);
    e.crcLength = Length(item.ISOCRC);
    e.hasLink = ItemHasLink(item);
    entries_.push_back(e);
}

void ItemTable::Clear() {
    std::vector<ItemEntry>().swap(entries_);
    std::vector<QString>().swap(copies_);
}

const QString& ItemTable::Copy(qint32 index) const {
    static const QString none;
    return index < 0 ? none : copies_[size_t(index)];
}

std::vector<int> ItemTable::Filter(const ItemFilter& filter) const {
    const KeywordTest keyword(filter.keyword);
    std::vector<int> passed;
    passed.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ItemEntry& e = entries_[i];
        if (!PassesDownloadState(e.hasLink, filter.canBeDownloaded, filter.cannotBeDownloaded))
            continue;
        if (!PassesCategory(*e.item, filter.typeId, filter.nameId))
            continue;
        if (!keyword.IsEmpty() && !keyword.Matches(*e.item, Copy(e.detailsCopy), Copy(e.fileCopy)))
            continue;
        passed.push_back(int(i));
    }
    return passed;
}
