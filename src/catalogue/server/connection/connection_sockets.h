#pragma once

#include <chrono>
#include <functional>
#include <vector>

// The sockets a database driver opens for one connection, found by what
// appears among the process's descriptors while the connection is opened:
// drivers reached through ODBC, and any driver while it logs in, give no
// handle on their socket. Connections are opened one at a time (through
// OpenTracked), so what appears meanwhile is theirs; only sockets that can
// reach a server count (TCP, or PostgreSQL's local socket), never the
// desktop's own (D-Bus, X11).
class ConnectionSockets {
public:
    // Runs `open` with the process's other connection opens held back, and
    // notes the sockets that appeared. Should `open` still wait after
    // `limit`, the sockets that appeared are shut, so that it returns, and
    // `expired` is set.
    static ConnectionSockets OpenTracked(const std::function<void()>& open,
                                         std::chrono::milliseconds limit, bool* expired);

    const std::vector<int>& Fds() const { return fds_; }

    // The sockets that have appeared since `before` was taken.
    static std::vector<int> Since(const std::vector<int>& before);
    // The server sockets the process holds now, sorted.
    static std::vector<int> Now();

    // Shuts the sockets both ways: a call waiting on one returns at once with
    // an error. The descriptors stay open (their numbers stay the driver's).
    static void ShutDown(const std::vector<int>& fds);

private:
    std::vector<int> fds_;
};
