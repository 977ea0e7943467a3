/*
 * Turns an ItemDetails into packed bytes and reads such bytes back in place. EncodedSize measures
 * and checks the texts, then EncodeItem writes the fixed fields and the length-prefixed texts in
 * the order of the Text enum, which TextOf maps to members. ItemRecord finds a text by walking the
 * lengths before it, so its bytes must be a whole record.
 */
#include "catalogue/item_record.h"

#include <cstring>
#include <stdexcept>

namespace item_layout {
namespace {

// FileID falls to the default, so `which` must stay below TextCount.
const QString* TextOf(const ItemDetails& item, int which) {
    switch (which) {
    case DetailsName:
        return &item.DetailsName;
    case ProductName:
        return &item.ProductName;
    case ProductType:
        return &item.ProductType;
    case FileName:
        return &item.FileName;
    case SHA1:
        return &item.SHA1;
    case ISOCRC:
        return &item.ISOCRC;
    case FileSize:
        return &item.FileSize;
    default:
        return &item.FileID;
    }
}

char* PutU32(char* out, quint32 v) {
    qToLittleEndian(v, out);
    return out + 4;
}

char* PutF64(char* out, double v) {
    qToLittleEndian(std::bit_cast<quint64>(v), out);
    return out + 8;
}

} // namespace

qsizetype EncodedSize(const ItemDetails& item) {
    // Eight empty texts make 32 + 8 * 4 = 64 bytes; a 40-character SHA1 adds 80. UTF-16 units take
    // two bytes each, so the size is always even.
    qsizetype size = kFixedSize;
    for (int t = 0; t < TextCount; ++t) {
        const qsizetype bytes = TextOf(item, t)->size() * 2;
        if (bytes > qsizetype(0xFFFFFFFFu))
            throw std::length_error("an item text is too long for the catalogue");
        size += kLengthSize + bytes;
    }
    return size;
}

// Call EncodedSize first: it rejects the texts whose byte length the quint32 cast below would cut
// off.
void EncodeItem(const ItemDetails& item, char* out) {
    out = PutU32(out, item.ID);
    out = PutU32(out, item.ProductNameID);
    out = PutU32(out, item.ProductTypeID);
    out = PutU32(out, item.LCID);
    out = PutF64(out, item.LastUpdate);
    out = PutF64(out, item.DatePosted);
    for (int t = 0; t < TextCount; ++t) {
        const QString& text = *TextOf(item, t);
        const qsizetype bytes = text.size() * 2;
        out = PutU32(out, quint32(bytes));
        std::memcpy(out, text.utf16(), size_t(bytes));
        out += bytes;
    }
}

} // namespace item_layout

QStringView ItemRecord::Text(item_layout::Text which) const {
    const char* p = p_ + item_layout::kFixedSize;
    // Each step skips one length and its bytes, so SHA1, number 4, is reached after four steps and
    // FileID after seven. Texts saves the repeated walks when several are needed.
    for (int t = 0; t < which; ++t)
        p += item_layout::kLengthSize + qFromLittleEndian<quint32>(p);
    const quint32 bytes = qFromLittleEndian<quint32>(p);
    return QStringView(reinterpret_cast<const char16_t*>(p + item_layout::kLengthSize),
                       qsizetype(bytes / 2));
}

std::array<QStringView, item_layout::TextCount> ItemRecord::Texts() const {
    std::array<QStringView, item_layout::TextCount> texts;
    const char* p = p_ + item_layout::kFixedSize;
    for (QStringView& text : texts) {
        const quint32 bytes = qFromLittleEndian<quint32>(p);
        p += item_layout::kLengthSize;
        text = QStringView(reinterpret_cast<const char16_t*>(p), qsizetype(bytes / 2));
        p += bytes;
    }
    return texts;
}

qsizetype ItemRecord::Size() const {
    const QStringView last = FileID();
    // The record stores no total size; FileID comes last, so the record ends where that text does.
    return reinterpret_cast<const char*>(last.utf16() + last.size()) - p_;
}

ItemDetails ItemRecord::Details() const {
    ItemDetails d;
    d.ID = ID();
    d.ProductNameID = ProductNameID();
    d.ProductTypeID = ProductTypeID();
    d.LCID = LCID();
    d.LastUpdate = LastUpdate();
    d.DatePosted = DatePosted();
    d.DetailsName = DetailsName().toString();
    d.ProductName = ProductName().toString();
    d.ProductType = ProductType().toString();
    d.FileName = FileName().toString();
    d.SHA1 = SHA1().toString();
    d.ISOCRC = ISOCRC().toString();
    d.FileSize = FileSize().toString();
    d.FileID = FileID().toString();
    return d;
}

EncodedItem::EncodedItem(const ItemDetails& item) {
    bytes_.resize(item_layout::EncodedSize(item));
    item_layout::EncodeItem(item, bytes_.data());
}
