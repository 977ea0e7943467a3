/*
 * Finds an item's place by its two hash texts through a hash table with linear probing. The table
 * is rebuilt from the list whenever the stored revision differs from the list's. It holds places
 * rather than texts, so a probe compares each candidate with the item itself.
 */
#include "catalogue/item_lookup.h"

#include <QHashFunctions>
#include <bit>

size_t ItemHashLookup::HashOf(QStringView sha1, QStringView crc) {
    return qHashMulti(0, sha1, crc);
}

std::optional<quint32> ItemHashLookup::Find(const Items& items, QStringView sha1, QStringView crc) {
    if (revision_ != items.Revision()) {
        // Three items give bit_ceil(8) = 8 slots; the free ones end every probe, even for an empty
        // list.
        const size_t size = std::bit_ceil(size_t(items.Count()) * 2 + 2);
        std::vector<quint32>(size, 0).swap(slots_);
        for (quint32 i = 0; i < items.Count(); ++i) {
            const ItemRecord r = items.At(i);
            size_t at = HashOf(r.SHA1(), r.ISOCRC()) & (size - 1);
            while (slots_[at] != 0)
                at = (at + 1) & (size - 1);
            // Places go in in list order, so a probe meets equal texts in
            // that order too.
            slots_[at] = i + 1;
        }
        revision_ = items.Revision();
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = HashOf(sha1, crc) & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const ItemRecord r = items.At(slots_[at] - 1);
        if (r.SHA1() == sha1 && r.ISOCRC() == crc)
            return slots_[at] - 1;
    }
    return std::nullopt;
}
