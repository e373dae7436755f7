// RepeatLinkFactory with stand-in renderers running as real processes on the loopback interface.
// The stand-in library notes every search ("instances" in query.log) and every connect call
// (connect.log), which is how these tests see what the factory did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RepeatLinkFactory.h"
#include "live_harness.h"
#include "test_files.h"

using kiv::RepeatLinkFactory;
using standin::Installation;
using standin::LiveWorld;
using Lines = std::vector<std::string>;

namespace {

const std::string kFailed = RepeatLinkFactory::kPrefix;

// The factory as the tests configure it: small waits, so that no test waits long.
void quick(RepeatLinkFactory& factory, unsigned attempts = 4, unsigned delay_ms = 20) {
    factory.set_attempts(attempts);
    factory.set_retry_delay(delay_ms);
}

Installation with_ports(std::optional<std::string> first, std::optional<std::string> last) {
    Installation i;
    i.tether_port = std::move(first);
    i.tether_max_port = std::move(last);
    return i;
}

std::string port_text(int port) { return "\"" + std::to_string(port) + "\""; }

// A readable file that is no program: the registry accepts it, starting it fails.
std::string not_a_program(const LiveWorld& world) {
    const auto path = world.root() / "RayDeck.exe";
    testing_support::write_file(path, "not a program");
    return path.string();
}

}  // namespace

TEST(RepeatLink, ConnectsOnceByNameToTheAnnouncedPort) {
    LiveWorld world;
    world.install({Installation{}});
    const auto pid = world.start_renderer();
    ASSERT_GT(pid, 0);
    const int port = standin::read_instance(world.instances(), pid)->listen_port;

    RepeatLinkFactory factory;
    quick(factory);
    factory.set_id(77);
    kivScene_api* api = factory.get_api();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(factory.get_error(), "");
    EXPECT_EQ(world.notes("connect.log"), Lines{"localhost " + std::to_string(port) + " 4 ok"});
    EXPECT_EQ(world.count_notes("query.log", "instances"), 1);

    // A second get_api clears the error and connects nothing new.
    EXPECT_EQ(factory.get_api(), api);
    EXPECT_EQ(world.notes("connect.log").size(), 1u);

    // Closing disconnects (the renderer stores the session under the factory's id) and unloads.
    factory.close();
    EXPECT_NE(standin::read_scene(world.instances(), pid)->find("session=\"77\""),
              std::string::npos);
    EXPECT_EQ(world.count_notes("library.log", "release"), 1);
    factory.close();  // nothing connected any more
    EXPECT_EQ(world.count_notes("library.log", "release"), 1);
}

TEST(RepeatLink, AFailedConnectToTheAnnouncedPortDoesNotTryTheRegistryPorts) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    world.install({with_ports(standin::dword(port), standin::dword(port))});
    // The chosen instance closes every connection on the port it announces; another renderer,
    // announcing no port, would answer on the registry's port.
    const auto refusing = world.start_renderer({{"STANDIN_REFUSE", "1"}});
    ASSERT_GT(refusing, 0);
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_PORT", std::to_string(port)}, {"STANDIN_TETHER_PORT", "-1"}}),
              0);
    const int announced = standin::read_instance(world.instances(), refusing)->listen_port;

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), kFailed + RepeatLinkFactory::kNoPort);
    EXPECT_EQ(world.notes("connect.log"),
              Lines{"localhost " + std::to_string(announced) + " 4 failed"});
    // The live library stays loaded; only closing a connection unloads it.
    EXPECT_TRUE(standin::library_loaded(standin::library_folder("v6") / "kivraydecklive6_64.so"));
    EXPECT_EQ(world.count_notes("library.log", "release"), 0);
}

TEST(RepeatLink, NothingIsHandedOverWhereNothingListensOnTheAnnouncedPort) {
    LiveWorld world;
    const int port = standin::free_port_run(2);
    const int closed = port + 1;
    world.install({with_ports(standin::dword(port), standin::dword(port))});
    // It listens on a registry port but announces a port where nothing listens.
    ASSERT_GT(world.start_renderer({{"STANDIN_PORT", std::to_string(port)},
                                    {"STANDIN_TETHER_PORT", std::to_string(closed)}}),
              0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), kFailed + RepeatLinkFactory::kNoPort);
    EXPECT_TRUE(world.notes("connect.log").empty());
}

