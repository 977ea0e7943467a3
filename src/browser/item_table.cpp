#include "browser/item_table.h"

#include "browser/item_filter.h"
#include "platform/size_text.h"

#include <algorithm>
#include <future>

namespace {

// DecimalToInt64 for the usual case of at most 18 digits, which cannot
// overflow; anything else goes the general way.
qint64 SizeOf(QStringView text) {
    if (text.size() > 18)
        return DecimalToInt64(text.toString());
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return DecimalToInt64(text.toString());
        value = value * 10 + (u - u'0');
    }
    return value;
}

quint16 Length(QStringView text) {
    return quint16(std::min<qsizetype>(text.size(), 0xFFFF));
}

// A filter over fewer entries than this runs on one thread.
constexpr size_t kSplitFrom = 65536;
// How often a running filter looks whether it is still wanted.
constexpr size_t kCancelCheckEvery = 4096;

} // namespace

void ItemTable::Build(const Items& items) {
    Clear();
    items_ = &items;
    entries_.reserve(items.Count());
    auto keep = [this](QStringView name) {
        QString copy = SearchCopy(name);
        if (copy.isNull())
            return -1;
        copies_.push_back(std::move(copy));
        return int(copies_.size()) - 1;
    };
    items.ForEach([&](const ItemRecord& item) {
        ItemEntry e;
        const QStringView details = item.DetailsName();
        const QStringView file = item.FileName();
        e.size = SizeOf(item.FileSize());
        e.detailsCopy = keep(details);
        e.fileCopy = keep(file);
        e.lcid = item.LCID();
        e.nameLength = Length(details);
        e.fileLength = Length(file);
        e.sha1Length = Length(item.SHA1());
        e.crcLength = Length(item.ISOCRC());
        e.hasLink = ItemHasLink(item);
        entries_.push_back(e);
    });
}

void ItemTable::Clear() {
    items_ = nullptr;
    std::vector<ItemEntry>().swap(entries_);
    std::vector<QString>().swap(copies_);
}

const QString& ItemTable::Copy(qint32 index) const {
    static const QString none;
    return index < 0 ? none : copies_[size_t(index)];
}

std::optional<std::vector<int>> ItemTable::Filter(const ItemFilter& filter,
                                                  const std::atomic<bool>* cancel) const {
    const KeywordTest keyword(filter.keyword);
    const auto pass = [&](size_t from, size_t to) -> std::optional<std::vector<int>> {
        std::vector<int> passed;
        for (size_t i = from; i < to; ++i) {
            if (cancel && (i - from) % kCancelCheckEvery == 0 &&
                cancel->load(std::memory_order_relaxed))
                return std::nullopt;
            const ItemEntry& e = entries_[i];
            if (!PassesDownloadState(e.hasLink, filter.canBeDownloaded, filter.cannotBeDownloaded))
                continue;
            const ItemRecord item = items_->At(quint32(i));
            if (!PassesCategory(item, filter.typeId, filter.nameId))
                continue;
            if (!keyword.IsEmpty() && !keyword.Matches(item, Copy(e.detailsCopy), Copy(e.fileCopy)))
                continue;
            passed.push_back(int(i));
        }
        return passed;
    };
    const size_t n = entries_.size();
    if (n < kSplitFrom)
        return pass(0, n);
    // Two halves at once: a keystroke on a million items waits for half.
    auto second = std::async(std::launch::async, pass, n / 2, n);
    std::optional<std::vector<int>> passed = pass(0, n / 2);
    std::optional<std::vector<int>> rest = second.get();
    if (!passed || !rest)
        return std::nullopt;
    passed->insert(passed->end(), rest->begin(), rest->end());
    return passed;
}
