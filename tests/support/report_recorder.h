#pragma once

#include "platform/worker_report.h"

#include <QList>
#include <functional>
#include <initializer_list>

// Collects the reports of one worker on the test's thread, the way the window
// receives them, and waits for the report that ends the run.
class ReportRecorder {
public:
    explicit ReportRecorder(std::function<void(const WorkerReport&)> onReport = nullptr);
    ~ReportRecorder();

    WorkerReportSink* Sink() { return &sink_; }

    // Runs the event loop until a report with one of `finalCodes` arrived
    // (and, for a final posted report, nothing more is queued), or the time is up.
    bool WaitFor(std::initializer_list<int> finalCodes, int timeoutMs = 30000);

    const QList<WorkerReport>& Reports() const { return reports_; }
    QList<int> Codes() const;
    QList<qintptr> Details() const;

private:
    WorkerReportSink sink_;
    QList<WorkerReport> reports_;
    std::function<void(const WorkerReport&)> onReport_;
};
