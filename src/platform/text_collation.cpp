#include "platform/text_collation.h"

#include "platform/sorted_merge.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

const UChar* Utf16(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

using CollatorPtr = std::unique_ptr<UCollator, void (*)(UCollator*)>;

CollatorPtr Clone(const UCollator* collator) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr copy(ucol_clone(collator, &status), ucol_close);
    if (U_FAILURE(status))
        copy.reset();
    return copy;
}

// Sort keys of a run of positions, end to end in one buffer, each ending in
// a 0 byte. The first eight bytes of each key are kept beside it as a
// number, so that most comparisons never leave the array being sorted.
struct KeyedRun {
    struct Entry {
        quint64 head = 0;
        quint32 offset = 0; // of the key's bytes in `bytes`
        qint32 position = 0;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;

    // Takes the key written to `bytes` from `offset` on.
    void Seal(int position, size_t offset) {
        quint64 head = 0;
        bool ended = false; // the key's own 0 byte ends it
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t byte = ended ? 0 : bytes[offset + i];
            ended = ended || byte == 0;
            head = head << 8 | byte;
        }
        entries.push_back(Entry{head, quint32(offset), position});
    }

    void AddCollationKey(const UCollator* collator, int position, const QString& text) {
        // Most keys fit the stack buffer; a longer one is formed again.
        uint8_t key[512];
        int length = ucol_getSortKey(collator, Utf16(text), int(text.size()), key, sizeof key);
        const size_t offset = bytes.size();
        if (length <= 0) {
            bytes.push_back(0);
        } else if (length <= int(sizeof key)) {
            bytes.insert(bytes.end(), key, key + length);
        } else {
            bytes.resize(offset + size_t(length));
            ucol_getSortKey(collator, Utf16(text), int(text.size()), &bytes[offset], length);
        }
        Seal(position, offset);
    }

    const char* Key(const Entry& entry) const {
        return reinterpret_cast<const char*>(bytes.data() + entry.offset);
    }
};

int KeyCompare(const KeyedRun& r1, const KeyedRun::Entry& e1, const KeyedRun& r2,
               const KeyedRun::Entry& e2) {
    if (e1.head != e2.head)
        return e1.head < e2.head ? -1 : 1;
    return std::strcmp(r1.Key(e1), r2.Key(e2));
}

// Primary keys for texts of printable ASCII, which most names are, formed
// from a table instead of by the collator: forming a collation key costs
// a microsecond or two a name. Each character's weight is its rank among
// the collator's own primary weights of the printable characters, and a run
// of digits is its value (digit count, then digits, leading zeros dropped),
// as the collator's numeric order takes it. Whether that matches the
// collator for a whole list is checked after the sort (see CheckedOrder).
} // namespace

