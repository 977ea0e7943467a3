/*
 * Reads an inflated catalogue in one forward pass: the header, then product types, product names,
 * items and languages, each section led by its count. A Walker holds the position and checks every
 * read against the bytes left before it moves. The layout is walked by two functions, one that
 * only skips and one that builds records. They must consume the same fields in the same order, so
 * a change to a record has to be made in both. Both refuse bytes left over after the last section.
 */
#include "browser/catalogue_payload.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <bit>
#include <cstring>

namespace {

// Bounds-checked little-endian reads; a fault throws CacheDamaged naming what
// was being read and where.
class Walker {
public:
    // Keeps only a pointer into the payload, which must stay alive and unchanged while the walker
    // is used.
    explicit Walker(const QByteArray& payload)
        : data_(payload.constData()), size_(payload.size()) {}

    qsizetype Remaining() const { return size_ - pos_; }

    quint32 U32(const char* what) {
        Need(cache_format::kU32Size, what);
        // Texts have even lengths, so a number may start at an offset that is no multiple of four;
        // qFromLittleEndian reads at any alignment.
        const quint32 v = qFromLittleEndian<quint32>(data_ + pos_);
        pos_ += cache_format::kU32Size;
        return v;
    }

    double F64(const char* what) {
        Need(cache_format::kF64Size, what);
        const quint64 bits = qFromLittleEndian<quint64>(data_ + pos_);
        pos_ += cache_format::kF64Size;
        // Takes the bits as they are, so any pattern passes, NaN and infinity included.
        return std::bit_cast<double>(bits);
    }

    void Skip(qsizetype bytes, const char* what) {
        Need(bytes, what);
        pos_ += bytes;
    }

    // Returns the byte length of the string that follows and leaves the
    // position at its first code unit.
    quint32 StringLength(const char* what) {
        // The stored length counts bytes, two for each code unit: 10 means five units, and 0 an
        // empty text.
        const quint32 length = U32(what);
        if (length % 2 != 0)
            Fail(QStringLiteral("length %1 of the %2 is odd")
                     .arg(QString::number(length), QLatin1String(what)));
        // Checked before a caller allocates, so a damaged length cannot ask for more memory than
        // the payload could fill.
        Need(length, what);
        return length;
    }

    // The right side is evaluated first, so `pos_` is already past the length field when the
    // text's bytes are added: a text of 10 bytes moves it by 14.
    void SkipString(const char* what) { pos_ += StringLength(what); }

    QString String(const char* what) {
        const quint32 length = StringLength(what);
        const qsizetype units = length / 2;
        QString s(units, Qt::Uninitialized);
        Copy(s.data(), units);
        return s;
    }

    // A text equal to an earlier one read through the same `pool` shares its
    // data.
    QString PooledString(const char* what, QHash<QByteArray, QString>& pool) {
        const quint32 length = StringLength(what);
        // A view of the payload's own bytes, so that a lookup which finds its text allocates
        // nothing.
        const QByteArray raw = QByteArray::fromRawData(data_ + pos_, length);
        const auto found = pool.constFind(raw);
        if (found != pool.constEnd()) {
            pos_ += length;
            return *found;
        }
        const qsizetype at = pos_;
        QString s(length / 2, Qt::Uninitialized);
        Copy(s.data(), length / 2);
        // The key must be a real copy: `raw` only points into the payload, while the pool may
        // outlive it. `at` is needed because Copy has moved the position.
        pool.insert(QByteArray(data_ + at, length), s);
        return s;
    }

    // Reads a section's count and refuses one that could not fit even if every record had its
    // smallest size. With a minimum of 8 and 80 bytes left, 10 passes and 11 fails. The product is
    // taken in 64 bits, where it cannot wrap. This is only a lower bound; the reads of each record
    // are still checked.
    quint32 Count(const char* what, qsizetype minRecordSize) {
        const quint32 count = U32(what);
        if (quint64(count) * quint64(minRecordSize) > quint64(Remaining()))
            Fail(QStringLiteral("%1 count %2 cannot fit in the %3 bytes left")
                     .arg(QLatin1String(what), QString::number(count),
                          QString::number(Remaining())));
        return count;
    }

    [[noreturn]] void Fail(const QString& what) const {
        throw CacheDamaged(
            ("Damaged catalogue cache: " + what + " at offset " + QString::number(pos_))
                .toStdString());
    }

private:
    void Need(qsizetype bytes, const char* what) const {
        if (Remaining() < bytes)
            Fail(QStringLiteral("data ends inside the %1").arg(QLatin1String(what)));
    }

