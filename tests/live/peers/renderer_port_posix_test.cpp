// Two local users: another user listens on the first of the registry's ports while no running
// instance announces a port, so the library walks the range without a process id to check and
// trusts only listeners of its own user. Playing the other user takes root (a child process drops
// to the unprivileged uid 65534); elsewhere these tests are skipped.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RepeatLinkFactory.h"
#include "live_harness.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

using standin::Installation;
using standin::LiveWorld;
using testing_support::Wide;

namespace {

constexpr uid_t kOtherUser = 65534;

// A listener on a loopback port, run by another user in a child process, that takes every
// connection and counts the bytes it is sent until it is told to stop.
class OtherUsersListener {
  public:
    explicit OtherUsersListener(int port) {
        int ready[2], stop[2], count[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(count) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::close(count[0]);
            serve(port, ready[1], stop[0], count[1]);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        ::close(count[1]);
        stop_ = stop[1];
        count_ = count[0];
        char byte = 0;
        listening_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
        ::close(ready[0]);
    }
    ~OtherUsersListener() { bytes_received(); }
    OtherUsersListener(const OtherUsersListener&) = delete;
    OtherUsersListener& operator=(const OtherUsersListener&) = delete;

    bool listening() const { return listening_; }

    // Stops the listener; what it was sent in all.
    std::uint64_t bytes_received() {
        if (pid_ <= 0) return total_;
        ::close(stop_);
        std::uint64_t total = 0;
        if (::read(count_, &total, sizeof total) == sizeof total) total_ = total;
        ::close(count_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return total_;
    }

  private:
    // The child: system calls only, then _exit.
    [[noreturn]] static void serve(int port, int ready, int stop, int count) {
        const gid_t group = kOtherUser;
        const bool dropped =
            ::setgroups(1, &group) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool listening =
            dropped && listener >= 0 &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 8) == 0;
        [[maybe_unused]] ssize_t n = ::write(ready, listening ? "y" : "n", 1);
        std::uint64_t total = 0;
        std::vector<int> peers;
        while (listening) {
            std::vector<pollfd> waits{{stop, POLLIN, 0}, {listener, POLLIN, 0}};
            for (int peer : peers) waits.push_back({peer, POLLIN, 0});
            if (::poll(waits.data(), waits.size(), 20000) <= 0 || waits[0].revents) break;
            if (waits[1].revents) {
                const int peer = ::accept(listener, nullptr, nullptr);
                if (peer >= 0) peers.push_back(peer);
            }
            for (std::size_t i = 2; i < waits.size(); ++i) {
                if (!waits[i].revents) continue;
                char buffer[4096];
                const ssize_t got = ::read(waits[i].fd, buffer, sizeof buffer);
                if (got > 0) total += static_cast<std::uint64_t>(got);
            }
        }
        n = ::write(count, &total, sizeof total);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int stop_ = -1;
    int count_ = -1;
    bool listening_ = false;
    std::uint64_t total_ = 0;
};

// A registry whose launch fails (its program is no program) and whose port range is given, so the
// range is walked with no instance, and so no process id, to check against.
void install_range(LiveWorld& world, int first, int last) {
    Installation installation;
    installation.bin_name = (world.root() / "registry.reg").string();
    installation.tether_port = standin::dword(first);
    installation.tether_max_port = standin::dword(last);
    world.install({installation});
}

void send_small_model() {
    beginGroup(Wide("Bracket"));
    beginTriangleObject(Wide("Plate"));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
    unsigned id = 0;
    endTriangleObject(&id, true);
    endGroup();
}

// A listener of this process on [::1]:port only, which a connection to "localhost" may reach
// first; -1 when the system has no IPv6 loopback.
int listen_on_ipv6_loopback(int port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class TwoUsers : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root; not run";
    }
};

}  // namespace

TEST_F(TwoUsers, AnotherUsersListenerOnTheOnlyPortGetsNothingAndTheConnectFails) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    ASSERT_GT(port, 0);
    install_range(world, port, port);
    OtherUsersListener other(port);
    ASSERT_TRUE(other.listening());