class AsciiCollationKeys {
public:
    explicit AsciiCollationKeys(const UCollator* collator) {
        CollatorPtr plain = Clone(collator);
        if (!plain || HasAsciiContractions(plain.get()))
            return;
        UErrorCode status = U_ZERO_ERROR;
        ucol_setStrength(plain.get(), UCOL_PRIMARY);
        ucol_setAttribute(plain.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        std::vector<std::pair<std::string, char>> weights;
        for (char c = kFirst; c <= kLast; ++c) {
            const UChar unit = UChar(c);
            char key[64] = {};
            ucol_getSortKey(plain.get(), &unit, 1, reinterpret_cast<uint8_t*>(key), sizeof key);
            weights.emplace_back(key, c);
        }
        std::sort(weights.begin(), weights.end());
        uint8_t rank = 0;
        for (size_t i = 0; i < weights.size(); ++i) {
            if (i == 0 || weights[i].first != weights[i - 1].first)
                ++rank;
            rank_[uint8_t(weights[i].second)] = weights[i].first.empty() ? kIgnorable : rank;
        }
        // The digits must rank one after the other, with no other character
        // among them, for a number's weight to stand where they stand.
        for (char d = '1'; d <= '9'; ++d)
            if (rank_[uint8_t(d)] != rank_[uint8_t(d - 1)] + 1)
                return;
        usable_ = rank_[uint8_t('0')] != kIgnorable;
    }

    bool Usable() const { return usable_; }

    // Appends the key of `text` and its ending 0 to `out`; false, with `out`
    // as it was, for a text with any other character.
    bool Append(const QString& text, std::vector<uint8_t>& out) const {
        const size_t start = out.size();
        const QChar* unit = text.constData();
        const QChar* const end = unit + text.size();
        while (unit != end) {
            const char16_t c = unit->unicode();
            if (c < kFirst || c > kLast) {
                out.resize(start);
                return false;
            }
            if (c < '0' || c > '9') {
                if (rank_[c] != kIgnorable)
                    out.push_back(rank_[c]);
                ++unit;
                continue;
            }
            const QChar* digits = unit;
            while (unit != end && unit->unicode() >= '0' && unit->unicode() <= '9')
                ++unit;
            // The collator splits longer runs; those few go to it.
            if (unit - digits > kLongestNumber) {
                out.resize(start);
                return false;
            }
            while (digits + 1 < unit && digits->unicode() == '0')
                ++digits;
            out.push_back(rank_['0']);
            out.push_back(uint8_t(unit - digits));
            for (; digits != unit; ++digits)
                out.push_back(uint8_t(digits->unicode() - '0' + 1)); // never 0
        }
        out.push_back(0);
        return true;
    }

private:
    static constexpr char kFirst = ' ';
    static constexpr char kLast = '~';
    static constexpr uint8_t kIgnorable = 0xFF;
    static constexpr int kLongestNumber = 254;

    // A locale that joins ASCII letters ("ch" in Czech) is left to the
    // collator.
    static bool HasAsciiContractions(const UCollator* collator) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USet, void (*)(USet*)> contractions(uset_openEmpty(), uset_close);
        ucol_getContractionsAndExpansions(collator, contractions.get(), nullptr, false, &status);
        if (U_FAILURE(status))
            return true;
        UChar text[16];
        for (int32_t i = 0; i < uset_getItemCount(contractions.get()); ++i) {
            UChar32 first = 0, last = 0;
            const int32_t length =
                uset_getItem(contractions.get(), i, &first, &last, text, 16, &status);
            if (U_FAILURE(status))
                return true;
            if (length > 0 &&
                std::all_of(text, text + std::min(length, 16), [](UChar u) { return u < 0x80; }))
                return true;
        }
        return false;
    }

    uint8_t rank_[128] = {};
    bool usable_ = false;
};

namespace {

// The inputs of one ordering, read by every thread.
struct OrderJob {
    const UCollator* collator;
    const AsciiCollationKeys* ascii; // null: collation keys for every text
    const std::function<QString(int)>& textOf;
    const std::atomic<bool>* cancel;

    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    // The final word on two positions: their texts in full, then the
    // positions themselves.
    int Tie(const UCollator* full, int a, int b) const {
        const QString x = textOf(a);
        const QString y = textOf(b);
        // The same name many times over is common, and the collator takes
        // longest to find two texts equal.
        if (x == y)
            return a - b;
        const int c = int(ucol_strcoll(full, Utf16(x), int(x.size()), Utf16(y), int(y.size())));
        return c != 0 ? c : a - b;
    }
};

// One thread's share: the texts from `from` to `to`, keyed and sorted, those
// keyed from the ASCII table apart from those keyed by the collator.
struct SortedShare {
    KeyedRun ascii, collated;
    bool failed = false;

    void Form(const OrderJob& job, int from, int to) {
        const CollatorPtr full = Clone(job.collator);
        const CollatorPtr primary = Clone(job.collator);
        if (!full || !primary) {
            failed = true;
            return;
        }
        // The primary level alone (letters and digits, not case or accents)
        // is a third of a full key's bytes; keys that tie are told apart by
        // the texts in full, which is rare.
        ucol_setStrength(primary.get(), UCOL_PRIMARY);
        // Room for all as ASCII, most names' kind, with keys as long as a
        // long name: growing by copies would cost more than the keys.
        if (job.ascii) {
            ascii.entries.reserve(size_t(to - from));
            ascii.bytes.reserve(size_t(to - from) * 64);
        }
        for (int i = from; i < to; ++i) {
            if (i % 256 == 0 && job.Cancelled())
                return;
            const QString text = job.textOf(i);
            const size_t offset = ascii.bytes.size();
            if (job.ascii && job.ascii->Append(text, ascii.bytes))
                ascii.Seal(i, offset);
            else
                collated.AddCollationKey(primary.get(), i, text);
        }
        Sort(job, full.get(), ascii);
        Sort(job, full.get(), collated);
    }

