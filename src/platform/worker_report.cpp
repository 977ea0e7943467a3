#include "platform/worker_report.h"

#include <QMetaObject>
#include <QThread>

void WorkerReportSink::SetHandler(Handler handler) {
    QMutexLocker lock(&mutex_);
    detached_ = !handler;
    handler_ = std::move(handler);
}

bool WorkerReportSink::Send(int message, int code, qintptr detail) {
    const WorkerReport report{message, code, detail};
    {
        QMutexLocker lock(&mutex_);
        if (detached_)
            return false;
    }
    if (QThread::currentThread() == thread())
        return Handle(report);
    bool handled = false;
    QMetaObject::invokeMethod(
        this, [this, report, &handled] { handled = Handle(report); }, Qt::BlockingQueuedConnection);
    return handled;
}

bool WorkerReportSink::SendThen(int message, int code, qintptr detail,
                                const std::function<void()>& then) {
    const WorkerReport report{message, code, detail};
    {
        QMutexLocker lock(&mutex_);
        if (detached_)
            return false;
    }
    const auto run = [this, &report, &then] {
        if (!Handle(report))
            return false;
        then();
        return true;
    };
    if (QThread::currentThread() == thread())
        return run();
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&] { ran = run(); }, Qt::BlockingQueuedConnection);
    return ran;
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
        handler = handler_;
    }
    if (!handler)
        return false;
    handler(report);
    emit reportHandled(report);
    return true;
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
