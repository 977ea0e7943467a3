#pragma once

#include <QMutex>
#include <QObject>
#include <functional>

// Each worker reports with a message number of its own, declared beside it
// (WM_UPDATE_CHECK in update_check.h and so on: 1124, 1224, ... apart by
// 100), and the stage codes every run shares; codes of one worker only are
// declared with its message.
enum WorkerCode : int {
    CodeStarted = 0,
    CodeProgress = 50,
    CodeFinished = 100,
    CodeFailed = 1000,
};

struct WorkerReport {
    int message = 0;
    int code = 0;
    qintptr detail = 0;
};

// Delivers worker reports to one handler on the thread this object lives on.
// A sent report blocks the worker until the handler has returned (the handler
// may then touch what the worker shares with it); a posted one is queued and
// the worker goes on at once. Once the handler is detached (the window is
// closing), reports are dropped and senders are released at once.
class WorkerReportSink : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const WorkerReport&)>;

    explicit WorkerReportSink(QObject* parent = nullptr) : QObject(parent) {}

    void SetHandler(Handler handler);
    void DetachHandler() { SetHandler(nullptr); }

    // Called from any thread.
    // Send returns false when the report was dropped: the handler is gone.
    bool Send(int message, int code, qintptr detail = 0);
    // Send, then `then` on the sink's thread right after the handler, in the
    // same wait: one trip instead of two when a worker reports and asks at once.
    // False, and `then` not run, when the handler is gone.
    bool SendThen(int message, int code, qintptr detail, const std::function<void()>& then);
    void Post(int message, int code, qintptr detail = 0);

    // Runs `request` on the sink's thread and waits for it: a worker's
    // synchronous question to the window. Returns false without running it
    // once the handler is detached (the window is gone).
    bool Call(const std::function<void()>& request);

    // Runs `request` on the sink's thread while the handler is there, else
    // here: for shared state that the window reads on its own thread, so a
    // worker's write never meets the window's read.
    void CallOrRun(const std::function<void()>& request) {
        if (!Call(request))
            request();
    }

signals:
    // After the handler has taken a report: lets observers follow a run to
    // its last report, which arrives after the worker has cleared its busy flag.
    void reportHandled(const WorkerReport& report);

private:
    bool Handle(const WorkerReport& report);
    bool Detached();
    // Runs `run` on the sink's thread, waiting for it when called from another.
    bool RunOnSinkThread(const std::function<bool()>& run);

    QMutex mutex_;
    Handler handler_;
    bool detached_ = false;
};
