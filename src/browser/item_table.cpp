#include "browser/item_table.h"

#include "browser/background_priority.h"
#include "browser/item_filter.h"
#include "browser/item_texts.h"
#include "platform/size_text.h"
#include "platform/text_collation.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <system_error>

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
    const size_t n = items.Count();
    entries_.resize(n);
    // Fills the entries [from, to), keeping the upper-cased copies it makes in
    // `copies` and numbering them from 0.
    const auto fill = [&](size_t from, size_t to, SearchCopies& copies) {
        for (size_t i = from; i < to; ++i) {
            using namespace item_layout;
            const ItemRecord item = items.At(quint32(i));
            const auto texts = item.Texts();
            ItemEntry& e = entries_[i];
            e.size = SizeOf(texts[FileSize]);
            e.detailsCopy = copies.Add(texts[DetailsName]);
            e.fileCopy = copies.Add(texts[FileName]);
            e.lcid = item.LCID();
            e.nameLength = Length(texts[DetailsName]);
            e.fileLength = Length(texts[FileName]);
            e.sha1Length = Length(texts[SHA1]);
            e.crcLength = Length(texts[ISOCRC]);
            e.hasLink = ItemHasLink(item);
        }
    };
    if (n < kSplitFrom) {
        fill(0, n, copies_);
        return;
    }
    // Two halves at once, as the filter does; the second half's copies follow
    // the first's.
    SearchCopies secondCopies;
    auto second = std::async(std::launch::async, fill, n / 2, n, std::ref(secondCopies));
    fill(0, n / 2, copies_);
    second.get();
    const auto offset = qint32(copies_.starts.size() - 1);
    for (size_t i = n / 2; i < n; ++i) {
        ItemEntry& e = entries_[i];
        if (e.detailsCopy >= 0)
            e.detailsCopy += offset;
        if (e.fileCopy >= 0)
            e.fileCopy += offset;
    }
    copies_.Append(secondCopies);
}

void ItemTable::StopPreparing() {
    for (Preparing& preparing : preparing_) {
        preparing.cancel->store(true);
        preparing.done.wait(); // it reads the items
    }
    preparing_.clear();
}

void ItemTable::Clear() {
    StopPreparing();
    pendingRanks_.clear();
    items_ = nullptr;
    std::vector<ItemEntry>().swap(entries_);
    copies_ = SearchCopies();
    textRanks_.clear();
}

namespace {

// Names go by the locale's collation; digests and dates, which are no words,
// by their code units, which needs no collation keys.
std::vector<int> TextOrder(const ItemTable& table, int column, int threads,
                           const std::atomic<bool>* cancel = nullptr) {
    const auto textOf = [&table, column](int index) {
        return ItemRowText(table.Item(index), column);
    };
    if (column != ColName && column != ColFileName)
        return TextCollation::CodeUnitOrder(table.Count(), textOf);
    return TextCollation().Order(table.Count(), textOf, threads, cancel);
}

} // namespace

void ItemTable::PrepareTextRanks(const std::vector<int>& columns) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto promises = std::make_shared<std::vector<std::promise<std::vector<int>>>>(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        pendingRanks_.push_back(PendingRanks{columns[i], (*promises)[i].get_future()});
    // One thread, one column after the other, at the lowest priority: loads,
    // filters and the window go first.
    auto prepare = [this, columns, cancel, promises] {
        LowerToBackgroundPriority();
        for (size_t i = 0; i < columns.size(); ++i)
            (*promises)[i].set_value(TextOrder(*this, columns[i], 1, cancel.get()));
    };
    try {
        preparing_.push_back(Preparing{cancel, std::async(std::launch::async, std::move(prepare))});
    } catch (const std::system_error&) {
        // No thread to be had: the ranks are worked out when asked for (the
        // futures above report their promises broken).
    }
}

bool ItemTable::TextRanksPrepared(int column) const {
    const auto pending =
        std::find_if(pendingRanks_.begin(), pendingRanks_.end(),
                     [column](const PendingRanks& p) { return p.column == column; });
    return pending != pendingRanks_.end() &&
           pending->order.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const std::vector<qint32>& ItemTable::TextRanks(int column) const {
    if (column >= int(textRanks_.size()))
        textRanks_.resize(size_t(column) + 1);
    std::vector<qint32>& ranks = textRanks_[size_t(column)];
    if (ranks.size() == entries_.size())
        return ranks;
    std::vector<int> order;
    const auto pending =
        std::find_if(pendingRanks_.begin(), pendingRanks_.end(),
                     [column](const PendingRanks& p) { return p.column == column; });
    if (pending != pendingRanks_.end()) {
        // Not done yet: the user is waiting now, so the preparation stops and
        // the order is worked out here on both cores at full priority.
        if (pending->order.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            for (const Preparing& preparing : preparing_)
                preparing.cancel->store(true);
        } else {
            try {
                order = pending->order.get();
            } catch (const std::exception&) {
                // The preparation failed (out of memory): work it out here.
            }
        }
        pendingRanks_.erase(pending);
    }
    if (order.size() != entries_.size())
        order = TextOrder(*this, column, 2);
    ranks.assign(order.size(), 0);
    for (size_t place = 0; place < order.size(); ++place)
        ranks[size_t(order[place])] = qint32(place);
    return ranks;
}

qint32 ItemTable::SearchCopies::Add(QStringView name) {
    const QString copy = SearchCopy(name);
    if (copy.isNull())
        return -1;
    text.insert(text.end(), copy.utf16(), copy.utf16() + copy.size());
    starts.push_back(quint32(text.size()));
    return qint32(starts.size()) - 2;
}

QStringView ItemTable::SearchCopies::At(qint32 index) const {
    if (index < 0)
        return QStringView();
    const quint32 from = starts[size_t(index)];
    return QStringView(text.data() + from, qsizetype(starts[size_t(index) + 1] - from));
}

void ItemTable::SearchCopies::Append(const SearchCopies& more) {
    const auto shift = quint32(text.size());
    text.insert(text.end(), more.text.begin(), more.text.end());
    for (size_t i = 1; i < more.starts.size(); ++i)
        starts.push_back(more.starts[i] + shift);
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
            if (!keyword.IsEmpty() &&
                !keyword.Matches(item, copies_.At(e.detailsCopy), copies_.At(e.fileCopy)))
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
