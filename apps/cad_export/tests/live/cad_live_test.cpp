// cad_export --live against the stand-in renderer: it records the scene that the file export
// writes, apart from what the live path always changes (no file header, no indentation, the
// process identifier attribute, centring and snapping off).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "live_harness.h"

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The scene's statements without layout: header comments and all white space dropped.
std::string statements(std::string text) {
    text = std::regex_replace(text, std::regex("//[^\n]*\n"), "");
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
        text.end());
    return text;
}

int run(const std::string& arguments) {
    return std::system(
        (std::string("\"") + CAD_EXPORT_PROGRAM + "\" --quiet " + arguments).c_str());
}

TEST(CadLive, StreamsTheSceneThatTheFileExportWrites) {
    standin::LiveWorld world;
    world.install({standin::Installation{}});
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(world.start_renderer({{"STANDIN_OUTPUT", recording.string()}}), 0);

    const auto file = world.root() / "written.rdscene";
    const std::string input = CAD_TEST_OCC_DATA "/step/screw.step";
    ASSERT_EQ(run("\"" + input + "\" -o \"" + file.string() + "\""), 0);
    ASSERT_EQ(run("\"" + input + "\" --live Screw"), 0);

    std::string written = read_text(file);
    for (const char* option : {"import_center_geometry", "import_snap_to_ground"})
        written = std::regex_replace(written, std::regex(std::string("\"") + option + "\" on"),
                                     std::string("\"") + option + "\" off");
    const std::string received = std::regex_replace(
        read_text(recording), std::regex("attribute \"process identifier\" \"[^\"]*\"\n"), "");
    ASSERT_NE(received.find("\"triangles\""), std::string::npos);
    EXPECT_EQ(statements(received), statements(written));
}

// With none running but one installed, --live passes its check, and the library starts the
// installed renderer once and streams the model into it.
TEST(CadLive, StartsTheInstalledRayDeckWhenNoneRuns) {
    standin::LiveWorld world;
    world.install({standin::Installation{}});
    const auto recording = world.root() / "received.rds";
    world.set_env("STANDIN_OUTPUT", recording.string());
    ASSERT_EQ(run("\"" CAD_TEST_OCC_DATA "/step/screw.step\" --live Screw"), 0);
    EXPECT_EQ(standin::started_processes(world.instances()).size(), 1u) << "started once";
    EXPECT_NE(read_text(recording).find("\"triangles\""), std::string::npos);
}

// With no renderer running and none installed, --live fails before the model is read (the input
// here is no model at all) and names the registry file it looked at, in one line.
TEST(CadLive, WithoutRayDeckItFailsBeforeReadingAndNamesTheRegistryFile) {
    standin::LiveWorld world;
    const auto messages = world.root() / "messages.txt";
    const auto notes = world.root() / "notes.step";
    std::ofstream(notes) << "not a model\n";
    for (const bool registry : {true, false}) {
        // The world's registry file names no installation; then there is none at all.
        if (!registry) std::filesystem::remove(world.root() / "registry.reg");
        EXPECT_EQ(run("--live Sample \"" + notes.string() + "\" 2> \"" + messages.string() + "\""),
                  1 << 8);
        const std::string text = read_text(messages);
        EXPECT_NE(text.find("cad_export: --live: no RayDeck runs, and the registry file "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(registry ? ") names no RayDeck installation\n" : ") does not exist\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("not a STEP file"), std::string::npos) << "read first: " << text;
    }
}

}  // namespace
