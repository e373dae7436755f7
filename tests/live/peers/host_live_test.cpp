// connectToRaydeck and probeRayDeck end to end: the host's calls go through the library, the
// stand-in live library and a TCP connection into a stand-in renderer process, which records the
// scene it received with the project's text writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RepeatLinkFactory.h"
#include "host_state.h"
#include "kivscene_api_file.h"
#include "live_harness.h"
#include "registry_key.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

using standin::Installation;
using standin::LiveWorld;

namespace {

using testing_support::Wide;

// The flags of a text writer that was never given any: no indentation, text arrays.
constexpr std::uint32_t kLiveWriterFlags = kivScene_api_file::kInitialFlags;

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double kShift[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};

// One model as an add-in would send it: materials, a group with a mesh, a placed instance of it,
// a trimmed surface, three lights, a camera and a key-frame animation.
void send_model() {
    setPlastic(1, Wide("Red"), 1, 0, 0);
    setGeneric(2, Wide("Wood"), Wide("C:/textures/wood.png"), true, Wide("C:/textures/bump.png"),
               0.5f, 0.4f, 0.3f);
    beginGroup(Wide("Bracket"));
    setFlags(3);
    transform(kShift);
    setAttribute("part number", "BR-1");

    beginTriangleObject(Wide("Plate"));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addVertex(1, 1, 0);
    addNormal(0, 0, 1);
    for (float uv : {0.0f, 1.0f}) addUV(uv, 0);
    for (float uv : {0.0f, 1.0f}) addUV(uv, 1);
    addTriangle(0, 1, 2);
    addTriangle(1, 3, 2);
    addNormalIndex(0, 0, 0);
    addNormalIndex(0, 0, 0);
    addUVIndex(0, 1, 2);
    addUVIndex(1, 3, 2);
    setMaterial(1);
    unsigned plate = 0;
    endTriangleObject(&plate, true);

    beginInstanceObject(Wide("Plate copy"));
    setInstanceId(static_cast<int>(plate));
    transform(kShift);
    endInstanceObject();

    beginNURBSObject(Wide("Skin"));
    setKnotDomain(0, 1, 0, 1);
    setOrderUV(2, 2);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addUKnot(k);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addVKnot(k);
    for (int i = 0; i < 4; ++i) addControlPoint(i % 2, i / 2, 0, 1);
    beginTrim();
    addTrimCurve(1, 1);
    setTrimDomain(0, 1);
    setTrimOrder(2);
    addTrimNumKnots(4);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addTrimKnot(k);
    addTrimControlPoint(0, 0, 1);
    addTrimControlPoint(1, 1, 1);
    endTrim();
    setMaterial(2);
    unsigned skin = 0;
    endNURBSObject(&skin, true);

    const float warm[3] = {1, 0.5f, 0};
    addPointLight(Wide("Bulb"), 12.7f, warm);
    addIesLight(Wide("Spot"), Wide("C:/lights/spot.ies"));
    addLineLight(Wide("Tube"), 3, 0.1f, 2);

    beginCamera(Wide("Front"));
    setCamera(1, 2, 3, 0, 0, -1, 0, 1, 0, false, 45);
    endCamera();

    beginAnimation(Wide("Lift"), 0, 2, true);
    addFrame(0, kIdentity);
    addFrame(10, kShift);
    endAnimation();
    endGroup();
    setProgress(Wide("done"), 1.0f);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

std::string process_attribute(const std::string& host_version) {
    char id[32];
    std::snprintf(id, sizeof id, "%#x", static_cast<unsigned>(standin::current_process_id()));
    return "SolidWorks " + host_version + ", " + id;
}

// The scene text that the renderer must have recorded, from the file that openFile wrote. These
// are the differences, and nothing else:
// - the file factory's five header lines are not sent live;
// - output flags: the file factory's writer has flags 1 (indentation on) from the start, the
//   live scene sets none, so the renderer's writer keeps its default 0x400001 (no indentation).
//   The test gives the file's writer that default right after openFile, so only the import
//   options block keeps its indentation (one blank before each option);
// - the import options "import_center_geometry" and "import_snap_to_ground" are off live;
// - the live scene states the "process identifier" attribute just before the import options.
std::string as_streamed(const std::string& file_text, const std::string& attribute) {
    const std::vector<std::string> lines = lines_of(file_text);
    EXPECT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "//---quorin:dal:7---\n");
    EXPECT_EQ(lines[1], "//---import:dal:1---\n");
    EXPECT_EQ(lines[2].substr(0, 8), "//---id:");
    EXPECT_EQ(lines[3], "// This is a RayDeck scene file\n");
    EXPECT_EQ(lines[4], "\n");
    std::string out;
    bool in_options = false;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line == "load \"kivrtopt.so\" {\n") {
            out += "attribute \"process identifier\" \"" + attribute + "\"\n";
            in_options = true;
        } else if (in_options && line == "}\n") {
            in_options = false;
        } else if (in_options) {
            EXPECT_EQ(line[0], ' ') << line;
            line.erase(0, 1);
            if (line == "\"import_center_geometry\" on,\n")
                line = "\"import_center_geometry\" off,\n";
            if (line == "\"import_snap_to_ground\" on,\n")
                line = "\"import_snap_to_ground\" off,\n";
        }
        out += line;
    }
    return out;
}

