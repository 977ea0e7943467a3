#pragma once

// Adding product types, product names and items to the server's catalogue,
// for the demo and publish commands. Header-only because the tool's build
// compiles only cmd_*.cpp.

#include "catalogue/server/server_connection.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <optional>
#include <vector>

// The highest ID in `table`, 0 when empty.
inline qint64 MaxId(ServerConnection& server, sql::IdTable table) {
    const std::optional<QVariant> max = server.FirstValue(sql::MaxId(server.Dialect(), table));
    return max && !max->isNull() ? max->toLongLong() : 0;
}

// The ID of the product type of exactly this name, added when missing.
inline qint64 ProductTypeId(ServerConnection& server, const QString& name, bool* added = nullptr) {
    const SqlDialect d = server.Dialect();
    const std::optional<QVariant> found = server.FirstValue(sql::FindProductType(d), {name});
    if (added)
        *added = !found;
    if (found)
        return found->toLongLong();
    const qint64 id = MaxId(server, sql::IdTable::ProductType) + 1;
    server.Run(sql::InsertProductType(d), {id, name});
    return id;
}

// The ID of the product name of exactly this name under `typeId`, added when missing.
inline qint64 ProductNameId(ServerConnection& server, qint64 typeId, const QString& name,
                            bool* added = nullptr) {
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

struct NewItem {
    qint64 ID = 0;
    QString DetailsName;
    QString FileName;
    QDateTime DatePosted;
    QString SHA1;
    QString ISOCRC;
    quint32 LCID = 0;
    QString FileSize;
    QString FileID; // empty: stored as NULL
    qint64 ProductTypeID = 0;
    qint64 ProductNameID = 0;
    QDateTime LastUpdate;
};

// Adds items many rows per statement: one round trip per row would make a
// large catalogue slow on a networked server. The statements are prepared
// once, forward-only, and run again with new bound values; nothing is left
// open between two runs, so look-ups may come in between.
class ItemInserter {
public:
    static constexpr int kRowsPerStatement = 64; // 768 values, below every backend's limit

    explicit ItemInserter(ServerConnection& server) : server_(server) {}

    void Add(NewItem item) {
        pending_.push_back(std::move(item));
        if (pending_.size() == size_t(kRowsPerStatement))
            Flush();
    }

    // Writes what is still pending.
    void Finish() {
        if (!pending_.empty())
            Flush();
    }

private:
    void Flush() {
        const int rows = int(pending_.size());
        const SqlDialect d = server_.Dialect();
        const bool full = rows == kRowsPerStatement;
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
            values << r.ID << r.DetailsName << r.FileName << sql::DateTimeValue(d, r.DatePosted)
                   << r.SHA1 << r.ISOCRC << qint64(r.LCID) << r.FileSize
                   << (r.FileID.isEmpty() ? nullText : QVariant(r.FileID)) << r.ProductTypeID
                   << r.ProductNameID << sql::DateTimeValue(d, r.LastUpdate);
        }
        server_.Execute(*query, values, QStringLiteral("Adding items"));
        query->finish();
        pending_.clear();
    }

    ServerConnection& server_;
    std::vector<NewItem> pending_;
    std::unique_ptr<QSqlQuery> full_, tail_;
    int tailRows_ = 0;
};
