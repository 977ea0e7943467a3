#include "submission/submit_worker.h"

#include "catalogue/server/server_connection.h"
#include "platform/worker_guard.h"
#include "submission/submit_handling.h"

#include <QSet>
#include <QSqlQuery>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Lines looked up and inserted per round trip: 1,280 values, below SQL
// Server's 2,100 parameters and 1,000 listed rows.
constexpr int kBatchLines = 256;

SubmitOutcome SubmitOne(ServerConnection& server, const SubmitFileInfo& line) {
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

struct BatchLine {
    QString line;
    SubmitFileInfo fields;
    SubmitOutcome outcome = SubmitOutcome::SetAside;
    QString reason; // why it was set aside
};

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
bool Sendable(BatchLine& b) {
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

void HandleLine(ServerConnection& server, BatchLine& b) {
    b.outcome = SubmitOutcome::SetAside;
    if (!Sendable(b))
        return;
    try {
        b.outcome = SubmitOne(server, b.fields);
    } catch (const ServerError& e) {
        if (e.Kind() == ServerFailure::Duplicate) {
            b.outcome = SubmitOutcome::SubmittedBefore;
        } else if (e.Kind() == ServerFailure::Refused) {
            b.outcome = SubmitOutcome::SetAside;
            b.reason = QString::fromUtf8(e.what());
        } else {
            throw;
        }
    }
}

QVariantList Values(SqlDialect d, const std::vector<BatchLine*>& lines, bool withVerify) {
    QList<QStringList> rows;
    rows.reserve(qsizetype(lines.size()));
    for (const BatchLine* b : lines) {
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

// Decides the outcome of every line of the batch with one look-up in [Item],
// one in [SubmitFile] and one insert of the rest. Throws ServerError when the
// server cannot be asked; then nothing of the batch was inserted.
void SubmitBatch(ServerConnection& server, std::vector<BatchLine>& batch) {
    const SqlDialect d = server.Dialect();
    std::vector<BatchLine*> sent;
    for (BatchLine& b : batch) {
        if (Sendable(b))
            sent.push_back(&b);
    }
    if (sent.empty())
        return;
    const QSet<int> known =
        Found(server, sql::FindKnownItems(d, int(sent.size())), Values(d, sent, false));
    std::vector<BatchLine*> unknown;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (known.contains(int(i)))
            sent[i]->outcome = SubmitOutcome::KnownItem;
        else
            unknown.push_back(sent[i]);
    }
    if (unknown.empty())
        return;
    const QSet<int> before =
        Found(server, sql::FindSubmissions(d, int(unknown.size())), Values(d, unknown, true));
    std::vector<BatchLine*> fresh;
    QSet<QString> inserted; // the same line twice in one batch is inserted once
    for (size_t i = 0; i < unknown.size(); ++i) {
        BatchLine* b = unknown[i];
        if (before.contains(int(i)) || inserted.contains(b->line)) {
            b->outcome = SubmitOutcome::SubmittedBefore;
        } else {
            inserted.insert(b->line);
            fresh.push_back(b);
        }
    }
    if (fresh.empty())
        return;
    try {
        // One statement: all of the batch's inserts or none.
        server.Run(sql::InsertSubmissions(d, int(fresh.size())), Values(d, fresh, true));
        for (BatchLine* b : fresh)
            b->outcome = SubmitOutcome::Submitted;
    } catch (const ServerError& e) {
        if (e.Kind() != ServerFailure::Duplicate && e.Kind() != ServerFailure::Refused)
            throw;
        // A line the server refuses, or one another client submitted since
        // the look-up: line by line, each with its own outcome.
        for (BatchLine* b : fresh)
            HandleLine(server, *b);
    }
}

} // namespace

void SubmitOutcomes::Add(SubmitOutcome outcome, const QString& reason) {
    QMutexLocker lock(&mutex_);
    outcomes_.emplace_back(outcome, reason);
}

std::optional<SubmitOutcome> SubmitOutcomes::Take(QString* reason) {
    QMutexLocker lock(&mutex_);
    if (outcomes_.empty())
        return std::nullopt;
    const auto [outcome, why] = outcomes_.front();
    outcomes_.pop_front();
    if (reason)
        *reason = why;
    return outcome;
}

void SubmitThread(const SubmitParams& p, SubmitOutcomes* outcomes) {
    p.sink->Send(WM_SUBMIT_PROGRESS, CodeStarted);
    const bool ok = RunGuarded(
        [&] {
            std::unique_ptr<ServerConnection> server;
            // The window removes the first line while handling each code 50, so
            // the next batch starts at the new first line; lines added
            // meanwhile are handled in the same run.
            while (p.list->Count() > 0) {
                if (!server)
                    server = std::make_unique<ServerConnection>(p.connectionString);
                std::vector<BatchLine> batch;
                for (const QString& line : p.list->FirstLines(kBatchLines))
                    batch.push_back({line, {}, SubmitOutcome::SetAside, {}});
                SubmitBatch(*server, batch);
                for (const BatchLine& b : batch) {
                    if (outcomes)
                        outcomes->Add(b.outcome, b.reason);
                    if (b.outcome != SubmitOutcome::SetAside) {
                        p.sink->Post(WM_SUBMIT_PROGRESS, CodeProgress, SubmitLineDone);
                        continue;
                    }
                    // Nobody took the line off (the window has gone): going on
                    // would ask the server about the same line again and again.
                    if (!p.sink->Send(WM_SUBMIT_PROGRESS, CodeProgress, SubmitLineSetAside))
                        throw std::runtime_error("the window closed during the submission");
                    // A line that could not be set aside stays first; the
                    // owner has said why.
                    if (p.list->FirstLine() == b.line)
                        throw std::runtime_error("a refused line could not be set aside");
                }
                // The next batch starts where the window has got to.
                if (!p.sink->Call([] {}))
                    throw std::runtime_error("the window closed during the submission");
            }
        },
        p.failureReason);
    p.active->store(false);
    if (ok)
        p.sink->Send(WM_SUBMIT_PROGRESS, CodeFinished);
    else
        p.sink->Post(WM_SUBMIT_PROGRESS, CodeFailed);
}