int connect(const std::string& model, char* error, int size, const char* host_version = "2022",
            bool any_instance = false) {
    return connectToRaydeck(Wide(model), error, size, 1, 0.001f, 7, 20, any_instance, Wide("Front"),
                            5, host_version);
}

}  // namespace

TEST(HostLive, StreamsTheSceneThatOpenFileWrites) {
    LiveWorld world;
    world.install({Installation{}});
    const auto recording = world.root() / "received.rds";
    const auto pid = world.start_renderer({{"STANDIN_OUTPUT", recording.string()}});
    ASSERT_GT(pid, 0);

    const auto file = world.root() / "written.rds";
    ASSERT_EQ(openFile(Wide(file.string()), nullptr, 1, 0.001f, Wide("Front"), 5), 0);
    sceneapi::scene_api()->set_output_flags(kLiveWriterFlags);
    send_model();
    closeFile();

    char error[64];
    ASSERT_EQ(connect("Bracket", error, sizeof error), 0) << std::string(error, sizeof error);
    send_model();
    disconnect();

    const std::string written = testing_support::read_file(file);
    const std::string received = testing_support::read_file(recording);
    EXPECT_EQ(received, as_streamed(written, process_attribute("2022")));
    // The content really went through: a captured light shader, a mesh, a camera.
    EXPECT_NE(received.find("kiv_point_light"), std::string::npos);
    EXPECT_NE(received.find("\"triangles\""), std::string::npos);
    EXPECT_NE(received.find("camera"), std::string::npos);
    // The session carries the host's identifier (argument 10).
    EXPECT_NE(standin::read_scene(world.instances(), pid)->find("session=\"5\""),
              std::string::npos);
}

TEST(HostLive, LaunchesTheInstalledRayDeckAndConnectsToIt) {
    LiveWorld world;
    world.install({Installation{}});
    const auto recording = world.root() / "received.rds";
    world.set_env("STANDIN_OUTPUT", recording.string());

    char error[64];
    ASSERT_EQ(connect("Bracket", error, sizeof error), 0) << std::string(error, sizeof error);
    beginGroup(Wide("Bracket"));
    endGroup();
    disconnect();

    const auto renderers = standin::started_processes(world.instances());
    ASSERT_EQ(renderers.size(), 1u) << "launched once";
    EXPECT_NE(testing_support::read_file(recording).find("load \"kivrtopt.so\""),
              std::string::npos);
    // Found on the first search after the launch or the one after it.
    EXPECT_LE(world.count_notes("query.log", "instances"), 3);
    // What it now shows is the host's model.
    bool loaded = false;
    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, false, &loaded), 0);
    EXPECT_TRUE(loaded);
}

TEST(HostLive, WithoutInstallationTheHostGetsTheMessageCutOrPadded) {
    LiveWorld world;
    const std::string message =
        "Failed to connect. Could not get a query api. Please check your RayDeck installation.\n";
    for (int size : {10, static_cast<int>(message.size()), 128}) {
        SCOPED_TRACE(size);
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
        EXPECT_EQ(connect("Bracket", buffer.data(), size), -1);
        const std::size_t copied = std::min(message.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(std::string(buffer.data(), copied), message.substr(0, copied));
        EXPECT_EQ(std::string(buffer.data() + copied, static_cast<std::size_t>(size) - copied),
                  std::string(static_cast<std::size_t>(size) - copied, '\0'));
        EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "nothing beyond the buffer";
        // The failed connection stays open, without a scene API, until disconnect closes it.
        EXPECT_NE(sceneapi::front_end(), nullptr);
        EXPECT_EQ(sceneapi::scene_api(), nullptr);
        disconnect();
        EXPECT_EQ(sceneapi::front_end(), nullptr);
        EXPECT_EQ(sceneapi::host().factory, nullptr);
    }
    bool loaded = true;
    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, true, &loaded), -1);
    EXPECT_FALSE(loaded);
}

TEST(HostLive, RegistryPortsAreWalkedUntilOneAnswers) {
    LiveWorld world;
    const int first = standin::free_port_run(3);
    Installation installation;
    installation.tether_port = standin::dword(first);
    installation.tether_max_port = standin::dword(first + 2);
    world.install({installation});
    ASSERT_GT(world.start_renderer(
                  {{"STANDIN_PORT", std::to_string(first + 2)}, {"STANDIN_TETHER_PORT", "0"}}),
              0);

    char error[64];
    ASSERT_EQ(connect("Bracket", error, sizeof error), 0);
    // Nothing listens on the first two: they are not handed to the live library.
    EXPECT_EQ(world.notes("connect.log"),
              std::vector<std::string>{"127.0.0.1 " + std::to_string(first + 2) + " 1 ok"});
}

