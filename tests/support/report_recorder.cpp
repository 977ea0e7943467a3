/*
 * Appends each report the sink delivers to a list, passes it on to the optional callback, and lets
 * a test wait by searching that list for a final code.
 */
#include "support/report_recorder.h"

#include "support/wait.h"

#include <QCoreApplication>

ReportRecorder::ReportRecorder(std::function<void(const WorkerReport&)> onReport)
    : onReport_(std::move(onReport)) {
    sink_.SetHandler([this](const WorkerReport& r) {
        reports_.append(r);
        if (onReport_)
            onReport_(r);
    });
}

// The handler captures `this`, so it is detached before the list it appends to is destroyed.
ReportRecorder::~ReportRecorder() {
    sink_.DetachHandler();
}

bool ReportRecorder::WaitFor(std::initializer_list<int> finalCodes, int timeoutMs) {
    // Searches the whole list, so a final report that came before the wait began counts too.
    auto done = [&] {
        for (const WorkerReport& r : reports_) {
            for (int code : finalCodes) {
                if (r.code == code)
                    return true;
            }
        }
        return false;
    };
    WaitUntil(done, timeoutMs);
    // Let anything posted right before the final report arrive too.
    QCoreApplication::processEvents();
    return done();
}

QList<int> ReportRecorder::Codes() const {
    QList<int> codes;
    for (const WorkerReport& r : reports_)
        codes << r.code;
    return codes;
}

QList<qintptr> ReportRecorder::Details() const {
    QList<qintptr> details;
    for (const WorkerReport& r : reports_)
        details << r.detail;
    return details;
}
