#pragma once

#include <QString>
#include <exception>

// Runs a worker's work and turns every exception into a failure, so that
// none crosses threads. Returns true when `work` finished; otherwise false,
// with the reason in `failureReason` when one is wanted.
template <typename Work> bool RunGuarded(Work&& work, QString* failureReason) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        if (failureReason)
            *failureReason = QString::fromUtf8(e.what());
    } catch (...) {
        if (failureReason)
            *failureReason = QStringLiteral("unknown error");
    }
    return false;
}
