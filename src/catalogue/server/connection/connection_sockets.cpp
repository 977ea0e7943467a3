/*
 * Finds a connection's sockets by comparing two snapshots of the process's descriptors in
 * /proc/self/fd, one taken before the driver opens the connection and one after. While the driver
 * is still opening, a watchdog can take the same difference and shut what it finds, which makes
 * the blocked call return. The results are plain descriptor numbers; nothing here closes them.
 */
#include "catalogue/server/connection/connection_sockets.h"

#include "catalogue/server/connection/server_watchdog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::mutex& OpeningMutex() {
    static std::mutex mutex;
    return mutex;
}

// A socket that can reach a catalogue server: TCP, or PostgreSQL's local
// socket ("/run/postgresql/.s.PGSQL.5432").
bool IsServerSocket(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    if (address.ss_family == AF_INET || address.ss_family == AF_INET6)
        return true;
    if (address.ss_family != AF_UNIX)
        return false;
    // The client end of a local socket normally has no path, so the server's path is read from the
    // peer. An unconnected socket has no peer and is left out.
    sockaddr_un peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    return std::strstr(peer.sun_path, ".s.PGSQL.") != nullptr;
}

} // namespace

std::vector<int> ConnectionSockets::Now() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return fds;
    // Reading the directory needs a descriptor of its own, which would otherwise be listed too.
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", where no digits are read.
        if (end == entry->d_name || *end != 0 || fd == own)
            continue;
        char target[64];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        // Another thread may have closed the descriptor since it was listed.
        if (n <= 0)
            continue;
        target[n] = 0; // readlink does not end it
        if (std::strncmp(target, "socket:", 7) == 0 && IsServerSocket(int(fd)))
            fds.push_back(int(fd));
    }
    ::closedir(dir);
    // Since relies on this order: set_difference needs both lists sorted, and readdir promises
    // none.
    std::sort(fds.begin(), fds.end());
    return fds;
}

// With 5 and 9 before and 5, 9 and 12 now, the result is 12.
std::vector<int> ConnectionSockets::Since(const std::vector<int>& before) {
    const std::vector<int> now = Now();
    std::vector<int> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

ConnectionSockets ConnectionSockets::OpenTracked(const std::function<void()>& open,
                                                 std::chrono::milliseconds limit, bool* expired) {
    std::lock_guard lock(OpeningMutex());
    const std::vector<int> before = Now();
    {
        // The difference is taken when the limit expires, as no socket exists yet when the
        // watchdog is set up.
        ServerWatchdog opening(limit, [&before] { ShutDown(Since(before)); });
        const ServerWatchdog::Scope scope(&opening);
        open();
        *expired = opening.Expired();
    }
    ConnectionSockets sockets;
    sockets.fds_ = Since(before);
    return sockets;
}

void ConnectionSockets::ShutDown(const std::vector<int>& fds) {
    for (const int fd : fds)
        ::shutdown(fd, SHUT_RDWR);
}