TEST(RepeatLink, ALiveObjectWithoutSceneApiIsReported) {
    LiveWorld world;
    Installation installation;
    installation.bin_folder = standin::library_folder("nullscene").string();
    world.install({installation});
    ASSERT_GT(world.start_renderer(), 0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(
        factory.get_error(),
        "Failed to connect. Could not get a scene api. Please check your RayDeck installation.\n");
    EXPECT_TRUE(world.notes("connect.log").empty());
}

TEST(RepeatLink, TheVersionRangeReachesTheSearch) {
    LiveWorld world;
    Installation installation;
    installation.version = 12;
    world.install({installation});
    ASSERT_GT(world.start_renderer({{"STANDIN_VERSION", "11.0"}}), 0);

    RepeatLinkFactory newer;
    newer.set_version_range(12, 20);
    EXPECT_FALSE(newer.probe()) << "the running version 11 is not accepted";
    EXPECT_EQ(world.count_notes("query.log", "open"), 0);
    RepeatLinkFactory older;
    older.set_version_range(11, 20);
    EXPECT_TRUE(older.probe());
    EXPECT_EQ(world.count_notes("query.log", "open"), 1);
}

TEST(RepeatLink, RegistryPortsAreTriedInOrderByAddress) {
    LiveWorld world;
    const int first = standin::free_port_run(4);
    ASSERT_GT(first, 0);
    Installation installation = with_ports(port_text(first), port_text(first + 3));
    // No instance is chosen: the launch fails, and every renderer announces no port to use.
    installation.bin_name = not_a_program(world);
    world.install({installation});
    // Two renderers that close every connection at once, a port where nothing listens (never
    // handed to the live library), and one that answers.
    for (int port : {first, first + 1})
        ASSERT_GT(world.start_renderer({{"STANDIN_PORT", std::to_string(port)},
                                        {"STANDIN_TETHER_PORT", "-1"},
                                        {"STANDIN_REFUSE", "1"}}),
                  0);
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_PORT", std::to_string(first + 3)}, {"STANDIN_TETHER_PORT", "-1"}}),
              0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_NE(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), RepeatLinkFactory::kLaunchFailed);
    EXPECT_EQ(world.notes("connect.log"),
              (Lines{"127.0.0.1 " + std::to_string(first) + " 1 failed",
                     "127.0.0.1 " + std::to_string(first + 1) + " 1 failed",
                     "127.0.0.1 " + std::to_string(first + 3) + " 1 ok"}));
}

TEST(RepeatLink, WithoutTheLastRegistryPortNoPortIsTried) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    world.install({with_ports(port_text(port), std::nullopt)});
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_PORT", std::to_string(port)}, {"STANDIN_TETHER_PORT", "0"}}),
              0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), kFailed + RepeatLinkFactory::kNoPort);
    EXPECT_TRUE(world.notes("connect.log").empty());
}

TEST(RepeatLink, LaunchesRayDeckAndFindsItOnALaterSearch) {
    LiveWorld world;
    world.install({Installation{}});
    world.set_env("STANDIN_ANNOUNCE_DELAY_MS", "50");

    RepeatLinkFactory factory;
    quick(factory, 30, 20);
    ASSERT_NE(factory.get_api(), nullptr) << factory.get_error();
    const auto instances = standin::read_instances(world.instances());
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(world.notes("connect.log"),
              Lines{"localhost " + std::to_string(instances[0].listen_port) + " 4 ok"});
    // One search before the launch, then at least one more; never more than the attempts allow.
    const int searches = world.count_notes("query.log", "instances");
    EXPECT_GE(searches, 2);
    EXPECT_LE(searches, 30);
}

TEST(RepeatLink, ALaunchedRayDeckThatNeverShowsUpLeavesTheRegistryPorts) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    world.install({with_ports(standin::dword(port), standin::dword(port))});
    // On the registry's port a renderer that announces no port to use and closes every
    // connection, so the port's connect is seen failing.
    ASSERT_GT(world.start_renderer({{"STANDIN_PORT", std::to_string(port)},
                                    {"STANDIN_TETHER_PORT", "-1"},
                                    {"STANDIN_REFUSE", "1"}}),
              0);
    world.set_env("STANDIN_ANNOUNCE_DELAY_MS", "60000");

    RepeatLinkFactory factory;
    quick(factory, 4, 10);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), kFailed + RepeatLinkFactory::kNoPort);
    // One search before the launch and attempts - 1 after it.
    EXPECT_EQ(world.count_notes("query.log", "instances"), 4);
    EXPECT_EQ(world.notes("connect.log"), Lines{"127.0.0.1 " + std::to_string(port) + " 1 failed"});
    EXPECT_TRUE(world.wait_for_started(2, std::chrono::seconds(5))) << "RayDeck was launched";
}

