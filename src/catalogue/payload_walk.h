#pragma once

#include "catalogue/cache_format.h"
#include "catalogue/payload_reader.h"

#include <memory>
#include <vector>

// One walk over a payload checks it and builds the catalogue: every record
// is new, except items, which stay in the payload and are only located.
// `Reader` reads the payload in memory (PayloadReader), or as it is inflated
// (PayloadStreamReader), when the walk only checks it and no item is kept.
template <typename Reader> class PayloadWalk {
public:
    explicit PayloadWalk(Reader& reader) : r_(reader) {}

    void Header(CatalogueCacheHeader& h) {
        const quint32 p1 = r_.U32("version part 1");
        const quint32 p2 = r_.U32("version part 2");
        const quint32 p3 = r_.U32("version part 3");
        const quint32 p4 = r_.U32("version part 4");
        h.DatabaseVersion.Set(p1, p2, p3, p4);
        h.DatabaseUpdate = r_.F64("catalogue update date");
        h.ApplicationUpdateLink = r_.String("application update link");
        h.HelpLink = r_.String("help link");
    }

    // After the header: passes over the product types and names without
    // keeping them, and reads the items' count.
    quint32 ItemCountAfterNames() {
        using namespace cache_format;
        for (quint32 n = r_.Count("product type", kMinProductTypeSize, kMaxProductTypes); n > 0;
             --n) {
            r_.U32("product type ID");
            r_.SkipString("product type ProductType");
        }
        for (quint32 n = r_.Count("product name", kMinProductNameSize, kMaxProductNames); n > 0;
             --n) {
            r_.U32("product name ID");
            r_.U32("product name ProductTypeID");
            r_.SkipString("product name ProductName");
        }
        return ItemCount();
    }

    // The items' places go to `records`, when given.
    void Sections(CatalogueCache& c, std::vector<const char*>* records) {
        using namespace cache_format;
        Section<ProductTypeDetails>(
            "product type", kMinProductTypeSize, kMaxProductTypes,
            [&](ProductTypeDetails& t) {
                t.ID = r_.U32("product type ID");
                t.ProductType = r_.String("product type ProductType");
            },
            [&](auto t) { c.productTypes.Add(std::move(t)); });
        Section<ProductNameDetails>(
            "product name", kMinProductNameSize, kMaxProductNames,
            [&](ProductNameDetails& p) {
                p.ID = r_.U32("product name ID");
                p.ProductTypeID = r_.U32("product name ProductTypeID");
                p.ProductName = r_.String("product name ProductName");
            },
            [&](auto p) { c.productNames.Add(std::move(p)); });
        // Items stay where they are in the payload: the walk checks each one
        // and notes where it starts.
        const quint32 items = ItemCount();
        if (records)
            records->reserve(items);
        for (quint32 n = items; n > 0; --n) {
            if (records)
                records->push_back(r_.Here());
            r_.U32("item ID");
            r_.U32("item ProductNameID");
            r_.U32("item ProductTypeID");
            r_.U32("item LCID");
            r_.F64("item LastUpdate");
            r_.F64("item DatePosted");
            r_.SkipString("item DetailsName");
            r_.SkipString("item ProductName");
            r_.SkipString("item ProductType");
            r_.SkipString("item FileName");
            r_.SkipString("item SHA1");
            r_.SkipString("item ISOCRC");
            r_.SkipString("item FileSize");
            r_.SkipString("item FileID");
        }
        Section<LocalNameDetails>(
            "language", kMinLanguageSize, kMaxLanguages,
            [&](LocalNameDetails& l) {
                l.LCID = r_.U32("language LCID");
                l.LanguageName = r_.String("language LanguageName");
            },
            [&](auto l) { c.localNames.Add(std::move(l)); });
        const qint64 end = r_.Offset();
        if (const qint64 left = r_.RemainingAtEnd(); left > 0)
            PayloadReader::Fail(QStringLiteral("%1 bytes follow the last section at offset %2")
                                    .arg(QString::number(left), QString::number(end)));
    }

private:
    quint32 ItemCount() {
        return r_.Count("item", cache_format::kMinItemSize, cache_format::kMaxRecords);
    }

    template <typename Record, typename Fill, typename Keep>
    void Section(const char* name, qsizetype minRecordSize, quint32 maxRecords, Fill fill,
                 Keep keep) {
        for (quint32 n = r_.Count(name, minRecordSize, maxRecords); n > 0; --n) {
            auto record = std::make_unique<Record>();
            fill(*record);
            keep(std::move(record));
        }
    }

    Reader& r_;
};