    static void Sort(const OrderJob& job, const UCollator* full, KeyedRun& run) {
        // A cancel also ends the sort, which takes a while for a million keys.
        struct Cancelled {};
        size_t compared = 0;
        try {
            std::sort(run.entries.begin(), run.entries.end(),
                      [&](const KeyedRun::Entry& a, const KeyedRun::Entry& b) {
                          if (++compared % 4096 == 0 && job.Cancelled())
                              throw Cancelled{};
                          const int c = KeyCompare(run, a, run, b);
                          return (c != 0 ? c : job.Tie(full, a.position, b.position)) < 0;
                      });
        } catch (const Cancelled&) {
        }
    }
};

// Two sorted runs of the same kind of keys as one list of positions; `tied`
// marks a position whose key equals the one before it.
struct MergedRuns {
    std::vector<int> positions;
    std::vector<bool> tied;

    MergedRuns(const OrderJob& job, const KeyedRun& a, const KeyedRun& b) {
        positions.reserve(a.entries.size() + b.entries.size());
        tied.reserve(positions.capacity());
        const KeyedRun* lastRun = nullptr;
        const KeyedRun::Entry* last = nullptr;
        const auto take = [&](const KeyedRun& run, const KeyedRun::Entry& entry) {
            tied.push_back(last && KeyCompare(*lastRun, *last, run, entry) == 0);
            positions.push_back(entry.position);
            lastRun = &run;
            last = &entry;
        };
        size_t i = 0, j = 0;
        while (i < a.entries.size() && j < b.entries.size()) {
            int c = KeyCompare(a, a.entries[i], b, b.entries[j]);
            if (c == 0)
                c = job.Tie(job.collator, a.entries[i].position, b.entries[j].position);
            if (c > 0)
                take(b, b.entries[j++]);
            else
                take(a, a.entries[i++]);
        }
        for (; i < a.entries.size(); ++i)
            take(a, a.entries[i]);
        for (; j < b.entries.size(); ++j)
            take(b, b.entries[j]);
    }
};

// Runs `work(half, from, to)` over 0..count: half 0 the lower half, half 1
// the upper on a second thread, when there are two threads and two texts.
template <typename Work> void InHalves(int count, int threads, Work work) {
    if (threads < 2 || count < 2) {
        work(0, 0, count);
        return;
    }
    const int middle = count / 2;
    std::thread other([&] { work(1, middle, count); });
    work(0, 0, middle);
    other.join();
}

// Whether each neighbour in `merged` whose key differs from the one before
// it sorts after it by the collator: then the whole list is in the
// collator's order, whatever the table's keys got wrong elsewhere.
bool AgreesWithCollator(const OrderJob& job, const MergedRuns& merged, int threads) {
    std::atomic<bool> agrees{true};
    InHalves(int(merged.positions.size()), threads, [&](int, int from, int to) {
        const CollatorPtr full = Clone(job.collator);
        if (!full) {
            agrees = false;
            return;
        }
        for (int k = std::max(from, 1); k < to && agrees; ++k) {
            if (k % 256 == 0 && job.Cancelled())
                return;
            if (!merged.tied[size_t(k)] && job.Tie(full.get(), merged.positions[size_t(k - 1)],
                                                   merged.positions[size_t(k)]) >= 0)
                agrees = false;
        }
    });
    return agrees;
}

// Two ordered lists of positions as one, comparing the texts: a few
// binary searches when `few` is short, as it mostly is.
std::vector<int> MergeByTexts(const OrderJob& job, const std::vector<int>& many,
                              const std::vector<int>& few) {
    const auto less = [&job](int a, int b) { return job.Tie(job.collator, a, b) < 0; };
    if (few.size() * 32 < many.size())
        return MergeFewInto(many, few, less);
    std::vector<int> order;
    order.reserve(many.size() + few.size());
    std::merge(many.begin(), many.end(), few.begin(), few.end(), std::back_inserter(order), less);
    return order;
}

// Each half's keys formed and sorted on a thread of its own, with copies of
// the collator (one is not to be used by two threads), then the halves
// merged. Empty when cancelled, or when the ASCII keys' order turns out not
// to be the collator's.
std::vector<int> KeyedOrder(const OrderJob& job, int count, int threads) {
    SortedShare shares[2];
    InHalves(count, threads, [&](int half, int from, int to) { shares[half].Form(job, from, to); });
    if (job.Cancelled() || shares[0].failed || shares[1].failed)
        return {};
    const MergedRuns collated(job, shares[0].collated, shares[1].collated);
    if (!job.ascii)
        return collated.positions;
    const MergedRuns ascii(job, shares[0].ascii, shares[1].ascii);
    if (!AgreesWithCollator(job, ascii, threads) || job.Cancelled())
        return {};
    return ascii.positions.size() >= collated.positions.size()
               ? MergeByTexts(job, ascii.positions, collated.positions)
               : MergeByTexts(job, collated.positions, ascii.positions);
}

} // namespace

