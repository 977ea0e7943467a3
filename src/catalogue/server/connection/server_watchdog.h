#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Bounds one wait for the server at a time on one connection. Armed before a
// call that waits for an answer (a statement's first result, the next rows)
// and disarmed after it; when the limit passes first, `onExpiry` runs on the
// watchdog's own thread and must make the waiting call return, for example
// by shutting the connection's socket. A server that stops answering (a
// frozen process, a dead link that still holds the connection) then fails
// the call instead of holding the worker for ever.
class ServerWatchdog {
public:
    ServerWatchdog(std::chrono::milliseconds limit, std::function<void()> onExpiry);
    ~ServerWatchdog();
    ServerWatchdog(const ServerWatchdog&) = delete;
    ServerWatchdog& operator=(const ServerWatchdog&) = delete;

    void Arm();
    void Disarm();
    // True once the limit has passed on some wait; the connection is then
    // unusable.
    bool Expired() const;

    // Arms for the scope.
    class Scope {
    public:
        explicit Scope(ServerWatchdog* watchdog) : watchdog_(watchdog) {
            if (watchdog_)
                watchdog_->Arm();
        }
        ~Scope() {
            if (watchdog_)
                watchdog_->Disarm();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ServerWatchdog* watchdog_;
    };

private:
    void Watch();

    const std::chrono::milliseconds limit_;
    const std::function<void()> onExpiry_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool expired_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};
