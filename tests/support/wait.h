#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// Handles the test thread's events until `done` holds or `timeoutMs` have
// passed; returns whether it holds. Rounds are `pauseMs` apart (QTest's
// qWaitFor sleeps 10 ms between them), so a worker's reports are handled
// about as they arrive without the wait spinning a core.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000, int pauseMs = 1) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(pauseMs);
    }
    return true;
}
