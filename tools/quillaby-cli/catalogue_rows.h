#pragma once

// Adding product types, product names and items to the server's catalogue,
// for the demo and publish commands. Header-only because the tool's build
// compiles only cmd_*.cpp.

#include "catalogue/server/schema.h"
#include "catalogue/server/server_connection.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <vector>

// The highest ID in `table` (one of the catalogue's own table names), 0 when empty.
inline qint64 MaxId(ServerConnection& server, const char* table) {
    QSqlQuery q =
        server.Run(QStringLiteral("select max(\"ID\") from \"%1\"").arg(QLatin1String(table)));
    return server.Next(q) && !q.value(0).isNull() ? q.value(0).toLongLong() : 0;
}

// The ID of the product type of exactly this name, added when missing.
inline qint64 ProductTypeId(ServerConnection& server, const QString& name, bool* added = nullptr) {
    QSqlQuery q = server.Run(
        QStringLiteral(
            "select \"ID\" from \"ProductType\" where \"ProductType\"=? order by \"ID\""),
        {name});
    const bool found = server.Next(q);
    if (added)
        *added = !found;
    if (found)
        return q.value(0).toLongLong();
    const qint64 id = MaxId(server, "ProductType") + 1;
    server.Run(
        QStringLiteral("insert into \"ProductType\" (\"ID\", \"ProductType\") values (?, ?)"),
        {id, name});
    return id;
}

// The ID of the product name of exactly this name under `typeId`, added when missing.
inline qint64 ProductNameId(ServerConnection& server, qint64 typeId, const QString& name,
                            bool* added = nullptr) {
    QSqlQuery q = server.Run(QStringLiteral("select \"ID\" from \"ProductName\" where "
                                            "\"ProductTypeID\"=? and \"ProductName\"=? "
                                            "order by \"ID\""),
                             {typeId, name});
    const bool found = server.Next(q);
    if (added)
        *added = !found;
    if (found)
        return q.value(0).toLongLong();
    const qint64 id = MaxId(server, "ProductName") + 1;
    server.Run(QStringLiteral("insert into \"ProductName\" (\"ID\", \"ProductTypeID\", "
                              "\"ProductName\") values (?, ?, ?)"),
               {id, typeId, name});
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
// once and run again with new bound values.
class ItemInserter {
public:
    static constexpr int kColumns = 12;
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
        QSqlQuery* query = nullptr;
        if (rows == kRowsPerStatement) {
            if (!full_)
                full_ = Prepare(rows);
            query = full_.get();
        } else {
            if (!tail_ || tailRows_ != rows) {
                tail_ = Prepare(rows);
                tailRows_ = rows;
            }
            query = tail_.get();
        }
        const ServerBackend backend = server_.Backend();
        const QVariant nullText(QMetaType::fromType<QString>());
        int i = 0;
        for (const NewItem& r : pending_) {
            query->bindValue(i++, r.ID);
            query->bindValue(i++, r.DetailsName);
            query->bindValue(i++, r.FileName);
            query->bindValue(i++, DateTimeValue(backend, r.DatePosted));
            query->bindValue(i++, r.SHA1);
            query->bindValue(i++, r.ISOCRC);
            query->bindValue(i++, qint64(r.LCID));
            query->bindValue(i++, r.FileSize);
            query->bindValue(i++, r.FileID.isEmpty() ? nullText : QVariant(r.FileID));
            query->bindValue(i++, r.ProductTypeID);
            query->bindValue(i++, r.ProductNameID);
            query->bindValue(i++, DateTimeValue(backend, r.LastUpdate));
        }
        if (!query->exec())
            server_.Fail(QStringLiteral("Adding items"), query->lastError().text());
        pending_.clear();
    }

    std::unique_ptr<QSqlQuery> Prepare(int rows) {
        auto query = std::make_unique<QSqlQuery>(server_.Database());
        if (!query->prepare(InsertSql(rows)))
            server_.Fail(QStringLiteral("Preparing the item insert"), query->lastError().text());
        return query;
    }

    static QString InsertSql(int rows) {
        QString sql = QStringLiteral(
            "insert into \"Item\" (\"ID\", \"DetailsName\", \"FileName\", \"DatePosted\", "
            "\"SHA1\", \"ISOCRC\", \"LCID\", \"FileSize\", \"FileID\", \"ProductTypeID\", "
            "\"ProductNameID\", \"LastUpdate\") values ");
        for (int r = 0; r < rows; ++r)
            sql += r == 0 ? QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?)")
                          : QStringLiteral(",(?,?,?,?,?,?,?,?,?,?,?,?)");
        return sql;
    }

    ServerConnection& server_;
    std::vector<NewItem> pending_;
    std::unique_ptr<QSqlQuery> full_, tail_;
    int tailRows_ = 0;
};
