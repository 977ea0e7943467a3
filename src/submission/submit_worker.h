#pragma once

#include "catalogue/server/connection/failure_details.h"
#include "platform/worker_report.h"
#include "submission/submission_store.h"
#include "submission/submit_list.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <deque>
#include <optional>
#include <utility>

struct SubmitParams {
    QString connectionString;
    const SubmitList* list = nullptr;    // read here: count and first line only
    WorkerReportSink* sink = nullptr;    // its handler removes the first line on code 50
    std::atomic<bool>* active = nullptr; // SubmitActive, cleared before the last report
    QString* failureReason = nullptr;    // optional
    FailureNotes* notes = nullptr;       // optional: the failure's details, for the window
};

// The outcome of each line reported with code 50, in report order, for tools
// and tests: the worker adds one before each report, the handler takes one
// per report it handles.
class SubmitOutcomes {
public:
    // `reason`: why a line was set aside.
    void Add(SubmitOutcome outcome, const QString& reason = QString());
    std::optional<SubmitOutcome> Take(QString* reason = nullptr);

private:
    QMutex mutex_;
    std::deque<std::pair<SubmitOutcome, QString>> outcomes_;
};

// Looks up the lines at the front of the list on the server, up to a few
// hundred per round trip, and inserts those the server does not know in one
// statement; then reports WM_SUBMIT_PROGRESS 50 for each line in order,
// until the list is empty (100) or a server operation fails (1000, its detail
// the number of its notes). A failure leaves every line of the batch in the
// list, none of them inserted.
//
// One line never blocks the others: a line that does not verify or holds a
// value longer than the server's column is never sent, and one whose values
// the server refuses, are reported with code 50 and detail
// SubmitLineSetAside, and the run goes on. A unique violation on
// the insert means another client submitted the same file meanwhile: the line
// was submitted before. Any other failure (a lost connection, a time limit)
// ends the run with the line still first.
//
// The report of a line the server has is posted: the window takes it off the
// list when it comes to it, and the worker goes on at once. The report of a
// line set aside is sent, so that the worker knows the line has left the
// front before the next report; and each batch waits for the window before
// the next, so that the run ends when the window has gone.
void SubmitThread(const SubmitParams& params, SubmitOutcomes* outcomes = nullptr);