void TextCollation::Closer::operator()(UCollator* collator) const {
    ucol_close(collator);
}

TextCollation::TextCollation() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open(uloc_getDefault(), &status));
    if (U_FAILURE(status)) {
        collator_.reset();
        status = U_ZERO_ERROR;
        collator_.reset(ucol_open("", &status)); // the root collation
    }
    if (!collator_)
        return;
    ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ascii_ = std::make_unique<AsciiCollationKeys>(collator_.get());
}

TextCollation::~TextCollation() = default;

int TextCollation::Compare(const QString& a, const QString& b) const {
    if (!collator_)
        return a.compare(b);
    return int(ucol_strcoll(collator_.get(), Utf16(a), int(a.size()), Utf16(b), int(b.size())));
}

std::vector<int> TextCollation::Order(int count, const std::function<QString(int)>& textOf,
                                      int threads, const std::atomic<bool>* cancel) const {
    if (!collator_) {
        std::vector<QString> texts(size_t(std::max(count, 0)));
        std::vector<int> order(texts.size());
        for (int i = 0; i < count; ++i) {
            texts[size_t(i)] = textOf(i);
            order[size_t(i)] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return texts[size_t(a)] < texts[size_t(b)]; });
        return order;
    }
    // The ASCII table's keys first; should their order not be the
    // collator's, every text is keyed by the collator.
    OrderJob job{collator_.get(), ascii_->Usable() ? ascii_.get() : nullptr, textOf, cancel};
    std::vector<int> order = KeyedOrder(job, count, threads);
    if (order.empty() && count > 0 && job.ascii && !job.Cancelled()) {
        job.ascii = nullptr;
        order = KeyedOrder(job, count, threads);
    }
    return order;
}

std::vector<int> TextCollation::CodeUnitOrder(int count,
                                              const std::function<QString(int)>& textOf) {
    // The texts end to end in a buffer for each half, their first eight code
    // units beside each position as two numbers, so that most comparisons
    // stay in the array being sorted. The halves are formed and sorted on
    // two threads, then merged.
    struct Entry {
        quint64 head = 0, next = 0;
        quint32 offset = 0, length = 0;
        int position = 0;
        int half = 0;
    };
    std::vector<char16_t> units[2];
    std::vector<Entry> entries(size_t(std::max(count, 0)));
    const auto less = [&units](const Entry& a, const Entry& b) {
        if (a.head != b.head || a.next != b.next)
            return a.head != b.head ? a.head < b.head : a.next < b.next;
        const char16_t* x = units[a.half].data() + a.offset;
        const char16_t* y = units[b.half].data() + b.offset;
        const auto [ax, by] = std::mismatch(x, x + a.length, y, y + b.length);
        if (ax != x + a.length && by != y + b.length)
            return *ax < *by;
        if (a.length != b.length)
            return a.length < b.length;
        return a.position < b.position;
    };
    int middle = count;
    InHalves(count, 2, [&](int half, int from, int to) {
        if (half == 1)
            middle = from;
        std::vector<char16_t>& mine = units[half];
        for (int i = from; i < to; ++i) {
            const QString text = textOf(i);
            quint64 words[2] = {0, 0};
            for (int u = 0; u < 8; ++u)
                words[u / 4] = words[u / 4] << 16 | (u < text.size() ? text[u].unicode() : 0);
            entries[size_t(i)] =
                Entry{words[0], words[1], quint32(mine.size()), quint32(text.size()), i, half};
            mine.insert(mine.end(), text.utf16(), text.utf16() + text.size());
        }
        std::sort(entries.begin() + from, entries.begin() + to, less);
    });
    std::inplace_merge(entries.begin(), entries.begin() + middle, entries.end(), less);
    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.position);
    return order;
}
