#pragma once

#include "catalogue/records.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <array>
#include <bit>

// An item as the catalogue holds it: its bytes in the cache payload's layout
//
//   u32 ID; u32 ProductNameID; u32 ProductTypeID; u32 LCID;
//   f64 LastUpdate; f64 DatePosted;
//   string DetailsName, ProductName, ProductType, FileName, SHA1, ISOCRC,
//          FileSize, FileID
//
// each string a u32 byte length and that many bytes of UTF-16LE code units.
// A million items loaded from the cache are a million places in the inflated
// payload and nothing else; the texts are read where they lie.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "item texts are read in place from little-endian catalogue data");

namespace item_layout {

// The texts, in the order they follow the fixed fields.
enum Text : int {
    DetailsName,
    ProductName,
    ProductType,
    FileName,
    SHA1,
    ISOCRC,
    FileSize,
    FileID,
    TextCount
};

inline constexpr qsizetype kFixedSize = 4 * 4 + 2 * 8;
inline constexpr qsizetype kLengthSize = 4;

// Bytes EncodeItem writes for `item`. Throws std::length_error when a text
// is too long for the layout's u32 lengths.
qsizetype EncodedSize(const ItemDetails& item);

// Writes `item` at `out`, which has room for EncodedSize(item) bytes.
void EncodeItem(const ItemDetails& item, char* out);

} // namespace item_layout

class ItemRecord {
public:
    ItemRecord() = default;
    // `bytes` is a whole record, checked when it was read or made, at an even
    // address: the texts are viewed as UTF-16 where they are.
    explicit ItemRecord(const char* bytes) : p_(bytes) {}

    quint32 ID() const { return U32(0); }
    quint32 ProductNameID() const { return U32(4); }
    quint32 ProductTypeID() const { return U32(8); }
    quint32 LCID() const { return U32(12); } // 0: multilingual item or language pack
    double LastUpdate() const { return F64(16); }
    double DatePosted() const { return F64(24); }

    QStringView DetailsName() const { return Text(item_layout::DetailsName); }
    QStringView ProductName() const { return Text(item_layout::ProductName); }
    QStringView ProductType() const { return Text(item_layout::ProductType); }
    QStringView FileName() const { return Text(item_layout::FileName); }
    QStringView SHA1() const { return Text(item_layout::SHA1); }
    QStringView ISOCRC() const { return Text(item_layout::ISOCRC); }
    QStringView FileSize() const { return Text(item_layout::FileSize); }
    QStringView FileID() const { return Text(item_layout::FileID); }
    QStringView Text(item_layout::Text which) const;
    // All eight in one walk, indexed by item_layout::Text.
    std::array<QStringView, item_layout::TextCount> Texts() const;

    // The whole record, for writing it out as it stands.
    const char* Bytes() const { return p_; }
    qsizetype Size() const;

    // A copy that owns its texts.
    ItemDetails Details() const;

private:
    quint32 U32(int at) const { return qFromLittleEndian<quint32>(p_ + at); }
    double F64(int at) const { return std::bit_cast<double>(qFromLittleEndian<quint64>(p_ + at)); }

    const char* p_ = nullptr;
};

// One item encoded on its own, e.g. for a record made in code.
class EncodedItem {
public:
    explicit EncodedItem(const ItemDetails& item);
    ItemRecord Record() const { return ItemRecord(bytes_.constData()); }

private:
    QByteArray bytes_;
};
