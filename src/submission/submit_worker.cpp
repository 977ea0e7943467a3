#include "submission/submit_worker.h"

#include "platform/worker_guard.h"
#include "submission/submission_store.h"

#include <stdexcept>
#include <vector>

namespace {

// Lines looked up and inserted per round trip: 1,280 values, below SQL
// Server's 2,100 parameters and 1,000 listed rows.
constexpr int kBatchLines = 256;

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
    QString reason;
    const bool ok = RunGuarded(
        [&] {
            SubmissionStore store(p.connectionString);
            // The window removes the first line while handling each code 50, so
            // the next batch starts at the new first line; lines added
            // meanwhile are handled in the same run.
            while (p.list->Count() > 0) {
                std::vector<SubmitLine> batch;
                for (const QString& line : p.list->FirstLines(kBatchLines))
                    batch.push_back({line, {}, SubmitOutcome::SetAside, {}});
                store.Submit(batch);
                for (const SubmitLine& b : batch) {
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
        &reason);
    const qintptr note = ok ? 0 : NoteFailure(reason, p.connectionString, p.failureReason, p.notes);
    p.active->store(false);
    if (ok)
        p.sink->Send(WM_SUBMIT_PROGRESS, CodeFinished);
    else
        p.sink->Post(WM_SUBMIT_PROGRESS, CodeFailed, note);
}