TEST(RepeatLink, EachSearchAfterTheLaunchComesWithoutAPauseBeforeItAndOneAfterIt) {
    constexpr unsigned kPauseMs = 700;
    LiveWorld world;
    world.install({with_ports(std::nullopt, std::nullopt)});
    world.set_env("STANDIN_ANNOUNCE_DELAY_MS", "60000");

    RepeatLinkFactory factory;
    quick(factory, 3, kPauseMs);
    EXPECT_EQ(factory.get_api(), nullptr);
    const std::int64_t returned = standin::steady_ms();
    // One search before the launch, then attempts - 1 after it, each followed by the pause.
    std::vector<std::int64_t> at;
    for (const std::string& note : world.notes("searches.log")) at.push_back(std::stoll(note));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_LT(at[1] - at[0], kPauseMs) << "the launch is followed by a search at once";
    EXPECT_GE(at[2] - at[1], kPauseMs);
    EXPECT_GE(returned - at[2], kPauseMs) << "the last search has its pause too";
}

TEST(RepeatLink, AttemptsOfOneOrLessSearchOnlyBeforeTheLaunch) {
    for (unsigned attempts : {0u, 1u}) {
        LiveWorld world;
        world.install({with_ports(std::nullopt, std::nullopt)});
        world.set_env("STANDIN_ANNOUNCE_DELAY_MS", "60000");
        RepeatLinkFactory factory;
        quick(factory, attempts, 10);
        EXPECT_EQ(factory.get_api(), nullptr);
        EXPECT_EQ(world.count_notes("query.log", "instances"), 1) << attempts;
    }
}

TEST(RepeatLink, AFailedLaunchStillTriesTheRegistryPortsAndKeepsItsMessage) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    Installation installation = with_ports(standin::dword(port), standin::dword(port));
    installation.bin_name = not_a_program(world);
    world.install({installation});
    // Running, but never chosen: it announces no usable port.
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_PORT", std::to_string(port)}, {"STANDIN_TETHER_PORT", "-1"}}),
              0);

    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_NE(factory.get_api(), nullptr);
    EXPECT_EQ(factory.get_error(), RepeatLinkFactory::kLaunchFailed);
    EXPECT_EQ(world.notes("connect.log"), Lines{"127.0.0.1 " + std::to_string(port) + " 1 ok"});
    EXPECT_EQ(world.count_notes("query.log", "open"), 0) << "tether port -1 is never opened";
}

TEST(RepeatLink, WithoutInstallationThereIsNoQueryApi) {
    LiveWorld world;
    RepeatLinkFactory factory;
    quick(factory);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(
        factory.get_error(),
        "Failed to connect. Could not get a query api. Please check your RayDeck installation.\n");
    EXPECT_FALSE(factory.probe());
    EXPECT_EQ(factory.get_error(), RepeatLinkFactory::kNoQueryApi);
}

TEST(RepeatLink, ProbeFindsTheModelAndLeavesTheLibraryLoaded) {
    LiveWorld world;
    world.install({Installation{}});
    const char* const shows =
        "<scene><modelsets><modelset modelset=\"active\"><node "
        "name=\"Bracket\"/></modelset></modelsets></scene>";
    ASSERT_GT(world.start_renderer({{"STANDIN_SCENE_XML", shows}}), 0);
    {
        RepeatLinkFactory factory;
        factory.set_model_name("Bracket");
        EXPECT_TRUE(factory.probe());
        EXPECT_TRUE(factory.model_loaded());
        RepeatLinkFactory other;
        other.set_model_name("Housing");
        EXPECT_FALSE(other.probe()) << "a busy scene without the model, any instance not allowed";
        EXPECT_FALSE(other.model_loaded());
    }
    // Nothing was connected or launched, and the destroyed factories left the library loaded.
    EXPECT_TRUE(world.notes("connect.log").empty());
    EXPECT_EQ(standin::started_processes(world.instances()).size(), 1u);
    EXPECT_EQ(world.notes("library.log").size(), 1u);
}
