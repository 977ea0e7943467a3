/*
 * Brings calls from worker threads onto the thread the sink lives on. Send, SendThen and Call wait
 * through RunOnSinkThread and hand back whether a handler was there; Post only queues. The mutex
 * guards handler_ and detached_ and is released before the handler or a request runs.
 */
#include "platform/worker_report.h"

#include <QMetaObject>
#include <QThread>

void WorkerReportSink::SetHandler(Handler handler) {
    QMutexLocker lock(&mutex_);
    detached_ = !handler;
    handler_ = std::move(handler);
}

bool WorkerReportSink::RunOnSinkThread(const std::function<bool()>& run) {
    // A blocking queued call to one's own thread would deadlock, so it runs directly.
    if (QThread::currentThread() == thread())
        return run();
    bool result = false;
    QMetaObject::invokeMethod(
        this, [&] { result = run(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool WorkerReportSink::Detached() {
    QMutexLocker lock(&mutex_);
    return detached_;
}

bool WorkerReportSink::Send(int message, int code, qintptr detail) {
    const WorkerReport report{message, code, detail};
    // Spares the worker the wait once detached; Handle looks again, since the handler may go in
    // between.
    if (Detached())
        return false;
    return RunOnSinkThread([&] { return Handle(report); });
}

bool WorkerReportSink::SendThen(int message, int code, qintptr detail,
                                const std::function<void()>& then) {
    const WorkerReport report{message, code, detail};
    if (Detached())
        return false;
    return RunOnSinkThread([&] {
        if (!Handle(report))
            return false;
        then();
        return true;
    });
}

void WorkerReportSink::Post(int message, int code, qintptr detail) {
    const WorkerReport report{message, code, detail};
    QMetaObject::invokeMethod(
        this, [this, report] { Handle(report); }, Qt::QueuedConnection);
}

bool WorkerReportSink::Handle(const WorkerReport& report) {
    Handler handler;
    {
        QMutexLocker lock(&mutex_);
        // Called through a copy, outside the lock, so that a handler may itself call SetHandler or
        // Send without deadlocking on the mutex.
        handler = handler_;
    }
    if (!handler)
        return false;
    handler(report);
    emit reportHandled(report);
    return true;
}

bool WorkerReportSink::Call(const std::function<void()>& request) {
    return RunOnSinkThread([&] {
        {
            QMutexLocker lock(&mutex_);
            if (detached_ || !handler_)
                return false;
        }
        request();
        return true;
    });
}
