#pragma once

#include <QMutex>
#include <QObject>
#include <functional>

// The message numbers the workers report with.
enum WorkerMessage : int {
    WM_UPDATE_CHECK = 1124,
    WM_CATALOGUE_DOWNLOAD = 1224,
    WM_HASH_PROGRESS = 1324,
    WM_SUBMIT_PROGRESS = 1424,
    WM_STARTUP = 1524,
};

// Stage codes carried by every report.
enum WorkerCode : int {
    CodeStarted = 0,
    CodeFileBegins = 20,
    CodeProgress = 50,
    CodeFinished = 100,
    CodeCatalogueFormatChanged = 101,
    CodeNewerClient = 102,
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
