#pragma once

#include "catalogue/items.h"

#include <QStringView>
#include <optional>
#include <vector>

// Whether some item of a list has exactly these SHA1 and ISOCRC texts, in
// constant time: a hashing run over thousands of small files asks once per
// file, and walking a catalogue of 100,000 items each time cost more than
// the hashing. The table holds item places only (open addressing, at most
// half full), so a million items cost 8 MB; it is built again when the list
// has changed since the last question.
class ItemHashLookup {
public:
    bool Contains(const Items& items, QStringView sha1, QStringView crc) {
        return Find(items, sha1, crc).has_value();
    }
    // The place of the first such item in list order, for a caller that tells
    // which item a file is.
    std::optional<quint32> Find(const Items& items, QStringView sha1, QStringView crc);

private:
    static size_t HashOf(QStringView sha1, QStringView crc);

    std::vector<quint32> slots_; // item place + 1; 0 is empty
    quint64 revision_ = ~quint64(0);
};
