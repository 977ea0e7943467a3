#pragma once

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_transaction.h"

#include <QSqlQuery>
#include <memory>

// The rows of one select, read front to back. A PostgreSQL server behind
// ODBC is read through a cursor, a piece at a time: psqlODBC would otherwise
// take the whole result into memory before handing on its first row (1.3 GB
// for a million items), and the time limit would bound the whole read
// rather than each answer. The cursor lives in a transaction of its own.
class SelectedRows {
public:
    SelectedRows(ServerConnection& server, const QString& select);
    ~SelectedRows();
    SelectedRows(const SelectedRows&) = delete;
    SelectedRows& operator=(const SelectedRows&) = delete;

    // Moves to the next row; false after the last, the select then ended.
    bool Next();
    // The current row's result: the same object for every piece, so a
    // RowReader made once reads them all.
    const QSqlQuery& Query() const { return query_; }

    static constexpr int kRowsPerPiece = 10000;

private:
    void FetchPiece();

    ServerConnection& server_;
    const QString step_;
    std::unique_ptr<ServerTransaction> transaction_; // while a cursor is open
    QSqlQuery query_;
    int rowsInPiece_ = 0;
    bool ended_ = false;
};
