#include "catalogue/item_lookup.h"

QString ItemHashLookup::KeyOf(const QString& sha1, const QString& crc) {
    // The length keeps every pair of texts apart, whatever they hold.
    return QString::number(sha1.size()) + QLatin1Char(':') + sha1 + crc;
}

bool ItemHashLookup::Contains(const Items& items, const QString& sha1, const QString& crc) {
    if (revision_ != items.Revision()) {
        keys_.clear();
        keys_.reserve(qsizetype(items.Count()));
        items.ForEach(
            [this](const ItemDetails& item) { keys_.insert(KeyOf(item.SHA1, item.ISOCRC)); });
        revision_ = items.Revision();
    }
    return keys_.contains(KeyOf(sha1, crc));
}
