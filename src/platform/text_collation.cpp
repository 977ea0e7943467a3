#include "platform/text_collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

const UChar* Utf16(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// The sort keys of a run of positions, end to end in one buffer. The first
// eight bytes of each key are kept beside it as a number, so that most
// comparisons never leave the array being sorted.
struct KeyedRun {
    struct Entry {
        quint64 head = 0;
        quint32 offset = 0; // of the key's bytes in `bytes`
        qint32 position = 0;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;

    void Add(const UCollator* collator, int position, const QString& text) {
        // Most keys fit the stack buffer; a longer one is formed again.
        uint8_t key[512];
        int length = ucol_getSortKey(collator, Utf16(text), int(text.size()), key, sizeof key);
        const size_t offset = bytes.size();
        if (length <= 0) {
            bytes.push_back(0); // keys end in a 0 byte
        } else if (length <= int(sizeof key)) {
            bytes.insert(bytes.end(), key, key + length);
        } else {
            bytes.resize(offset + size_t(length));
            ucol_getSortKey(collator, Utf16(text), int(text.size()), &bytes[offset], length);
        }
        quint64 head = 0;
        bool ended = false; // the key's own 0 byte ends it
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t byte = ended ? 0 : bytes[offset + i];
            ended = ended || byte == 0;
            head = head << 8 | byte;
        }
        entries.push_back(Entry{head, quint32(offset), position});
    }
};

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
    if (collator_)
        ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

TextCollation::~TextCollation() = default;

int TextCollation::Compare(const QString& a, const QString& b) const {
    if (!collator_)
        return a.compare(b);
    return int(ucol_strcoll(collator_.get(), Utf16(a), int(a.size()), Utf16(b), int(b.size())));
}

std::vector<int> TextCollation::Order(int count, const std::function<QString(int)>& textOf,
                                      int threads, const std::atomic<bool>* cancel) const {
    std::vector<int> order(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    const auto byTexts = [&] {
        std::vector<QString> texts(order.size());
        for (int i = 0; i < count; ++i)
            texts[size_t(i)] = textOf(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return Compare(texts[size_t(a)], texts[size_t(b)]) < 0;
        });
        return order;
    };
    if (!collator_)
        return byTexts();

    // The keys hold the primary level alone (letters and digits, not case or
    // accents), a third of a full key's bytes; keys that tie are told apart
    // by comparing the texts in full, which is rare.
    const auto tie = [&textOf](const UCollator* full, int a, int b) {
        const QString x = textOf(a);
        const QString y = textOf(b);
        const int c = int(ucol_strcoll(full, Utf16(x), int(x.size()), Utf16(y), int(y.size())));
        return c != 0 ? c : a - b;
    };
    const auto keyCompare = [](const KeyedRun& r1, const KeyedRun::Entry& e1, const KeyedRun& r2,
                               const KeyedRun::Entry& e2) {
        if (e1.head != e2.head)
            return e1.head < e2.head ? -1 : 1;
        return std::strcmp(reinterpret_cast<const char*>(r1.bytes.data() + e1.offset),
                           reinterpret_cast<const char*>(r2.bytes.data() + e2.offset));
    };

    // Each half's keys formed and sorted on a thread of its own, with copies
    // of the collator (one is not to be used by two threads), then the two
    // sorted halves merged.
    const int middle = threads > 1 ? count / 2 : count;
    KeyedRun runs[2];
    std::atomic<bool> failed{false};
    auto sortRun = [&](KeyedRun& run, int from, int to) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, Closer> full(ucol_clone(collator_.get(), &status));
        std::unique_ptr<UCollator, Closer> primary(ucol_clone(collator_.get(), &status));
        if (U_FAILURE(status) || !full || !primary) {
            failed = true;
            return;
        }
        ucol_setStrength(primary.get(), UCOL_PRIMARY);
        run.entries.reserve(size_t(to - from));
        run.bytes.reserve(size_t(to - from) * 40);
        for (int i = from; i < to; ++i) {
            if (cancel && i % 256 == 0 && cancel->load(std::memory_order_relaxed))
                return;
            run.Add(primary.get(), i, textOf(i));
        }
        // A cancel also ends the sort, which takes a while for a million keys.
        struct Cancelled {};
        size_t compared = 0;
        try {
            std::sort(run.entries.begin(), run.entries.end(),
                      [&](const KeyedRun::Entry& a, const KeyedRun::Entry& b) {
                          if (cancel && ++compared % 4096 == 0 && cancel->load())
                              throw Cancelled{};
                          const int c = keyCompare(run, a, run, b);
                          return (c != 0 ? c : tie(full.get(), a.position, b.position)) < 0;
                      });
        } catch (const Cancelled&) {
        }
    };
    if (middle < count) {
        std::thread other([&] { sortRun(runs[1], middle, count); });
        sortRun(runs[0], 0, middle);
        other.join();
    } else {
        sortRun(runs[0], 0, count);
    }
    if (cancel && cancel->load())
        return {};
    if (failed)
        return byTexts();

    size_t i = 0, j = 0, out = 0;
    const auto& a = runs[0].entries;
    const auto& b = runs[1].entries;
    while (i < a.size() && j < b.size()) {
        int c = keyCompare(runs[0], a[i], runs[1], b[j]);
        if (c == 0)
            c = tie(collator_.get(), a[i].position, b[j].position);
        order[out++] = c > 0 ? b[j++].position : a[i++].position;
    }
    while (i < a.size())
        order[out++] = a[i++].position;
    while (j < b.size())
        order[out++] = b[j++].position;
    return order;
}

std::vector<int> TextCollation::CodeUnitOrder(int count,
                                              const std::function<QString(int)>& textOf) {
    // The texts end to end in one buffer, their first eight code units beside
    // each position as two numbers, so that most comparisons stay in the
    // array being sorted.
    struct Entry {
        quint64 head = 0, next = 0;
        quint32 offset = 0, length = 0;
        int position = 0;
    };
    std::vector<char16_t> units;
    std::vector<Entry> entries(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const QString text = textOf(i);
        quint64 words[2] = {0, 0};
        for (int u = 0; u < 8; ++u)
            words[u / 4] = words[u / 4] << 16 | (u < text.size() ? text[u].unicode() : 0);
        entries[size_t(i)] =
            Entry{words[0], words[1], quint32(units.size()), quint32(text.size()), i};
        units.insert(units.end(), text.utf16(), text.utf16() + text.size());
    }
    std::sort(entries.begin(), entries.end(), [&units](const Entry& a, const Entry& b) {
        if (a.head != b.head || a.next != b.next)
            return a.head != b.head ? a.head < b.head : a.next < b.next;
        const char16_t* x = units.data() + a.offset;
        const char16_t* y = units.data() + b.offset;
        const auto [ax, by] = std::mismatch(x, x + a.length, y, y + b.length);
        if (ax != x + a.length && by != y + b.length)
            return *ax < *by;
        if (a.length != b.length)
            return a.length < b.length;
        return a.position < b.position;
    });
    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.position);
    return order;
}
