#include "submission/submission_store.h"

#include "catalogue/server/connection/server_connection.h"

#include <QSet>
#include <QSqlQuery>
#include <utility>

namespace {

const QString kNotVerified =
    QStringLiteral("the line does not verify: it was not written by this program");

// Every value whole in its column, or ServerError (Refused): the server
// would cut a longer one, or refuse it, as it refuses the line's values.
void CheckWidths(const SubmitFileInfo& f) {
    const std::pair<const QString*, const char*> values[] = {
        {&f.SHA1, "SHA1"},         {&f.ISOCRC, "ISOCRC"}, {&f.FileID, "FileID"},
        {&f.FileSize, "FileSize"}, {&f.Verify, "Verify"},
    };
    for (const auto& [value, name] : values)
        sql::CheckTextWidth(*value, sql::kShortTextChars, QLatin1String(name));
}

// Parses the line; false, with the reason, for one that is set aside unsent.
bool Sendable(SubmitLine& b) {
    if (!SubmitLineVerifies(b.line)) {
        b.reason = kNotVerified;
        return false;
    }
    b.fields = ParseSubmitLine(b.line);
    try {
        CheckWidths(b.fields);
    } catch (const ServerError& e) {
        b.reason = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QVariantList Values(SqlDialect d, const std::vector<SubmitLine*>& lines, bool withVerify) {
    QList<QStringList> rows;
    rows.reserve(qsizetype(lines.size()));
    for (const SubmitLine* b : lines) {
        rows.append({b->fields.SHA1, b->fields.ISOCRC, b->fields.FileID, b->fields.FileSize});
        if (withVerify)
            rows.last() << b->fields.Verify;
    }
    return sql::ListedValues(d, rows);
}

// The numbers of the lines the look-up finds.
QSet<int> Found(ServerConnection& server, const QString& statement, const QVariantList& values) {
    QSqlQuery query = server.Run(statement, values);
    QSet<int> found;
    while (server.Next(query))
        found.insert(query.value(0).toInt());
    return found;
}

} // namespace

SubmissionStore::SubmissionStore(QString connectionString)
    : connectionString_(std::move(connectionString)) {}

SubmissionStore::~SubmissionStore() = default;

ServerConnection& SubmissionStore::Server() {
    if (!server_) {
        auto server = std::make_unique<ServerConnection>(connectionString_);
        const QString readWrite = sql::SetReadWrite(server->Dialect());
        if (!readWrite.isEmpty())
            server->Run(readWrite);
        server_ = std::move(server);
    }
    return *server_;
}

void SubmissionStore::Submit(std::vector<SubmitLine>& lines) {
    std::vector<SubmitLine*> sent;
    for (SubmitLine& b : lines) {
        b.outcome = SubmitOutcome::SetAside;
        if (Sendable(b))
            sent.push_back(&b);
    }
    if (sent.empty())
        return;
    const std::vector<SubmitLine*> fresh = Fresh(Unknown(sent));
    if (fresh.empty())
        return;
    ServerConnection& server = Server();
    const SqlDialect d = server.Dialect();
    try {
        // One statement: all of the inserts or none.
        server.Run(sql::InsertSubmissions(d, int(fresh.size())), Values(d, fresh, true));
        for (SubmitLine* b : fresh)
            b->outcome = SubmitOutcome::Submitted;
    } catch (const ServerError& e) {
        if (e.Kind() != ServerFailure::Duplicate && e.Kind() != ServerFailure::Refused)
            throw;
        // A line the server refuses, or one another client submitted since
        // the look-up: line by line, each with its own outcome.
        SubmitEach(fresh);
    }
}

// The lines [Item] does not hold; the others are known items.
std::vector<SubmitLine*> SubmissionStore::Unknown(const std::vector<SubmitLine*>& lines) {
    ServerConnection& server = Server();
    const SqlDialect d = server.Dialect();
    const QSet<int> known =
        Found(server, sql::FindKnownItems(d, int(lines.size())), Values(d, lines, false));
    std::vector<SubmitLine*> unknown;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (known.contains(int(i)))
            lines[i]->outcome = SubmitOutcome::KnownItem;
        else
            unknown.push_back(lines[i]);
    }
    return unknown;
}

// The lines [SubmitFile] does not hold yet, each once; the others were
// submitted before.
std::vector<SubmitLine*> SubmissionStore::Fresh(const std::vector<SubmitLine*>& lines) {
    if (lines.empty())
        return {};
    ServerConnection& server = Server();
    const SqlDialect d = server.Dialect();
    const QSet<int> before =
        Found(server, sql::FindSubmissions(d, int(lines.size())), Values(d, lines, true));
    std::vector<SubmitLine*> fresh;
    QSet<QString> inserted; // the same line twice in one batch is inserted once
    for (size_t i = 0; i < lines.size(); ++i) {
        SubmitLine* b = lines[i];
        if (before.contains(int(i)) || inserted.contains(b->line)) {
            b->outcome = SubmitOutcome::SubmittedBefore;
        } else {
            inserted.insert(b->line);
            fresh.push_back(b);
        }
    }
    return fresh;
}

void SubmissionStore::SubmitEach(const std::vector<SubmitLine*>& lines) {
    for (SubmitLine* b : lines) {
        try {
            b->outcome = SubmitOne(b->fields);
        } catch (const ServerError& e) {
            if (e.Kind() == ServerFailure::Duplicate) {
                b->outcome = SubmitOutcome::SubmittedBefore;
            } else if (e.Kind() == ServerFailure::Refused) {
                b->outcome = SubmitOutcome::SetAside;
                b->reason = QString::fromUtf8(e.what());
            } else {
                throw;
            }
        }
    }
}

SubmitOutcome SubmissionStore::SubmitOne(const SubmitFileInfo& line) {
    ServerConnection& server = Server();
    const SqlDialect d = server.Dialect();
    const QVariantList four = {line.SHA1, line.ISOCRC, line.FileID, line.FileSize};
    if (server.FirstValue(sql::FindItem(d), four))
        return SubmitOutcome::KnownItem;
    const QVariantList five = four + QVariantList{line.Verify};
    if (server.FirstValue(sql::FindSubmission(d), five))
        return SubmitOutcome::SubmittedBefore;
    server.Run(sql::InsertSubmission(d), five);
    return SubmitOutcome::Submitted;
}