    char error[512] = "";
    EXPECT_EQ(connectToRaydeck(Wide("Bracket"), error, sizeof error, 1, 0.001f, 7, 20, false,
                               Wide("Front"), 5, "2022"),
              -1);
    send_small_model();
    disconnect();
    EXPECT_EQ(other.bytes_received(), 0u);
    EXPECT_TRUE(world.notes("connect.log").empty()) << "the port reached the live library";
    const std::string expected = std::string(kiv::RepeatLinkFactory::kPrefix) +
                                 kiv::RepeatLinkFactory::kNoPort + " Port " + std::to_string(port) +
                                 " is held by user " + std::to_string(kOtherUser) +
                                 ", not by this user; nothing was sent to it.";
    EXPECT_EQ(std::string(error), expected);
    std::printf("connectToRaydeck: %s\n", error);
}

TEST_F(TwoUsers, ARendererOfTheSameUserAfterAnotherUsersPortReceivesTheModel) {
    LiveWorld world;
    const int first = standin::free_port_run(2);
    ASSERT_GT(first, 0);
    install_range(world, first, first + 1);
    OtherUsersListener other(first);
    ASSERT_TRUE(other.listening());
    const auto recording = world.root() / "received.rds";
    // Listed with no port to use, so not chosen: the range is walked.
    ASSERT_GT(world.start_renderer({{"STANDIN_PORT", std::to_string(first + 1)},
                                    {"STANDIN_TETHER_PORT", "-1"},
                                    {"STANDIN_OUTPUT", recording.string()}}),
              0);

    char error[512] = "";
    // The failed launch is the result; the registry port that answered still takes the scene.
    EXPECT_EQ(connectToRaydeck(Wide("Bracket"), error, sizeof error, 1, 0.001f, 7, 20, false,
                               Wide("Front"), 5, "2022"),
              -1);
    EXPECT_STREQ(error, kiv::RepeatLinkFactory::kLaunchFailed);
    send_small_model();
    disconnect();
    EXPECT_EQ(other.bytes_received(), 0u);
    EXPECT_EQ(world.notes("connect.log"),
              std::vector<std::string>{"127.0.0.1 " + std::to_string(first + 1) + " 1 ok"});
    EXPECT_NE(testing_support::read_file(recording).find("\"Plate\""), std::string::npos);
}

// The renderer holds 127.0.0.1 of its port, someone else [::1] of the same port: "localhost" could
// lead to either, so the port is refused.
TEST(RendererPortIpv6, AnIpv6LoopbackListenerBesideTheRenderersPortIsRefused) {
    LiveWorld world;
    world.install({Installation{}});
    const int port = standin::free_port_run(1);
    ASSERT_GT(port, 0);
    const int squatter = listen_on_ipv6_loopback(port);
    if (squatter < 0) GTEST_SKIP() << "no IPv6 loopback here; not run";
    const auto pid = world.start_renderer({{"STANDIN_PORT", std::to_string(port)}});
    ASSERT_GT(pid, 0);

    kiv::RepeatLinkFactory factory;
    factory.set_attempts(2);
    factory.set_retry_delay(10);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), std::string(kiv::RepeatLinkFactory::kPrefix) + "Port " +
                                       std::to_string(port) + " is held by user " +
                                       std::to_string(::geteuid()) + ", not by RayDeck's process " +
                                       std::to_string(pid) + "; nothing was sent to it.");
    EXPECT_TRUE(world.notes("connect.log").empty());
    ::close(squatter);
}

TEST_F(TwoUsers, AnotherUsersListenerOnTheAnnouncedPortGetsNothing) {
    LiveWorld world;
    world.install({Installation{}});
    const int port = standin::free_port_run(2);
    ASSERT_GT(port, 0);
    OtherUsersListener other(port);
    ASSERT_TRUE(other.listening());
    // The chosen instance listens beside the port it announces.
    const auto pid = world.start_renderer({{"STANDIN_PORT", std::to_string(port + 1)},
                                           {"STANDIN_TETHER_PORT", std::to_string(port)}});
    ASSERT_GT(pid, 0);

    char error[512] = "";
    EXPECT_EQ(connectToRaydeck(Wide("Bracket"), error, sizeof error, 1, 0.001f, 7, 20, false,
                               Wide("Front"), 5, "2022"),
              -1);
    send_small_model();
    disconnect();
    EXPECT_EQ(other.bytes_received(), 0u);
    EXPECT_TRUE(world.notes("connect.log").empty()) << "the port reached the live library";
    EXPECT_EQ(std::string(error), std::string(kiv::RepeatLinkFactory::kPrefix) + "Port " +
                                      std::to_string(port) + " is held by user " +
                                      std::to_string(kOtherUser) + ", not by RayDeck's process " +
                                      std::to_string(pid) + "; nothing was sent to it.");
    std::printf("connectToRaydeck: %s\n", error);
}
