/*
 * Checks the shader graph a SmartMaterial writes, which depends on the images and values set on
 * it. Shaders are numbered as they are opened, and a later shader refers to earlier ones by
 * number, so the tests compare order and numbering together. The base is a diffuse shader, or a
 * plastic one once specular or roughness is set; a bump shader and then an alpha mask may wrap it,
 * and the topmost number is bound last. Helpers build the repeated texture and bump lines from the
 * expected numbers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SmartMaterial.h"
#include "node_scene.h"

using node_tests::concat;
using node_tests::RecordedScene;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// The colour texture node numbered n, with the default scales.
Lines texture_node(int n, const std::string& path, const std::string& colour, bool blend) {
    // The order is fixed, and one test below replaces entries 3 and 4, the two scales, by index.
    return {"begin_shader_with_id(texture2_rgb, " + std::to_string(n) + ")",
            "set_parameter(uv_projection, 6, 4)",
            "set_parameter(texture, 10, " + path + ")",
            "set_parameter(uv_scale_u, 3, 1)",
            "set_parameter(uv_scale_v, 3, 1)",
            std::string("set_parameter(blend_color, 7, ") + (blend ? "1" : "0") + ")",
            "set_parameter(default_color, 1, " + colour + ")",
            "end_shader"};
}

// The bump texture numbered b and the bump shader numbered b + 1 over `inner`.
Lines bump_graph(int b, int inner, const std::string& path) {
    // The bump image is written before the shader that uses it, so the pair takes two consecutive
    // numbers and the caller continues at b + 2. Its texture line comes ahead of the projection,
    // unlike in the colour texture, so the two helpers cannot share lines.
    return {"begin_shader_with_id(texture2_rgb, " + std::to_string(b) + ")",
            "set_parameter(texture, 10, " + path + ")",
            "set_parameter(uv_projection, 6, 4)",
            "set_parameter(bump_height, 3, 0.1)",
            "set_parameter(uv_scale_u, 3, 1)",
            "set_parameter(uv_scale_v, 3, 1)",
            "set_parameter(bump_mode, 6, 0)",
            "end_shader",
            "begin_shader_with_id(kiv_bumpmap, " + std::to_string(b + 1) + ")",
            "set_parameter(bumpmap, 23, " + std::to_string(b) + ")",
            "set_parameter(shader, 23, " + std::to_string(inner) + ")",
            "end_shader"};
}

}  // namespace

// A fresh scene: colour texture 1, diffuse 2, bump texture 3, bump shader 4 on top.
TEST(SmartMaterial, TexturedAndBumpedDefinition) {
    RecordedScene scene;
    kiv::SmartMaterial wood("Wood");
    wood.set_color(0.2f, 0.4f, 0.6f);
    wood.set_texture("wood.png");
    wood.set_bump_texture("grain.png");
    // The colour is still written twice with blending off: as the texture's default and as the
    // plain diffuse value after the texture reference.
    wood.set_blend_color(false);
    wood.define(scene.fe);

    // The bump shader takes the diffuse shader, number 2, as its inner one, and number 4 is what
    // the material finally binds.
    EXPECT_EQ(scene.take(),
              concat({{"begin_material(Wood, 0)"},
                      texture_node(1, "wood.png", "0.2 0.4 0.6", false),
                      {"begin_shader_with_id(kiv_diffuse, 2)", "set_parameter_id(diffuse, 1)",
                       "set_parameter(diffuse, 1, 0.2 0.4 0.6)", "end_shader"},
                      bump_graph(3, 2, "grain.png"),
                      {"set_shader_id(0, 4)", "flags(4096)", "end_material"}}));
}

TEST(SmartMaterial, WithoutImagesOnlyTheDiffuseShader) {
    RecordedScene scene;
    kiv::SmartMaterial plain("Plain");
    // 2 is written as 1 and -1 as 0.
    plain.set_color(2, 0.5f, -1);  // clamped
    // Writes the shaders, the binding and the flags without the surrounding material block, so no
    // begin_material or end_material is expected.
    plain.emit_shaders(scene.fe);
    EXPECT_THAT(scene.take(), ElementsAre("begin_shader_with_id(kiv_diffuse, 1)",
                                          "set_parameter(diffuse, 1, 1 0.5 0)", "end_shader",
                                          "set_shader_id(0, 1)", "flags(4096)"));
}

TEST(SmartMaterial, BlendedTextureFallsBackToTheMaterialColour) {
    RecordedScene scene;
    kiv::SmartMaterial m("M");
    m.set_texture("t.png");
    // The two scales differ, so a swap of u and v would show.
    m.set_texture_scale(2, 3);
    m.set_blend_color(true);
    m.emit_shaders(scene.fe);
    const Lines lines = scene.take();
    // The first eight lines are the texture shader; the diffuse shader after it is not checked
    // here. No colour was set, so the default is the material's initial one.
    EXPECT_THAT(
        Lines(lines.begin(), lines.begin() + 8),
        ElementsAre("begin_shader_with_id(texture2_rgb, 1)", "set_parameter(uv_projection, 6, 4)",
                    "set_parameter(texture, 10, t.png)", "set_parameter(uv_scale_u, 3, 2)",
                    "set_parameter(uv_scale_v, 3, 3)", "set_parameter(blend_color, 7, 1)",
                    "set_parameter(default_color, 1, 0.75 0.5 0.5)", "end_shader"));
}

// What counts is that a value was set, not what it is: roughness 0 selects the plastic shader,
// although 0 is also what gets written when only specular is set.
TEST(SmartMaterial, SpecularOrRoughnessAsksForThePlasticGraph) {
    struct Case {
        const char* label;
        std::function<void(kiv::SmartMaterial&)> set;
        std::string specular;
    };
    const std::vector<Case> cases = {
        {"roughness 0", [](kiv::SmartMaterial& m) { m.set_roughness(0); }, "0 0 0"},
        {"specular", [](kiv::SmartMaterial& m) { m.set_specular(0.5f, 2, 0.5f); }, "0.5 1 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedScene scene;
        kiv::SmartMaterial m("M");
        // Checked before and after the setter, so the change is known to come from that one call.
        EXPECT_TRUE(m.is_simple());
        c.set(m);
        EXPECT_FALSE(m.is_simple());
        m.emit_shaders(scene.fe);
        // Both cases write specular and roughness, whichever was set. The specular channel 2 is
        // clamped to 1.
        EXPECT_THAT(scene.take(), ElementsAre("begin_shader_with_id(kiv_plastic_simple, 1)",
                                              "set_parameter(diffuse, 1, 0.75 0.5 0.5)",
                                              "set_parameter(specular, 1, " + c.specular + ")",
                                              "set_parameter(roughness, 3, 0)", "end_shader",
                                              "set_shader_id(0, 1)", "flags(4096)"));
    }
}

// Both images of the plastic graph fall back to the material colour.
TEST(SmartMaterial, PlasticGraphBindsBothImages) {
    RecordedScene scene;
    kiv::SmartMaterial m("M");
    m.set_color(1, 0, 0);
    // Differs from the material colour on purpose: the specular image must fall back to 1 0 0, not
    // to this value.
    m.set_specular(0, 0, 1);
    m.set_roughness(0.25f);
    m.set_texture("c.png");
    m.set_specular_texture("s.png");
    m.set_specular_texture_scale(4, 5);
    m.emit_shaders(scene.fe);

    // Starts from the default texture lines and swaps in the specular image's own scales, 4 and 5,
    // while the colour image keeps 1 and 1.
    Lines specular_node = texture_node(2, "s.png", "1 0 0", false);
    specular_node[3] = "set_parameter(uv_scale_u, 3, 4)";
    specular_node[4] = "set_parameter(uv_scale_v, 3, 5)";
    // The images take numbers 1 and 2 and the plastic shader 3. Both references come before the
    // plain values of the same names.
    EXPECT_EQ(
        scene.take(),
        concat({texture_node(1, "c.png", "1 0 0", false),
                specular_node,
                {"begin_shader_with_id(kiv_plastic_simple, 3)", "set_parameter_id(diffuse, 1)",
                 "set_parameter_id(specular, 2)", "set_parameter(diffuse, 1, 1 0 0)",
                 "set_parameter(specular, 1, 0 0 1)", "set_parameter(roughness, 3, 0.25)",
                 "end_shader", "set_shader_id(0, 3)", "flags(4096)"}}));
}

// The mask wraps the bump shader, which wraps the diffuse one; the composite is on top.
TEST(SmartMaterial, AlphaMaskOverBumpOverDiffuse) {
    RecordedScene scene;
    kiv::SmartMaterial m("M");
    m.set_bump_texture("b.png");
    m.set_alpha_texture("a.png");
    m.set_alpha_texture_scale(0.5f, 0.5f);
    // The mode is passed on unchanged to the shader that applies the mask.
    m.set_opacity_mode(3);
    m.emit_shaders(scene.fe);

    // Numbers follow the order of writing: diffuse 1, bump image 2, bump shader 3, mask image 4,
    // mask shader 5, composite 6. The composite lists the mask before the shader it covers, 5 and
    // then 3, so the bump shader stands in for everything beneath it. The mask image has no blend
    // or default colour line.
    EXPECT_EQ(scene.take(), concat({{"begin_shader_with_id(kiv_diffuse, 1)",
                                     "set_parameter(diffuse, 1, 0.75 0.5 0.5)", "end_shader"},
                                    bump_graph(2, 1, "b.png"),
                                    {"begin_shader_with_id(texture2_rgba, 4)",
                                     "set_parameter(uv_projection, 6, 4)",
                                     "set_parameter(texture, 10, a.png)",
                                     "set_parameter(uv_scale_u, 3, 0.5)",
                                     "set_parameter(uv_scale_v, 3, 0.5)",
                                     "end_shader",
                                     "begin_shader_with_id(kiv_advanced, 5)",
                                     "set_parameter_id(diffuse, 4)",
                                     "set_parameter(alpha, 3, 1)",
                                     "set_parameter(opacity_mode, 6, 3)",
                                     "set_parameter(use_diffuse_map_alpha, 7, 1)",
                                     "end_shader",
                                     "begin_shader_with_id(kiv_composite, 6)",
                                     "begin_array(shaders)",
                                     "add_array_value(6, 5)",
                                     "add_array_value(6, 3)",
                                     "end_array",
                                     "set_parameter(opacity_map, 7, 1)",
                                     "end_shader",
                                     "set_shader_id(0, 6)",
                                     "flags(4096)"}}));
}

TEST(SmartMaterial, EachWriteNumbersTheGraphAfresh) {
    RecordedScene scene;
    kiv::SmartMaterial m("M");
    m.set_texture("t.png");
    // The material is never defined, so both calls write the whole graph inline.
    m.emit(scene.fe);
    m.emit(scene.fe);
    const Lines lines = scene.take();
    // Each write opens a texture and a diffuse shader. The first uses numbers 1 and 2, the second
    // 3 and 4, so the bound number moves from 2 to 4; keeping numbers from the first write would
    // bind 2 twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_shader_id(0, 2)"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "set_shader_id(0, 4)"), 1);
}
