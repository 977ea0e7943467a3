/*
 * Finds or adds the rows that a new catalogue item depends on, then inserts the items in batches.
 * Product types and names are looked up by exact text and get the next free ID when missing; a
 * type's ID is needed before its names can be looked up. Items collect in ItemInserter until a
 * batch is full, and a last call to Finish sends the remainder. Text widths are checked before a
 * value reaches the server.
 */
#include "catalogue_rows.h"

#include <optional>

qint64 MaxId(ServerConnection& server, sql::IdTable table) {
    // The maximum over an empty table is a single NULL row, so both a missing and a null value
    // give 0.
    const std::optional<QVariant> max = server.FirstValue(sql::MaxId(server.Dialect(), table));
    return max && !max->isNull() ? max->toLongLong() : 0;
}

void CheckProductNames(const QString& type, const QString& name) {
    sql::CheckTextWidth(type, sql::kLongTextChars, QStringLiteral("The product type"));
    sql::CheckTextWidth(name, sql::kLongTextChars, QStringLiteral("The product name"));
}

qint64 ProductTypeId(ServerConnection& server, const QString& name, bool* added) {
    sql::CheckTextWidth(name, sql::kLongTextChars, QStringLiteral("The product type"));
    const SqlDialect d = server.Dialect();
    const std::optional<QVariant> found = server.FirstValue(sql::FindProductType(d), {name});
    if (added)
        *added = !found;
    if (found)
        return found->toLongLong();
    // With 7 as the highest ID the new one is 8; in an empty table it is 1.
    const qint64 id = MaxId(server, sql::IdTable::ProductType) + 1;
    server.Run(sql::InsertProductType(d), {id, name});
    return id;
}

qint64 ProductNameId(ServerConnection& server, qint64 typeId, const QString& name, bool* added) {
    sql::CheckTextWidth(name, sql::kLongTextChars, QStringLiteral("The product name"));
    const SqlDialect d = server.Dialect();
    const std::optional<QVariant> found =
        server.FirstValue(sql::FindProductName(d), {typeId, name});
    if (added)
        *added = !found;
    if (found)
        return found->toLongLong();
    const qint64 id = MaxId(server, sql::IdTable::ProductName) + 1;
    server.Run(sql::InsertProductName(d), {id, typeId, name});
    return id;
}

void ItemInserter::Add(NewItem item) {
    // Refused before anything of it is sent, as every backend would store it.
    sql::CheckTextWidth(item.DetailsName, sql::kLongTextChars, QStringLiteral("DetailsName"));
    sql::CheckTextWidth(item.FileName, sql::kLongTextChars, QStringLiteral("FileName"));
    for (const QString* value : {&item.SHA1, &item.ISOCRC, &item.FileSize, &item.FileID})
        sql::CheckTextWidth(*value, sql::kShortTextChars, QStringLiteral("A hash or size"));
    // Reached only when all width checks pass, so a refused item leaves the batch as it was.
    pending_.push_back(std::move(item));
    if (pending_.size() == size_t(kRowsPerStatement))
        Flush();
}

// Must be called after the last Add, since the destructor does not send pending items. With
// nothing pending it does nothing.
void ItemInserter::Finish() {
    if (!pending_.empty())
        Flush();
}

void ItemInserter::Flush() {
    const int rows = int(pending_.size());
    const SqlDialect d = server_.Dialect();
    const bool full = rows == kRowsPerStatement;
    // 150 items go out as two runs of full_ with 64 rows each, then 22 rows through tail_, which
    // is prepared again only when its row count changes.
    std::unique_ptr<QSqlQuery>& query = full ? full_ : tail_;
    if (!query || (!full && tailRows_ != rows)) {
        query = std::make_unique<QSqlQuery>(server_.Prepare(sql::InsertItems(d, rows)));
        if (!full)
            tailRows_ = rows;
    }
    const QVariant nullText(QMetaType::fromType<QString>());
    QVariantList values;
    values.reserve(rows * sql::kItemColumns);
    for (const NewItem& r : pending_) {
        // Values are bound by position, row after row, so this order must match the columns of
        // sql::InsertItems.
        values << r.ID << r.DetailsName << r.FileName << sql::DateTimeValue(r.DatePosted)
               << r.SHA1 << r.ISOCRC << qint64(r.LCID) << r.FileSize
               << (r.FileID.isEmpty() ? nullText : QVariant(r.FileID)) << r.ProductTypeID
               << r.ProductNameID << sql::DateTimeValue(r.LastUpdate);
    }
    server_.Execute(*query, values, QStringLiteral("Adding items"));
    query->finish();
    // Cleared only after the statement has run, so an exception from Execute leaves the rows
    // pending.
    pending_.clear();
}
