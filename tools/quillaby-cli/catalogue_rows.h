#pragma once

// Adding product types, product names and items to the server's catalogue,
// for the demo and publish commands.

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/sql/statements.h"

#include <QDateTime>
#include <QSqlQuery>
#include <memory>
#include <vector>

// The highest ID in `table`, 0 when empty.
qint64 MaxId(ServerConnection& server, sql::IdTable table);

// Throws ServerError (Refused) for a product type or name longer than the
// server keeps.
void CheckProductNames(const QString& type, const QString& name);

// The ID of the product type of exactly this name, added when missing.
qint64 ProductTypeId(ServerConnection& server, const QString& name, bool* added = nullptr);

// The ID of the product name of exactly this name under `typeId`, added when missing.
qint64 ProductNameId(ServerConnection& server, qint64 typeId, const QString& name,
                     bool* added = nullptr);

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
    // Lets the prepared statements go under the time limit (the driver reads
    // the server's last messages then).
    ~ItemInserter() {
        server_.Bounded([this] {
            full_.reset();
            tail_.reset();
        });
    }
    ItemInserter(const ItemInserter&) = delete;
    ItemInserter& operator=(const ItemInserter&) = delete;

    void Add(NewItem item);

    // Writes what is still pending.
    void Finish();

private:
    void Flush();

    ServerConnection& server_;
    std::vector<NewItem> pending_;
    std::unique_ptr<QSqlQuery> full_, tail_;
    int tailRows_ = 0;
};
