#pragma once

#include "catalogue/info.h"
#include "catalogue/server/connection/failure_details.h"
#include "platform/worker_report.h"

#include <atomic>

// The update check's reports, and the outcomes of its own beside 100.
inline constexpr int WM_UPDATE_CHECK = 1124;
enum UpdateCheckCode : int {
    CodeCatalogueFormatChanged = 101, // the server's catalogue has another format
    CodeNewerClient = 102,            // a newer client is published
};

struct UpdateCheckParams {
    Info* info = nullptr; // reads the built-in versions, writes the server's
    WorkerReportSink* sink = nullptr;
    std::atomic<bool>* active = nullptr; // UpdateCheckActive, cleared before the last report
    QString* failureReason = nullptr;    // optional: why the check failed, for tools and logs
    FailureNotes* notes = nullptr;       // optional: the failure's details, for the window
};

// Reads the server's [Info] row and reports WM_UPDATE_CHECK: 0, then one of
// 101; 102 and 100; 100; 1000 (its detail the number of its notes). Never
// throws.
void UpdateCheckThread(const UpdateCheckParams& params);
