/*
 * Reads a select either as one plain result or through a cursor refilled in pieces; whether
 * transaction_ is set tells Next which of the two it is on.
 */
#include "catalogue/server/connection/selected_rows.h"

#include "catalogue/server/connection/server_kinds.h"
#include "catalogue/server/sql/statements.h"

namespace {

const QString kCursor = QStringLiteral("quillaby_rows");

bool ReadInPieces(const ServerConnection& server) {
    return KindOf(server.Backend()).throughOdbc && Traits(server.Dialect()).cursorThroughOdbc;
}

} // namespace

SelectedRows::SelectedRows(ServerConnection& server, const QString& select)
    : server_(server), step_(sql::StepOf(select)) {
    if (!ReadInPieces(server)) {
        query_ = server_.Run(select);
        return;
    }
    transaction_ = std::make_unique<ServerTransaction>(server_);
    // The transaction must already be open, since a cursor declared without WITH HOLD lives only
    // inside one.
    server_.Run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(kCursor) + select);
    FetchPiece();
}

SelectedRows::~SelectedRows() = default;

void SelectedRows::FetchPiece() {
    query_ =
        server_.Prepare(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kRowsPerPiece).arg(kCursor));
    server_.Execute(query_, {}, step_);
    rowsInPiece_ = 0;
}

bool SelectedRows::Next() {
    if (ended_)
        return false;
    // 25,000 rows arrive as 10,000, 10,000 and 5,000, and the short piece ends the loop; exactly
    // 20,000 take a third, empty fetch.
    for (;;) {
        if (server_.Next(query_)) {
            ++rowsInPiece_;
            return true;
        }
        // A short piece was the last; a full one may have had the last row.
        if (!transaction_ || rowsInPiece_ < kRowsPerPiece)
            break;
        FetchPiece();
    }
    // Set before the cursor is closed, so that a later call returns false even if the close or
    // commit throws.
    ended_ = true;
    if (transaction_) {
        server_.Run(QStringLiteral("CLOSE %1").arg(kCursor));
        transaction_->Commit();
        transaction_.reset();
    }
    return false;
}
