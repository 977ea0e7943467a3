/*
 * One thread sleeps until Arm sets a deadline, then until that passes or Arm, Disarm or the
 * destructor changes the state under mutex_; expired_ is never cleared, so onExpiry_ runs at most
 * once.
 */
#include "catalogue/server/connection/server_watchdog.h"

ServerWatchdog::ServerWatchdog(std::chrono::milliseconds limit, std::function<void()> onExpiry)
    : limit_(limit), onExpiry_(std::move(onExpiry)), thread_([this] { Watch(); }) {}

ServerWatchdog::~ServerWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ServerWatchdog::Arm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_all();
}

void ServerWatchdog::Disarm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

bool ServerWatchdog::Expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

void ServerWatchdog::Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (armed_ && !expired_); });
        if (stopping_)
            return;
        const auto deadline = deadline_;
        if (changed_.wait_until(lock, deadline,
                                [&] { return stopping_ || !armed_ || deadline_ != deadline; }))
            continue; // disarmed or armed anew in time
        expired_ = true;
        // The lock is dropped during the callback, so that Arm, Disarm and Expired can proceed
        // from it or from the caller it wakes; expired_ is already set by then.
        lock.unlock();
        onExpiry_();
        lock.lock();
    }
}
