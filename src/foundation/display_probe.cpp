/*
 * Answers whether a window could open by trying to connect, not just by looking at environment
 * variables. DisplayAvailable tries the cheapest evidence first and stops at the first success: a
 * chosen Qt platform, then the Wayland socket, then the X server. The connections carry no data
 * and are closed at once, and no state is kept, so every call probes afresh.
 */
#include "display_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vd {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A path socket, or with abstract set one in Linux's abstract namespace (where X servers listen
// too).
bool connectsToUnixSocket(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name in the abstract namespace starts with a zero byte; the zeroed address already has it,
    // so the path is copied one byte further on.
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A path socket's length counts the closing zero byte, but in an abstract name every counted
    // byte is part of the name, so connect gets one less there. For "/tmp/.X11-unix/X0" (17
    // characters) both forms come to 20: 2 + 17 + 1 and 2 + 1 + 17.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), length - (abstract ? 1 : 0)) == 0;
    close(fd);
    return connected;
}

bool connectsToTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // A host that does not answer must not hold the program's start for minutes.
        const timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        connected = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

bool waylandReachable(const std::string& display) {
    if (display.starts_with('/'))
        return connectsToUnixSocket(display, false);
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && connectsToUnixSocket(runtime + "/" + display, false);
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" means this machine's socket.
bool x11Reachable(const std::string& display) {
    // The last colon is the separator, as the host may hold colons itself. "localhost:10.0" gives
    // host "localhost" and number 10, since atoi stops at the dot, and so TCP port 6010.
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    const int number = std::atoi(display.c_str() + colon + 1);
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        return connectsToUnixSocket(socket, true) || connectsToUnixSocket(socket, false);
    }
    return connectsToTcp(host, 6000 + number);
}

} // namespace

bool DisplayAvailable() {
    if (!variable("QT_QPA_PLATFORM").empty())
        return true;
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (!wayland.empty() && waylandReachable(wayland))
        return true;
    const std::string x11 = variable("DISPLAY");
    return !x11.empty() && x11Reachable(x11);
}

} // namespace vd
