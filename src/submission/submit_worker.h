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
enum class SubmitOutcome { KnownItem, SubmittedBefore, Submitted };

// Looks up the first line of the list on the server and submits it when the
// server does not know it, reporting WM_SUBMIT_PROGRESS 50 after each line,
// until the list is empty (100) or a server operation fails (1000).
void SubmitThread(const SubmitParams& params, std::atomic<int>* lastOutcome = nullptr);
