#pragma once

#include "catalogue/item_record.h"

#include <QString>
#include <QStringView>

// The three tests an item must pass to be listed: download state, category
// and keyword. Plain functions over the records, so they are checked without
// widgets.

// Whether the item has an ed2k link: it needs a file name, a size and a hash.
bool ItemHasLink(const ItemRecord& item);

// The item's ed2k link, or empty when it has none.
QString ItemLink(const ItemRecord& item);

// The two check items "Can be downloaded" and "Can not be downloaded".
bool PassesDownloadState(bool hasLink, bool canBeDownloaded, bool cannotBeDownloaded);

// A chosen product name wins over the type: items of that name pass even when
// their type differs. 0 means "all" for either.
bool PassesCategory(const ItemRecord& item, quint32 typeId, quint32 nameId);

bool IsAscii(QStringView text);

// What the keyword test searches for a name, prepared once per catalogue
// load: an ASCII name is searched as it stands, comparing letters without
// case, so it needs no copy and this returns a null text; any other name is
// searched in its upper-cased copy, which this returns. Both find what a
// search of the upper-cased name finds.
QString SearchCopy(QStringView name);

// The keyword box's text, analysed once per refill. Besides the substring
// search in the names, a keyword of the right shape finds items by size,
// SHA-1, ISO CRC or by a whole pasted ed2k link.
class KeywordTest {
public:
    explicit KeywordTest(const QString& keyword);

    bool IsEmpty() const { return keyword_.isEmpty(); }

    // `detailsCopy` and `fileCopy` are the SearchCopy of the item's names
    // (null views for none).
    bool Matches(const ItemRecord& item, QStringView detailsCopy, QStringView fileCopy) const;
    bool Matches(const ItemRecord& item) const;

private:
    bool NameContains(QStringView name, QStringView copy) const;

    QString keyword_;
    QString upper_;
    // The upper-cased keyword holds only characters that an upper-cased ASCII
    // name can hold, so it can occur in one.
    bool asciiSearchable_ = false;
    bool allDigits_ = false;
    bool shaShape_ = false;
    bool crcShape_ = false;
    bool linkShape_ = false;
    QString linkSize_;
    QString linkHash_; // upper-cased
};
