#pragma once

#include "platform/worker_report.h"
#include "submission/submit_list.h"

#include <QString>
#include <atomic>

struct SubmitParams {
    QString connectionString;
    const SubmitList* list = nullptr;    // read here: count and first line only
    WorkerReportSink* sink = nullptr;    // its handler removes the first line on code 50
    std::atomic<bool>* active = nullptr; // SubmitActive, cleared before the last report
    QString* failureReason = nullptr;    // optional
};

// What happened to the line just reported with code 50, for tools and tests;
// kept in `lastOutcome` of the worker's params before the report is sent.
enum class SubmitOutcome { KnownItem, SubmittedBefore, Submitted, SetAside };

// Looks up the lines at the front of the list on the server, up to a few
// hundred per round trip, and inserts those the server does not know in one
// statement; then reports WM_SUBMIT_PROGRESS 50 for each line in order,
// until the list is empty (100) or a server operation fails (1000). A failure
// leaves every line of the batch in the list, none of them inserted.
//
// One line never blocks the others: a line that does not verify is never
// sent, and one whose values the server refuses, are reported with code 50
// and detail SubmitLineSetAside, and the run goes on. A unique violation on
// the insert means another client submitted the same file meanwhile: the line
// was submitted before. Any other failure (a lost connection, a time limit)
// ends the run with the line still first.
void SubmitThread(const SubmitParams& params, std::atomic<int>* lastOutcome = nullptr);
