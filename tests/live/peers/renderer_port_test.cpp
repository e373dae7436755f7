// The live scene goes only to the renderer it is meant for: a port held by any other process is
// never handed to the live library. Here the other process is the test itself, which listens on
// a port of the loopback interface and must never see a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RepeatLinkFactory.h"
#include "kiv_port_listeners.h"
#include "live_harness.h"
#include "loopback_socket.h"

using kiv::RepeatLinkFactory;
using standin::Installation;
using standin::LiveWorld;
using Lines = std::vector<std::string>;

namespace {

void quick(RepeatLinkFactory& factory) {
    factory.set_attempts(4);
    factory.set_retry_delay(20);
}

std::string port_text(int port) { return "\"" + std::to_string(port) + "\""; }

// Whether the system names the owners of sockets (Wine's tables name none, and the check is then
// not made).
bool owners_told(int port) { return kiv::loopback_listeners(port, port, 0).owners_told; }

constexpr const char* kNoOwners = "this system does not tell who holds a socket; not run";

}  // namespace

TEST(RendererPort, AnAnnouncedPortHeldByAnotherProcessIsRefusedWithWhatWasFound) {
    LiveWorld world;
    const int squatted = standin::free_port_run(2);
    ASSERT_GT(squatted, 0);
    standin::Listener squatter = standin::Listener::open(squatted);
    ASSERT_TRUE(squatter.valid());
    if (!owners_told(squatted)) GTEST_SKIP() << kNoOwners;
    world.install({Installation{}});
    // The renderer listens beside the port it announces, where another process listens.
    const auto pid = world.start_renderer({{"STANDIN_PORT", std::to_string(squatted + 1)},
                                           {"STANDIN_TETHER_PORT", std::to_string(squatted)}});
    ASSERT_GT(pid, 0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    const std::string error = factory.get_error();
    const std::string start =
        RepeatLinkFactory::kPrefix + ("Port " + std::to_string(squatted) + " is held by ");
    const std::string end =
        ", not by RayDeck's process " + std::to_string(pid) + "; nothing was sent to it.";
    EXPECT_EQ(error.substr(0, start.size()), start) << error;
    ASSERT_GE(error.size(), end.size());
    EXPECT_EQ(error.substr(error.size() - end.size()), end) << error;
    EXPECT_TRUE(world.notes("connect.log").empty()) << "the port never reached the live library";
    EXPECT_FALSE(squatter.accept(0).valid()) << "the other process was connected to";
}

TEST(RendererPort, TheRegistryPortsPassOverAPortOfAnotherProcess) {
    LiveWorld world;
    const int first = standin::free_port_run(3);
    ASSERT_GT(first, 0);
    standin::Listener squatter = standin::Listener::open(first);
    ASSERT_TRUE(squatter.valid());
    if (!owners_told(first)) GTEST_SKIP() << kNoOwners;
    Installation installation;
    installation.tether_port = port_text(first);
    installation.tether_max_port = port_text(first + 2);
    world.install({installation});
    const auto pid = world.start_renderer(
        {{"STANDIN_PORT", std::to_string(first + 2)}, {"STANDIN_TETHER_PORT", "0"}});
    ASSERT_GT(pid, 0);

    RepeatLinkFactory factory;
    quick(factory);
    factory.set_id(31);
    ASSERT_NE(factory.get_api(), nullptr) << factory.get_error();
    EXPECT_EQ(factory.get_error(), "");
    // Nothing listens on the middle port: it is not handed over either.
    EXPECT_EQ(world.notes("connect.log"),
              Lines{"127.0.0.1 " + std::to_string(first + 2) + " 1 ok"});
    factory.close();
    EXPECT_NE(standin::read_scene(world.instances(), pid)->find("session=\"31\""),
              std::string::npos);
    EXPECT_FALSE(squatter.accept(0).valid()) << "the other process was connected to";
    EXPECT_NE(world.log_text().find("Port " + std::to_string(first) + " is held by "),
              std::string::npos)
        << world.log_text();
}
