/*
 * Checks the scene API calls that materials make when they are defined and when they are emitted.
 * One table of simple materials drives two tests: define must write the listed lines, and emit on
 * an undefined material must write the same block with the inline flag set. After a definition,
 * emit shrinks to a reference by name. The remaining tests cover repeated definitions, colour
 * clamping and, through the real text writer, a shader nested inside another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivmaterial.h"
#include "node_scene.h"

using node_tests::RecordedScene;
using node_tests::WrittenScene;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// Holds a maker instead of a finished material, because defining changes a material's state and
// both table-driven tests need an undefined one.
struct SimpleCase {
    const char* label;
    std::function<std::shared_ptr<kiv::Material>()> make;
    Lines defined;  // what define writes
};

// Each case captures a single shader in a scene of its own, which is why the handle is h1
// throughout. The 0 in begin_material marks a definition at the top level.
std::vector<SimpleCase> simple_cases() {
    return {
        {"plastic Red",
         [] {
             auto m = std::make_shared<kiv::PlasticMaterial>("Red");
             m->set_color(1, 0, 0);
             return m;
         },
         {"begin_material(Red, 0)", "begin_shader((null), kiv_plastic_simple)",
          "set_parameter(diffuse, 1, 1 0 0)", "get_shader -> h1", "end_shader", "set_shader(0, h1)",
          "flags(4096)", "end_material"}},
        {"diffuse clamped",
         [] {
             auto m = std::make_shared<kiv::Diffuse>("D");
             // Out-of-range channels move to the nearest limit: 1.5 becomes 1, -0.2 becomes 0, and
             // 0.5 stays.
             m->set_color(1.5f, -0.2f, 0.5f);
             return m;
         },
         {"begin_material(D, 0)", "begin_shader((null), kiv_diffuse)",
          "set_parameter(diffuse, 1, 1 0 0.5)", "get_shader -> h1", "end_shader",
          "set_shader(0, h1)", "flags(4096)", "end_material"}},
        {"metal default colour",
         [] { return std::make_shared<kiv::MetalMaterial>("M"); },
         {"begin_material(M, 0)", "begin_shader((null), kiv_metal)",
          "set_parameter(color, 1, 0.75 0.5 0.5)", "get_shader -> h1", "end_shader",
          "set_shader(0, h1)", "flags(4096)", "end_material"}},
        {"glass clamped",
         [] {
             auto m = std::make_shared<kiv::GlassMaterial>("G");
             // Transmission is clamped per channel in the same way, so 2 is written as 1 and -1 as
             // 0.
             m->set_transmission(0.25f, 2.0f, -1.0f);
             return m;
         },
         {"begin_material(G, 0)", "begin_shader((null), kiv_window_glass)",
          "set_parameter(transmission, 1, 0.25 1 0)", "get_shader -> h1", "end_shader",
          "set_shader(0, h1)", "flags(4096)", "end_material"}},
        // The emissive shader takes its handle after closing, and its colour is not clamped.
        {"emissive hidden in shadows",
         [] {
             auto m = std::make_shared<kiv::EmissiveMaterial>("E");
             // Only this flag is changed, so the white colour and the intensity of 1 in the
             // expected lines are the initial values.
             m->set_visible_in_shadows(false);
             return m;
         },
         {"begin_material(E, 0)", "begin_shader((null), kiv_emissive)",
          "set_parameter(color, 1, 1 1 1)", "set_parameter(intensity, 3, 1)",
          "set_parameter(visible in shadows, 7, 0)", "end_shader", "get_shader -> h1",
          "set_shader(0, h1)", "flags(4096)", "end_material"}},
        {"emissive bright",
         [] {
             auto m = std::make_shared<kiv::EmissiveMaterial>("E");
             m->set_color(2, 0.5f, 3);
             // The intensity is a parameter of its own and is not multiplied into the colour,
             // which is still written as 2 0.5 3.
             m->set_intensity(4.5f);
             return m;
         },
         {"begin_material(E, 0)", "begin_shader((null), kiv_emissive)",
          "set_parameter(color, 1, 2 0.5 3)", "set_parameter(intensity, 3, 4.5)",
          "set_parameter(visible in shadows, 7, 1)", "end_shader", "get_shader -> h1",
          "set_shader(0, h1)", "flags(4096)", "end_material"}},
    };
}

}  // namespace

// Besides the lines, this pins the state change: a material counts as undefined until define has
// run.
TEST(Material, DefineWritesEachSimpleMaterial) {
    for (const SimpleCase& c : simple_cases()) {
        SCOPED_TRACE(c.label);
        RecordedScene scene;
        auto material = c.make();
        EXPECT_FALSE(material->is_defined());
        material->define(scene.fe);
        EXPECT_EQ(scene.take(), c.defined);
        EXPECT_TRUE(material->is_defined());
    }
}

// Emitting must not mark the material as defined, or a later emit would refer to a name that no
// definition introduced.
TEST(Material, UndefinedEmitIsInlineAndLeavesItUndefined) {
    for (const SimpleCase& c : simple_cases()) {
        SCOPED_TRACE(c.label);
        RecordedScene scene;
        auto material = c.make();
        material->emit(scene.fe);
        Lines inline_once = c.defined;
        // A reference, so the edit below changes the expected list itself.
        std::string& begin = inline_once.front();
        // The line ends in "0)", so the flag sits two characters from the end:
        // "begin_material(Red, 0)" becomes "begin_material(Red, 1)".
        begin.replace(begin.size() - 2, 1, "1");  // begin_material(name, 1): inside an object
        EXPECT_EQ(scene.take(), inline_once);
        EXPECT_FALSE(material->is_defined());
        material->emit(scene.fe);  // still inline the second time
        // The opening line carries the inline flag, so comparing it is enough to show that the
        // first emit changed nothing.
        EXPECT_EQ(scene.take().front(), inline_once.front());
    }
}

TEST(Material, DefinedEmitOnlyRefersToTheName) {
    RecordedScene scene;
    kiv::PlasticMaterial red("Red");
    red.define(scene.fe);
    red.define(scene.fe);  // a second definition is written, not skipped
    // Throws away both definitions, leaving only what emit writes for the check.
    scene.take();
    red.emit(scene.fe);
    EXPECT_THAT(scene.take(), ElementsAre("use_material(Red)"));
}

TEST(Material, DefineTwiceWritesTwoDefinitions) {
    RecordedScene scene;
    kiv::MetalMaterial metal("M");
    metal.define(scene.fe);
    metal.define(scene.fe);
    const Lines lines = scene.take();
    // Both blocks carry the flag 0, so the second call does not turn into an inline copy or a
    // reference.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "begin_material(M, 0)"), 2);
}

// Comparisons with NaN are false, so it passes through the clamp unchanged, while 7 becomes 1 and
// -3 becomes 0.
TEST(Material, ClampKeepsNaNAndTakesOthersIntoRange) {
    kiv::Diffuse d("d");
    d.set_color(NAN, 7, -3);
    // Needs isnan, because NaN is unequal even to itself.
    EXPECT_TRUE(std::isnan(d.get_color().r));
    EXPECT_EQ(d.get_color().g, 1.0f);
    EXPECT_EQ(d.get_color().b, 0.0f);
}

// The vertex-colour form nests a captured shader inside the captured diffuse shader; only the
// real writer shows which capture each handle names.
TEST(Material, VertexColourDiffuseBindsTheNestedShader) {
    WrittenScene scene;
    kiv::Diffuse d("vc");
    d.set_color(0.25f, 0.5f, 1);
    d.set_vertex_color(true);
    d.define(scene.fe);
    // The plain colour comes first and the nested shader follows under the same parameter name.
    // The nested default_color of 0.8 does not follow the colour set on the material.
    EXPECT_EQ(scene.text(),
              "\n"
              "#define material \"vc\" {\n"
              " surface  \"kiv_diffuse\" {\n"
              "  \"diffuse\" 0.25 0.5 1,\n"
              "  \"diffuse\" !  \"vertex_color\" {\n"
              "   \"default_color\" 0.8 0.8 0.8,\n"
              "  } ,\n"
              " } \n"
              " flags 4096\n"
              "}\n");
}