    // Does no bounds check of its own: StringLength must have vouched for these units first.
    void Copy(QChar* out, qsizetype units) {
        const char* p = data_ + pos_;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(out, p, size_t(units) * 2);
        } else {
            for (qsizetype i = 0; i < units; ++i)
                out[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        }
        pos_ += units * 2;
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

// The number of texts ParseCataloguePayload reads for an item, from DetailsName to FileID; the two
// must agree, or the checking walk loses its place.
constexpr int kItemTexts = 8;

void CheckRest(Walker& w) {
    if (w.Remaining() > 0)
        w.Fail(QStringLiteral("%1 bytes follow the last section").arg(w.Remaining()));
}

CatalogueCacheHeader ReadHeader(Walker& w) {
    CatalogueCacheHeader h;
    // Read into variables first, because C++ leaves the order in which call arguments are
    // evaluated open, and these reads depend on their order.
    const quint32 p1 = w.U32("version part 1");
    const quint32 p2 = w.U32("version part 2");
    const quint32 p3 = w.U32("version part 3");
    const quint32 p4 = w.U32("version part 4");
    h.DatabaseVersion.Set(p1, p2, p3, p4);
    h.DatabaseUpdate = w.F64("catalogue update date");
    h.ApplicationUpdateLink = w.String("application update link");
    h.HelpLink = w.String("help link");
    return h;
}

} // namespace

void CheckCachePayload(const QByteArray& payload) {
    using namespace cache_format;
    Walker w(payload);
    // Covers what ReadHeader reads one by one: four version parts and the update date.
    w.Skip(4 * kU32Size + kF64Size, "header");
    w.SkipString("application update link");
    w.SkipString("help link");
    for (quint32 n = w.Count("product type", kMinProductTypeSize); n > 0; --n) {
        w.Skip(kU32Size, "product type ID");
        w.SkipString("product type ProductType");
    }
    for (quint32 n = w.Count("product name", kMinProductNameSize); n > 0; --n) {
        w.Skip(2 * kU32Size, "product name IDs");
        w.SkipString("product name ProductName");
    }
    for (quint32 n = w.Count("item", kMinItemSize); n > 0; --n) {
        // The four IDs, LCID among them, and the two dates that precede the texts of an item.
        w.Skip(4 * kU32Size + 2 * kF64Size, "item numbers");
        for (int text = 0; text < kItemTexts; ++text)
            w.SkipString("item text");
    }
    for (quint32 n = w.Count("language", kMinLanguageSize); n > 0; --n) {
        w.Skip(kU32Size, "language LCID");
        w.SkipString("language LanguageName");
    }
    CheckRest(w);
}

// Checks everything again by itself, so it does not depend on CheckCachePayload having run. If it
// throws, the records built so far are freed, but `onItem` has already been called for the items
// before the fault.
CatalogueCache ParseCataloguePayload(const QByteArray& payload,
                                     const std::function<void(const ItemDetails&)>& onItem) {
    using namespace cache_format;
    Walker w(payload);
    CatalogueCache cache;
    cache.Header = ReadHeader(w);
    for (quint32 n = w.Count("product type", kMinProductTypeSize); n > 0; --n) {
        auto t = std::make_unique<ProductTypeDetails>();
        t->ID = w.U32("product type ID");
        t->ProductType = w.String("product type ProductType");
        cache.productTypes.Add(std::move(t));
    }
    for (quint32 n = w.Count("product name", kMinProductNameSize); n > 0; --n) {
        auto p = std::make_unique<ProductNameDetails>();
        p->ID = w.U32("product name ID");
        p->ProductTypeID = w.U32("product name ProductTypeID");
        p->ProductName = w.String("product name ProductName");
        cache.productNames.Add(std::move(p));
    }
    // One pool serves both fields. It ends with this call, while the shared texts live on in the
    // items.
    QHash<QByteArray, QString> pool; // product types and names repeat across items
    for (quint32 n = w.Count("item", kMinItemSize); n > 0; --n) {
        auto i = std::make_unique<ItemDetails>();
        i->ID = w.U32("item ID");
        i->ProductNameID = w.U32("item ProductNameID");
        i->ProductTypeID = w.U32("item ProductTypeID");
        i->LCID = w.U32("item LCID");
        i->LastUpdate = w.F64("item LastUpdate");
        i->DatePosted = w.F64("item DatePosted");
        i->DetailsName = w.String("item DetailsName");
        i->ProductName = w.PooledString("item ProductName", pool);
        i->ProductType = w.PooledString("item ProductType", pool);
        i->FileName = w.String("item FileName");
        i->SHA1 = w.String("item SHA1");
        i->ISOCRC = w.String("item ISOCRC");
        i->FileSize = w.String("item FileSize");
        i->FileID = w.String("item FileID");
        // Must come before the move below, which leaves `i` empty.
        if (onItem)
            onItem(*i);
        cache.items.Add(std::move(i));
    }
    for (quint32 n = w.Count("language", kMinLanguageSize); n > 0; --n) {
        auto l = std::make_unique<LocalNameDetails>();
        l->LCID = w.U32("language LCID");
        l->LanguageName = w.String("language LanguageName");
        cache.localNames.Add(std::move(l));
    }
    CheckRest(w);
    cache.productTypes.First();
    cache.productNames.First();
    cache.items.First();
    cache.localNames.First();
    return cache;
}
