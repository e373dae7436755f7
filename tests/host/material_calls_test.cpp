/*
 * The material calls are checked by the definitions they write to a scene file and by the table
 * that finds a material under the caller's number. The first material given a number keeps it
 * until its scene ends, and later calls with that number write nothing. Each test therefore reads
 * the file only after closing the scene, and some also look into the table while it is open.
 * Materials with one captured shader share a helper for the expected text, while the generic
 * material's shader graph is spelled out in full.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_materials.h"
#include "host_scene.h"
#include "host_state.h"
#include "kivmaterial.h"
#include "sceneapi_wrapper.h"

using host_tests::HostScene;
using host_tests::Wide;

namespace {

// A top-level definition with one captured shader, as the simple materials write it.
std::string definition(const std::string& name, const std::string& shader,
                       const std::vector<std::string>& parameters) {
    // Spacing counts, as the result is compared with the file byte for byte: a blank line comes
    // first, and two spaces follow "surface".
    std::string text = "\n#define material \"" + name + "\" {\n surface  \"" + shader + "\" {\n";
    // Callers pass the name already quoted together with its value; only the indent and the
    // trailing comma are added here.
    for (const std::string& p : parameters) text += "  " + p + ",\n";
    return text + " } \n flags 4096\n}\n";
}

}  // namespace

TEST(MaterialCalls, EachCallWritesItsDefinitionAtOnce) {
    struct Case {
        const char* label;
        // Held as a function because the table is built before any scene is open; the call has to
        // run later, inside its own scene.
        std::function<void()> call;
        std::string text;
    };
    // Colours are limited to 0 through 1: 1.5 becomes 1, -0.2 becomes 0, and the glass's 2 becomes
    // 1. The caller's number doesn't appear in the text.
    const std::vector<Case> cases = {
        {"plastic", [] { setPlastic(7, Wide("Red"), 1, 0, 0); },
         definition("Red", "kiv_plastic_simple", {"\"diffuse\" 1 0 0"})},
        {"diffuse clamped", [] { setDiffuse(1, Wide("D"), 1.5f, -0.2f, 0.5f); },
         definition("D", "kiv_diffuse", {"\"diffuse\" 1 0 0.5"})},
        {"metal", [] { setMetal(2, Wide("Steel"), 0.5f, 0.5f, 0.5f); },
         definition("Steel", "kiv_metal", {"\"color\" 0.5 0.5 0.5"})},
        {"glass", [] { setGlass(3, Wide("Pane"), 0.9f, 1, 2); },
         definition("Pane", "kiv_window_glass", {"\"transmission\" 0.9 1 1"})},
        {"emissive", [] { setEmissive(4, Wide("Lamp")); },
         definition("Lamp", "kiv_emissive",
                    {"\"color\" 1 1 1", "\"intensity\" 1", "\"visible in shadows\" off"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a scene of its own, so the body holds just that one definition.
        HostScene scene;
        c.call();
        EXPECT_EQ(scene.close_and_read(), c.text);
    }
}

// Neither a repeat of the same call nor a different kind of material replaces number 3, in the
// table or in the file.
TEST(MaterialCalls, FirstMaterialUnderANumberWins) {
    HostScene scene;
    setMetal(3, Wide("First"), 0.1f, 0.2f, 0.3f);
    const auto first = sceneapi::find_material(3);
    setMetal(3, Wide("Second"), 0.9f, 0.9f, 0.9f);
    setDiffuse(3, Wide("Third"), 1, 1, 1);
    EXPECT_EQ(sceneapi::find_material(3), first);
    EXPECT_EQ(scene.close_and_read(), definition("First", "kiv_metal", {"\"color\" 0.1 0.2 0.3"}));
}

TEST(MaterialCalls, LookupNeverAddsAndFindsNothingWithoutAScene) {
    {
        HostScene scene;
        setDiffuse(1, Wide("D"), 1, 1, 1);
        // Must stop the test on null, since the next line dereferences the result.
        ASSERT_NE(sceneapi::find_material(1), nullptr);
        EXPECT_EQ(sceneapi::find_material(1)->get_name(), "D");
        EXPECT_EQ(sceneapi::find_material(2), nullptr);
        // Still one entry after the failed lookup of 2: looking up a number must not insert an
        // empty material under it.
        EXPECT_EQ(sceneapi::host().materials.size(), 1u);
    }
    // The scene was closed at the end of the block above, and its materials went with it.
    EXPECT_EQ(sceneapi::find_material(1), nullptr);
    setDiffuse(1, Wide("D"), 1, 1, 1);  // no scene open: nothing happens
    EXPECT_TRUE(sceneapi::host().materials.empty());
}

// Number 5 is used throughout, so an entry surviving from an earlier scene would make the next
// call write nothing.
TEST(MaterialCalls, TableBelongsToTheOpenScene) {
    HostScene scene;
    setPlastic(5, Wide("A"), 1, 0, 0);
    closeFile();
    ASSERT_EQ(scene.open("second.rds"), 0);
    setPlastic(5, Wide("B"), 0, 1, 0);  // closing emptied the table
    // Opening over an open scene ends it, and its table with it.
    ASSERT_EQ(scene.open("third.rds"), 0);
    setPlastic(5, Wide("C"), 0, 0, 1);
    // A failed open leaves the open scene, and its table, as they were.
    ASSERT_EQ(scene.open("no such folder/x.rds"), -1);
    // Ignored, because number 5 still belongs to C in the scene that stayed open; third.rds must
    // hold C alone.
    setPlastic(5, Wide("D"), 1, 1, 1);
    closeFile();

    EXPECT_EQ(HostScene::body(scene.path("second.rds")),
              definition("B", "kiv_plastic_simple", {"\"diffuse\" 0 1 0"}));
    EXPECT_EQ(HostScene::body(scene.path("third.rds")),
              definition("C", "kiv_plastic_simple", {"\"diffuse\" 0 0 1"}));
}

// Shader numbers count on through the scene; paths are written as given.
TEST(MaterialCalls, GenericMaterialWritesItsNumberedGraph) {
    // Wood becomes four shaders: texture 1 feeds diffuse 2, texture 3 holds the bump map, and 4
    // joins 3 and 2 to become the surface. Each is defined before its number is used. The colour's
    // 1.5 is written as 1.
    HostScene scene;
    setGeneric(1, Wide("Wood"), Wide("C:\\maps\\wood.png"), false, Wide("grain.png"), 1.5f, 0,
               0.5f);
    // No texture or bump shaders here, so the diffuse shader is the surface itself. It is number
    // 5, not 1, because Wood used four.
    setGeneric(2, Wide("Plain"), Wide(""), true, nullptr, 0.25f, 0.5f, 1);
    EXPECT_EQ(scene.close_and_read(),
              "\n#define material \"Wood\" {\n"
              " #define shader 1 texture2_rgb {\n"
              "  \"uv_projection\" 4,\n"
              "  \"texture\" \"C:\\maps\\wood.png\",\n"
              "  \"uv_scale_u\" 1,\n"
              "  \"uv_scale_v\" 1,\n"
              "  \"blend_color\" off,\n"
              "  \"default_color\" 1 0 0.5,\n"
              " }\n"
              " #define shader 2 kiv_diffuse {\n"
              "  \"diffuse\" ! 1,\n"
              "  \"diffuse\" 1 0 0.5,\n"
              " }\n"
              " #define shader 3 texture2_rgb {\n"
              "  \"texture\" \"grain.png\",\n"
              "  \"uv_projection\" 4,\n"
              "  \"bump_height\" 0.1,\n"
              "  \"uv_scale_u\" 1,\n"
              "  \"uv_scale_v\" 1,\n"
              "  \"bump_mode\" 0,\n"
              " }\n"
              " #define shader 4 kiv_bumpmap {\n"
              "  \"bumpmap\" 3,\n"
              "  \"shader\" 2,\n"
              " }\n"
              " surface 4\n"
              " flags 4096\n"
              "}\n"
              "\n#define material \"Plain\" {\n"
              " #define shader 5 kiv_diffuse {\n"
              "  \"diffuse\" 0.25 0.5 1,\n"
              " }\n"
              " surface 5\n"
              " flags 4096\n"
              "}\n");
}
