#include "platform/worker_report.h"

#include <QMetaObject>
#include <QThread>

void WorkerReportSink::SetHandler(Handler handler) {
    QMutexLocker lock(&mutex_);
    detached_ = !handler;
    handler_ = std::move(handler);
}

void WorkerReportSink::Send(int message, int code, qintptr detail) {
    const WorkerReport report{message, code, detail};
    {
        QMutexLocker lock(&mutex_);
        if (detached_)
            return;
    }
    if (QThread::currentThread() == thread()) {
        Handle(report);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, report] { Handle(report); }, Qt::BlockingQueuedConnection);
}

void WorkerReportSink::Post(int message, int code, qintptr detail) {
    const WorkerReport report{message, code, detail};
    QMetaObject::invokeMethod(
        this, [this, report] { Handle(report); }, Qt::QueuedConnection);
}

void WorkerReportSink::Handle(const WorkerReport& report) {
    Handler handler;
    {
        QMutexLocker lock(&mutex_);
        handler = handler_;
    }
    if (handler)
        handler(report);
}

bool WorkerReportSink::Call(const std::function<void()>& request) {
    auto run = [this, &request] {
        {
            QMutexLocker lock(&mutex_);
            if (detached_ || !handler_)
                return false;
        }
        request();
        return true;
    };
    if (QThread::currentThread() == thread())
        return run();
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&] { ran = run(); }, Qt::BlockingQueuedConnection);
    return ran;
}
