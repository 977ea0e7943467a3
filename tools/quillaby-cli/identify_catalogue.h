#pragma once

// The catalogue the identify command tells files by: the cache loaded as the
// window loads it, and looked up as its files page decides found or not found.

#include "catalogue/catalogue_list.h"
#include "catalogue/info.h"
#include "catalogue/item_lookup.h"

#include <QHash>
#include <QString>
#include <optional>

// What identify tells of the item a file is.
struct IdentifiedItem {
    QString name; // the item's name as the item list shows it
    QString type;
    QString language;
    quint32 lcid = 0;
};

class IdentifyCatalogue {
public:
    // Reads the cache at info.LocalCachePath. A cache the window would not
    // show (missing, of another format, damaged, unreadable) fails with the
    // reason.
    bool Load(Info& info, QString* error);

    // The first item with the file's SHA1 and ISOCRC texts; the ed2k hash and
    // the size take no part, as in the window.
    std::optional<IdentifiedItem> Find(QStringView sha1, QStringView crc);

private:
    QString LanguageOf(quint32 lcid) const;

    ProductTypes productTypes_;
    ProductNames productNames_;
    Items items_;
    LocalNames localNames_;
    ItemHashLookup lookup_;
    QHash<quint32, QString> languages_;
    QString multilingual_;
};
