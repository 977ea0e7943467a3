#pragma once

#include <algorithm>

// Layout of LocalCache.db: one zlib stream made at maximum compression (so the
// file begins 78 DA) holding a little-endian payload:
//
//   u32 version part 1..4, f64 catalogue update date,
//   string application update link, string help link,
//   then four sections, each a u32 count N and N records:
//     product types  u32 ID; string ProductType
//     product names  u32 ID; u32 ProductTypeID; string ProductName
//     items          u32 ID; u32 ProductNameID; u32 ProductTypeID; u32 LCID;
//                    f64 LastUpdate; f64 DatePosted; string DetailsName,
//                    ProductName, ProductType, FileName, SHA1, ISOCRC,
//                    FileSize, FileID
//     languages      u32 LCID; string LanguageName
//
// A string is a u32 byte length (twice its UTF-16 code units) followed by the
// code units, little-endian, no terminator. Nothing follows the last section.

#include "catalogue/catalogue_list.h"
#include "catalogue/text_widths.h"
#include "catalogue/version.h"

#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace cache_format {

inline constexpr const char* kFileName = "LocalCache.db";

// A damaged file is diagnosed in blocks of this size.
inline constexpr qsizetype kBlockSize = 4096;

// libdeflate's level 9 writes a smaller file than zlib's level 9, several
// times faster; any inflater reads the stream.
inline constexpr int kCompressionLevel = 9;

// Limits that keep a small or hostile file from taking gigabytes, each far
// above what a real catalogue needs (100,000 items are about 51 MB of payload
// and inflate about fourfold from the file), yet admitting every catalogue
// the download can write:
// - no payload is larger than kMaxPayloadSize;
// - no section counts more records than its limit: kMaxRecords items, and
//   for the sections whose every record becomes a node of the window's tree
//   or a group of its list, far fewer (a catalogue has tens of product types,
//   thousands of product names, and Windows knows fewer than a thousand
//   languages). A small file of millions of empty product types would
//   otherwise take gigabytes to show. The count is checked as it is read,
//   before any record is made;
// - a payload is no larger than its item count allows (PayloadCap): room
//   for every text at its column's width. A file's size says nothing here,
//   since a catalogue of like names compresses a thousandfold.
inline constexpr qint64 kMaxPayloadSize = qint64(4) << 30;
inline constexpr quint32 kMaxRecords = 4'000'000;
inline constexpr quint32 kMaxProductTypes = 10'000;
inline constexpr quint32 kMaxProductNames = 100'000;
inline constexpr quint32 kMaxLanguages = 1'000;

inline constexpr qsizetype kU32Size = 4;
inline constexpr qsizetype kF64Size = 8;
inline constexpr qsizetype kEmptyStringSize = 4;

// Smallest encodings, used to reject a count that the remaining bytes cannot
// hold before looping over it.
inline constexpr qsizetype kMinProductTypeSize = kU32Size + kEmptyStringSize;
inline constexpr qsizetype kMinProductNameSize = 2 * kU32Size + kEmptyStringSize;
inline constexpr qsizetype kMinItemSize = 4 * kU32Size + 2 * kF64Size + 8 * kEmptyStringSize;
inline constexpr qsizetype kMinLanguageSize = kU32Size + kEmptyStringSize;
inline constexpr qsizetype kMinPayloadSize =
    4 * kU32Size + kF64Size + 2 * kEmptyStringSize + 4 * kU32Size;

// Largest encodings, every text at its column's width.
inline constexpr qint64 kMaxLongStringSize = kU32Size + 2 * text_width::kLongChars;
inline constexpr qint64 kMaxShortStringSize = kU32Size + 2 * text_width::kShortChars;
inline constexpr qint64 kMaxItemSize =
    4 * kU32Size + 2 * kF64Size + 4 * kMaxLongStringSize + 4 * kMaxShortStringSize;
inline constexpr qint64 kMaxLanguageSize = kU32Size + kMaxLongStringSize;
// What precedes the items, their count included, at most.
inline constexpr qint64 kMaxItemsStart =
    4 * kU32Size + kF64Size + 2 * kMaxLongStringSize + kU32Size +
    qint64(kMaxProductTypes) * (kU32Size + kMaxLongStringSize) + kU32Size +
    qint64(kMaxProductNames) * (2 * kU32Size + kMaxLongStringSize) + kU32Size;

// The largest payload whose items start at `itemsStart` and number
// `itemCount`: the items and the languages at their widths.
inline qint64 PayloadCap(qint64 itemsStart, quint32 itemCount) {
    const qint64 cap = itemsStart + qint64(itemCount) * kMaxItemSize + kU32Size +
                       qint64(kMaxLanguages) * kMaxLanguageSize;
    return std::min(cap, kMaxPayloadSize);
}

} // namespace cache_format

// What precedes the sections. DatabaseVersion's parts are what the file holds;
// after reading, its text is those parts joined by dots.
struct CatalogueCacheHeader {
    Version DatabaseVersion;
    double DatabaseUpdate = 0;
    QString ApplicationUpdateLink;
    QString HelpLink;
};

// The whole content of a cache file.
struct CatalogueCache {
    CatalogueCacheHeader Header;
    ProductTypes productTypes;
    ProductNames productNames;
    Items items;
    LocalNames localNames;
};

class CacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // With the errno of the system call that failed, for the window to word.
    CacheError(const std::string& what, int errorCode)
        : std::runtime_error(what), errorCode_(errorCode) {}
    // 0 unless the reason is a system error.
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_ = 0;
};

// No cache file at the given path.
class CacheMissing : public CacheError {
public:
    using CacheError::CacheError;
};

// The file exists but does not hold a well-formed cache; the message says
// what is wrong and where.
class CacheDamaged : public CacheError {
public:
    using CacheError::CacheError;
};

// The cache could not be written; the previous file, if any, is unchanged.
class CacheWriteError : public CacheError {
public:
    using CacheError::CacheError;
};