TEST(HostLive, AFailedLaunchReportsItsMessageAndSendsNoModule) {
    LiveWorld world;
    const int port = standin::free_port_run(1);
    Installation installation;
    installation.bin_name = (world.root() / "registry.reg").string();  // readable, but no program
    installation.tether_port = standin::dword(port);
    installation.tether_max_port = standin::dword(port);
    world.install({installation});
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(world.start_renderer({{"STANDIN_PORT", std::to_string(port)},
                                    {"STANDIN_TETHER_PORT", "-1"},
                                    {"STANDIN_OUTPUT", recording.string()}}),
              0);

    char error[80];
    EXPECT_EQ(connect("Bracket", error, sizeof error), -1);
    EXPECT_STREQ(error, kiv::RepeatLinkFactory::kLaunchFailed);
    disconnect();
    // Connected all the same: the renderer got the banner and the version, but no module.
    const std::string received = testing_support::read_file(recording);
    EXPECT_EQ(received.find("#print \"RayDeck SceneApi oo "), 0u) << received;
    EXPECT_NE(received.find("version 9\n"), std::string::npos);
    EXPECT_EQ(received.find("kivrtopt.so"), std::string::npos);
}

TEST(HostLive, ALongHostVersionIsCutAndTheProcessIdentifierKept) {
    LiveWorld world;
    world.install({Installation{}});
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(world.start_renderer({{"STANDIN_OUTPUT", recording.string()}}), 0);

    const std::string version(400, 'v');
    char error[64];
    ASSERT_EQ(connect("Bracket", error, sizeof error, version.c_str()), 0);
    disconnect();

    const std::string id = process_attribute("").substr(std::strlen("SolidWorks "));
    const std::string expected =
        "SolidWorks " + version.substr(0, 255 - std::strlen("SolidWorks ") - id.size()) + id;
    ASSERT_EQ(expected.size(), 255u);
    EXPECT_NE(testing_support::read_file(recording).find("attribute \"process identifier\" \"" +
                                                         expected + "\"\n"),
              std::string::npos);
}

TEST(HostLive, ProbeTellsWhetherTheRunningRayDeckShowsTheModel) {
    LiveWorld world;
    world.install({Installation{}});
    const auto pid = world.start_renderer();
    ASSERT_GT(pid, 0);

    bool loaded = true;
    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, false, &loaded), 0) << "an empty scene suits";
    EXPECT_FALSE(loaded);

    char error[64];
    ASSERT_EQ(connect("Bracket", error, sizeof error), 0);
    beginGroup(Wide("Bracket"));
    endGroup();
    disconnect();

    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, false, &loaded), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(probeRayDeck(Wide("Housing"), 7, 20, false, &loaded), -1)
        << "busy with another model";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(probeRayDeck(Wide("Housing"), 7, 20, true, &loaded), 0) << "any instance allowed";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 12, 20, false, &loaded), -1)
        << "version 11 not accepted";

    // A second connection makes the first model set inactive: the model is no longer shown.
    ASSERT_EQ(connect("Housing", error, sizeof error, "2022", true), 0);
    disconnect();
    EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, true, &loaded), 0);
    EXPECT_FALSE(loaded);
}

#ifndef _WIN32
// A probe reads the registry file once per lookup, and a log that cannot be opened is looked for
// (and reported) once in the call, however many lines the call has to log.
TEST(HostLive, ProbeReadsTheRegistryOncePerLookup) {
    struct Case {
        const char* what;
        int malformed_instances;  // served in place of the running renderer; the log is a folder
    };
    for (const Case c : {Case{"normal", 0}, Case{"unopenable log", 300}}) {
        LiveWorld world;
        world.install({Installation{}});
        if (c.malformed_instances > 0) {
            std::filesystem::create_directories(world.resources() / "sceneapi.log");
            std::string text = "<r>";
            for (int i = 0; i < c.malformed_instances; ++i)
                text += "<i><version_major>11</version_major></i>";
            testing_support::write_file(standin::instances_override(world.instances()),
                                        text + "</r>");
        } else {
            ASSERT_GT(world.start_renderer(), 0);
        }
        bool loaded = true;
        const std::size_t before = kiv::registry_file_reads();
        testing::internal::CaptureStderr();
        EXPECT_EQ(probeRayDeck(Wide("Bracket"), 7, 20, false, &loaded),
                  c.malformed_instances ? -1 : 0)
            << c.what;
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_LE(kiv::registry_file_reads() - before, 3u) << c.what;
        std::size_t reports = 0;
        for (std::size_t at = report.find("could not open log file:"); at != std::string::npos;
             at = report.find("could not open log file:", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.malformed_instances ? 1u : 0u) << c.what;
    }
}
#endif
