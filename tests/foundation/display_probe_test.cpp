/*
 * Checks that a display counts as available when something listens at the address the environment
 * names, or when the offscreen platform is chosen. Listener plays the server, on a Unix socket
 * path for Wayland or a local TCP port for X11, and the test points the variables at it through
 * nested ScopedEnv objects. A Listener has to be asked for ok() before use, because its
 * constructors report a failed bind in no other way.
 */
#include "display_probe.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vd {
namespace {

// A listening socket, closed with the scope.
class Listener {
public:
    // On a path.
    explicit Listener(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and its last byte is left out of the copy, so the path stays
        // terminated; a longer path is cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(fd_, 1) == 0;
    }
    // On a free TCP port of 127.0.0.1 at or above 6000.
    Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        for (port_ = 6090; port_ < 6190 && !ok_; ++port_) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(fd_, 1) == 0;
        }
        // The loop's ++port_ also runs after the successful bind: with 6090 taken, 6091 succeeds,
        // port_ becomes 6092, and this step brings it back.
        --port_;
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int fd_;
    bool ok_ = false;
    int port_ = 0;
};

TEST(DisplayProbe, ADisplayCountsOnlyWhenItsServerAnswers) {
    test::TempDir dir;
    test::ScopedEnv platform("QT_QPA_PLATFORM", nullptr), x11("DISPLAY", nullptr),
        wayland("WAYLAND_DISPLAY", nullptr), runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    EXPECT_FALSE(DisplayAvailable());
    {
        test::ScopedEnv empty("DISPLAY", "");
        EXPECT_FALSE(DisplayAvailable());
    }
    {
        // A stale display: set, but nobody listens.
        test::ScopedEnv stale("DISPLAY", "127.0.0.1:189"), gone("WAYLAND_DISPLAY", "wayland-9");
        EXPECT_FALSE(DisplayAvailable());
    }
    {
        Listener compositor(dir.file("wayland-1"));
        ASSERT_TRUE(compositor.ok());
        test::ScopedEnv named("WAYLAND_DISPLAY", "wayland-1");
        EXPECT_TRUE(DisplayAvailable());
        test::ScopedEnv absolute("WAYLAND_DISPLAY", dir.file("wayland-1").c_str());
        EXPECT_TRUE(DisplayAvailable());
    }
    {
        Listener server;
        ASSERT_TRUE(server.ok());
        test::ScopedEnv display("DISPLAY",
                                ("127.0.0.1:" + std::to_string(server.port() - 6000)).c_str());
        EXPECT_TRUE(DisplayAvailable());
    }
    test::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    EXPECT_TRUE(DisplayAvailable());
}

} // namespace
} // namespace vd
