// Faults of the live path, end to end through the stand-in live library and renderer: a live
// library that is missing or cannot start, a renderer that refuses the connection, and one that
// drops it in the middle of a scene. The host gets -1 and a message where it can, its later calls
// return without waiting on a dead peer, nothing crashes, and the next connection works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "RepeatLinkFactory.h"
#include "error_text.h"
#include "host_state.h"
#include "live_harness.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"
#include "wire.h"

using kiv::RepeatLinkFactory;
using standin::Installation;
using standin::LiveWorld;

namespace {

using testing_support::Wide;

int connect(char (&error)[160]) {
    std::memset(error, '#', sizeof error);
    return connectToRaydeck(Wide("Bracket"), error, sizeof error, 1, 0.001f, 7, 20, true,
                            Wide("Front"), 5, "2022");
}

std::string message(const char (&error)[160]) {
    return std::string(error, std::find(error, error + sizeof error, '\0'));
}

const double kShift[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};

// A model of a few hundred operations, with shaders whose handles the renderer answers.
void send_model() {
    for (unsigned n = 1; n <= 6; ++n) {
        setPlastic(n, Wide("Plastic " + std::to_string(n)), 0.1f * float(n), 0, 0);
        setGeneric(10 + n, Wide("Wood " + std::to_string(n)), Wide("wood.png"), true,
                   Wide("bump.png"), 0.5f, 0.4f, 0.3f);
    }
    for (int part = 0; part < 10; ++part) {
        beginGroup(Wide("Part " + std::to_string(part)));
        transform(kShift);
        beginTriangleObject(Wide("Plate"));
        addVertex(0, 0, 0);
        addVertex(1, 0, 0);
        addVertex(0, 1, 0);
        addTriangle(0, 1, 2);
        setMaterial(11 + static_cast<unsigned>(part % 6));
        unsigned id = 0;
        endTriangleObject(&id, true);
        const float warm[3] = {1, 0.5f, 0};
        addPointLight(Wide("Bulb"), 12, warm);
        endGroup();
    }
    beginCamera(Wide("Front"));
    setCamera(1, 2, 3, 0, 0, -1, 0, 1, 0, false, 45);
    endCamera();
    setProgress(Wide("done"), 1.0f);
}

// The stand-in's longest wait for an answer: a call that waited on the dead peer would take it.
constexpr std::chrono::milliseconds kPeerTimeout{standin::kPeerTimeoutMs};

}  // namespace

TEST(LiveFaults, BrokenLiveLibraryGivesTheMessageAndTheNextConnectionWorks) {
    for (const char* variant : {"missing", "noexport", "nulllive"}) {
        SCOPED_TRACE(variant);
        LiveWorld world;
        Installation broken;
        broken.bin_folder = std::string(variant) == "missing"
                                ? (world.root() / "bin without library").string()
                                : standin::library_folder(variant).string();
        std::filesystem::create_directories(broken.bin_folder);
        world.install({broken});
        ASSERT_GT(world.start_renderer(), 0);

        char error[160];
        EXPECT_EQ(connect(error), -1);
        EXPECT_EQ(message(error),
                  std::string(RepeatLinkFactory::kPrefix) + RepeatLinkFactory::kNoQueryApi);
        // The host's text is the same, as one line.
        EXPECT_EQ(testing_support::error_text() + "\n", message(error));
        send_model();  // no scene API: every call returns at once
        disconnect();
        EXPECT_EQ(sceneapi::front_end(), nullptr);
        EXPECT_EQ(testing_support::error_text() + "\n", message(error));

        world.install({Installation{}});
        EXPECT_EQ(connect(error), 0) << message(error);
        EXPECT_EQ(testing_support::error_text(), "");
        disconnect();
    }
}

TEST(LiveFaults, RefusingRendererGivesTheMessageAndLeavesNoScene) {
    LiveWorld world;
    world.install({Installation{}});
    ASSERT_GT(world.start_renderer({{"STANDIN_REFUSE", "1"}}), 0);

    char error[160];
    EXPECT_EQ(connect(error), -1);
    EXPECT_EQ(message(error), std::string(RepeatLinkFactory::kPrefix) + RepeatLinkFactory::kNoPort);
    EXPECT_EQ(testing_support::error_text(), message(error));
    EXPECT_EQ(sceneapi::scene_api(), nullptr);
    send_model();
    disconnect();
    EXPECT_EQ(sceneapi::front_end(), nullptr);
    EXPECT_EQ(sceneapi::host().factory, nullptr);

    // A newer renderer that answers is chosen next, and gets the whole scene.
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(
        world.start_renderer({{"STANDIN_VERSION", "12.0"}, {"STANDIN_OUTPUT", recording.string()}}),
        0);
    ASSERT_EQ(connect(error), 0) << message(error);
    send_model();
    disconnect();
    EXPECT_NE(testing_support::read_file(recording).find("progress \"done\" 1.000"),
              std::string::npos);
}

TEST(LiveFaults, ConnectionDroppedMidSceneKeepsWhatArrivedAndTheHostGoesOn) {
    LiveWorld world;
    world.install({Installation{}});
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_DROP_AFTER", "120"}, {"STANDIN_OUTPUT", recording.string()}}),
              0);

    char error[160];
    ASSERT_EQ(connect(error), 0) << message(error);
    const auto start = std::chrono::steady_clock::now();
    send_model();
    disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPeerTimeout);
    EXPECT_EQ(sceneapi::front_end(), nullptr);

    // The same renderer serves the next connection whole.
    ASSERT_EQ(connect(error), 0) << message(error);
    send_model();
    disconnect();

    const std::string dropped = testing_support::read_file(recording);
    const std::string whole = testing_support::read_file(recording.string() + ".2");
    ASSERT_FALSE(dropped.empty());
    EXPECT_LT(dropped.size(), whole.size());
    EXPECT_EQ(whole.compare(0, dropped.size(), dropped), 0)
        << "what arrived before the drop is kept";
    EXPECT_NE(whole.find("progress \"done\" 1.000"), std::string::npos);
}
