// "-" as the scene reads the standard input and "-o -" writes the standard output, which then
// holds the glTF or the picture alone (the messages go to the standard error stream).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "commands.h"
#include "tool_runs.h"

namespace {

using inspect_test::inspect;
using inspect_test::kScene;
using inspect_test::Outcome;
using inspect_test::read_file;

TEST(InspectStandardStreams, ReadTheSceneAndWriteTheResult) {
    Outcome r = inspect({"check", "-"}, kScene);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "-: clean\n");
    EXPECT_EQ(inspect({"check", "-"}, kScene.substr(21)).status, 1);  // the header cut

    r = inspect({"stats", "-", "--json"}, kScene);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto stats = nlohmann::json::parse(r.out);
    EXPECT_EQ(stats["triangles"]["unique"], 1);
    EXPECT_TRUE(stats["file_size"].is_null());

    r = inspect({"gltf", "-", "-o", "-"}, kScene);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("glTF", 0), 0u);  // binary, and nothing else in it
    EXPECT_NE(r.err.find("wrote the standard output"), std::string::npos) << r.err;

    r = inspect({"preview", "-", "-o", "-", "--size", "32x32"}, kScene);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\x89PNG\r\n", 0), 0u);
    EXPECT_NE(r.err.find("wrote the standard output"), std::string::npos) << r.err;
}

}  // namespace
