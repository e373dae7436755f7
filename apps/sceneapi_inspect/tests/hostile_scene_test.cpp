// Scenes a user should not trust, as a table: what check says of each, and what gltf does with it.
// Nothing is called clean that is no scene, no byte of a name reaches JSON that is not UTF-8, and
// no number goes into a glTF that its 32-bit floats cannot hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "tool_runs.h"

namespace {

using inspect_test::inspect;
using inspect_test::kScene;
using inspect_test::Outcome;
using inspect_test::read_file;

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / "sceneapi_inspect_hostile";
    fs::create_directories(dir);
    return (dir / name).string();
}

const std::string kHeader =
    "//---quorin:dal:7---\n//---import:dal:1---\n//---id:1---\n"
    "// This is a RayDeck scene file\n\n";

// One triangle with the name (as written in the file, quoted or in hex form) and vertices given.
std::string triangle(const std::string& name, const std::string& vertices) {
    return kHeader + "object " + name + " {\n geometry \"triangles\" {\n  \"vertices\" [ " +
           vertices +
           " ] ,\n  \"triangles\" [ 0,1,2 ] ,\n }\n material \"m\" {\n  surface  \"kiv_diffuse\" "
           "{\n   \"diffuse\" 0.5 0.5 0.5,\n  } \n }\n}\n";
}

std::string replaced(std::string text, const std::string& part, const std::string& by) {
    return text.replace(text.find(part), part.size(), by);
}

// A flat bilinear NURBS face whose control point at (1, 1) lies at the given x.
std::string nurbs_face(const std::string& far_x) {
    return kHeader + "object \"Face\" {\n geometry \"nurbs\" {\n  \"umin\" 0,\n  \"umax\" 1,\n" +
           "  \"vmin\" 0,\n  \"vmax\" 1,\n  \"uorder\" 2,\n  \"vorder\" 2,\n" +
           "  \"uknot\" [ 0,0,1,1 ] ,\n  \"vknot\" [ 0,0,1,1 ] ,\n" +
           "  \"Pw\" [ 0,0,0,1,1,0,0,1,0,1,0,1," + far_x + ",1,0,1 ] ,\n }\n" +
           " material \"m\" {\n  surface  \"kiv_diffuse\" {\n   \"diffuse\" 0.5 0.5 0.5,\n  } \n" +
           " }\n}\n";
}

const std::string kGood = "0 0 0,1 0 0,0 1 0";

struct Hostile {
    const char* what;
    std::string text;  // the file's bytes, unless it is a folder
    bool folder;
    int check_status;
    const char* check_says;  // in check's output (or its error stream for status 2)
    int gltf_status;
    const char* gltf_says;  // in gltf's error stream; "" for anything
};

std::vector<Hostile> hostile_scenes() {
    return {
        {"an empty file", "", false, 1, "line 1, column 1: empty file: no scene in it", 1,
         "empty file: no scene in it"},
        {"a folder", "", true, 2, "Is a directory", 1, "Is a directory"},
        {"a scene without its header", triangle("\"t\"", kGood).substr(kHeader.size()), false, 1,
         "line 1, column 1: no scene header", 0, ""},
        {"a header cut after two lines",
         "//---quorin:dal:7---\n//---import:dal:1---\n" +
             triangle("\"t\"", kGood).substr(kHeader.size()),
         false, 1, "line 3, column 1: the scene header's line 3", 0, ""},
        {"an escape sequence in a quoted name", triangle("\"a\x1b[2Jb\"", kGood), false, 1,
         "line 6, column 8: quoted text xX611b5b324a62 holds raw control bytes", 0, ""},
        {"a delete byte in a quoted material name",
         replaced(triangle("\"t\"", kGood), "material \"m\"", "material \"m\x7f\""), false, 1,
         "quoted text xX6d7f holds raw control bytes", 0, ""},
        // The hex form is the format's way to carry any byte (the writer's for a line end).
        {"a line end in a name's hex form", triangle("xX610d0a62", kGood), false, 0, "clean", 0,
         ""},
        {"a name that is not UTF-8", triangle("xXff6e616d65", kGood), false, 0, "clean", 0,
         "1 names are not UTF-8"},
        {"vertices beyond a float", triangle("\"far\"", "0 0 0,1e308 0 0,0 1 0"), false, 1,
         "\"vertices\" holds numbers a 32-bit float cannot hold", 1,
         "a number a 32-bit float cannot hold: no glTF written"},
        {"normals beyond a float",
         triangle("\"n\"", kGood + " ] ,\n  \"normals\" [ 0 0 1,0 0 1,0 0 -4e38"), false, 1,
         "\"normals\" holds numbers a 32-bit float cannot hold", 0, ""},
        {"a control point beyond a float", nurbs_face("1e39"), false, 1,
         "\"Pw\" holds numbers a 32-bit float cannot hold", 1,
         "a number a 32-bit float cannot hold"},
    };
}

TEST(InspectHostileScenes, CheckTellsEachAndGltfRefusesOrCopesWithIt) {
    int n = 0;
    for (const Hostile& h : hostile_scenes()) {
        SCOPED_TRACE(h.what);
        const std::string scene = scratch("hostile" + std::to_string(n++) + ".rdscene");
        fs::remove_all(scene);
        if (h.folder)
            fs::create_directory(scene);
        else
            std::ofstream(scene, std::ios::binary) << h.text;
        const Outcome check = inspect({"check", scene});
        EXPECT_EQ(check.status, h.check_status) << check.out << check.err;
        EXPECT_NE((check.out + check.err).find(h.check_says), std::string::npos)
            << check.out << check.err;
        // Whatever the name holds, check's lines carry no control byte but their line ends.
        for (char c : check.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);

        const std::string glb = scene + ".glb";
        fs::remove(glb);
        const Outcome gltf = inspect({"gltf", scene, "-o", glb});
        EXPECT_EQ(gltf.status, h.gltf_status) << gltf.err;
        EXPECT_NE(gltf.err.find(h.gltf_says), std::string::npos) << gltf.err;
        if (gltf.status != 0) {
            EXPECT_FALSE(fs::exists(glb));
            continue;
        }
        // The JSON chunk of the .glb: after the 12-byte header and the chunk's length and type.
        std::ifstream in(glb, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 20u);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 12, 4);
        const auto json = nlohmann::json::parse(bytes.substr(20, length), nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        for (const auto& accessor : json.value("accessors", nlohmann::json::array()))
            for (const auto& v : accessor.value("max", nlohmann::json::array()))
                EXPECT_TRUE(v.is_number()) << accessor;
    }
}

// stats --json of a file whose name is Latin-1, not UTF-8: JSON, with U+FFFD in the name.
TEST(InspectHostileScenes, StatsOfAFileNamedInLatin1IsJson) {
    const std::string scene = scratch("caf\xe9.rdscene");
    std::ofstream(scene, std::ios::binary) << triangle("\"t\"", kGood);
    const Outcome r = inspect({"stats", scene, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << r.out;
    EXPECT_NE(json["file"].get<std::string>().find("caf\xef\xbf\xbd.rdscene"), std::string::npos);
    EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
}

}  // namespace
