// The front end's greeting, identifiers and typed parameters, seen through a recording scene API.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kivmodule.h"
#include "kivsceneapi_oo.h"
#include "node_scene.h"
#include "recording_api.h"

using node_tests::RecordedScene;
using testing_support::RecordingApi;
using testing_support::StubFactory;

namespace {

// Records attach into the same line list, to check what comes before and after it.
class OrderedFactory : public StubFactory {
  public:
    // The recorder is borrowed, not owned, so a test declares it before the factory and it
    // outlives both factory and front end.
    explicit OrderedFactory(RecordingApi* api) : StubFactory(api), api_(api) {}
    void attach(kiv::kivSceneapi_oo* fe) override {
        // The base class runs first, so its own handling of the attach still takes place. The
        // marker then goes into the list that also receives the printed lines, which lets one
        // index comparison prove the order.
        StubFactory::attach(fe);
        api_->lines.push_back("attach");
    }

  private:
    RecordingApi* api_;
};

// Constructing the front end is the whole action here: the greeting comes from the constructor,
// with no further call.
TEST(FrontEnd, GreetsAfterAttachWithBannerThenVersion) {
    RecordingApi api;
    OrderedFactory factory(&api);
    kiv::kivSceneapi_oo fe(&factory);
    EXPECT_EQ(factory.get_api_calls, 1);
    // A fatal check, since the lookups below would read past the end of a shorter list.
    ASSERT_EQ(api.lines.size(), 3u);
    EXPECT_EQ(api.lines[0], "attach");
    EXPECT_EQ(api.lines[1], "print(" + kiv::kivSceneapi_oo::banner() + ")");
    EXPECT_EQ(api.lines[2], "set_version(9)");
    // Searching backwards from position 0 can only match at index 0, so this is a prefix test. The
    // text after "built " is left out of the comparison.
    EXPECT_EQ(kiv::kivSceneapi_oo::banner().rfind("RayDeck SceneApi oo 11.3.0  (built ", 0), 0u);
}

// A factory that hands out a null scene API must still give a usable front end.
TEST(FrontEnd, WithoutSceneApiSendsNothingAndNeverAttaches) {
    StubFactory factory(nullptr);
    kiv::kivSceneapi_oo fe(&factory);
    EXPECT_EQ(fe.scene_api(), nullptr);
    EXPECT_EQ(factory.attach_calls, 0);
    // Forwarding without a scene API is harmless.
    fe.set_parameter("x", 1);
    fe.begin_group("g");
    // The counter belongs to the front end, so numbering works with no scene API behind it. It
    // still starts at 1 because opening a group uses up no object number.
    EXPECT_EQ(fe.next_id(), 1u);
}

// Two counters run side by side, both from 1: taking object id 1 does not push the first shader on
// to 2. Each returned number is also the one written to the scene API.
TEST(FrontEnd, CountsObjectsAndShadersSeparately) {
    RecordedScene scene;
    EXPECT_EQ(scene.fe.next_id(), 1u);
    EXPECT_EQ(scene.fe.begin_shader("kiv_diffuse"), 1u);
    scene.fe.end_shader();
    EXPECT_EQ(scene.fe.next_id(), 2u);
    EXPECT_EQ(scene.fe.begin_shader("texture2_rgb"), 2u);
    // The second shader is never closed, so the expected list simply stops at its opening line.
    EXPECT_EQ(scene.take(), (std::vector<std::string>{
                                "id(1)", "begin_shader_with_id(kiv_diffuse, 1)", "end_shader",
                                "id(2)", "begin_shader_with_id(texture2_rgb, 2)"}));
    // Setting a scene API restarts the object count, even when it is the same one as before: the
    // next id is 1 again, not 3.
    scene.fe.set_scene_api(&scene.api);
    EXPECT_EQ(scene.fe.next_id(), 1u);
}

// Each recorded line holds the name, a type code and the value. An array's code is its element's
// code plus 32768: float 3 gives 32771, double 4 gives 32772 and int 6 gives 32774.
TEST(FrontEnd, TypedParametersAndArrays) {
    RecordedScene scene;
    scene.fe.set_parameter("on", true);
    scene.fe.set_parameter("off", false);
    scene.fe.set_parameter("i", -3);
    scene.fe.set_parameter("f", 2.5f);
    scene.fe.set_parameter("d", 0.25);
    scene.fe.set_parameter("c", kivColor{1, 0.5f, 0});
    scene.fe.set_parameter("v", kivVector{0, 0, -1});
    scene.fe.set_parameter("s", std::string("text"));
    // Seven floats hold two whole triples, so the recorded length is 2 and the seventh value is
    // left out.
    scene.fe.set_vec3_array("vertices", std::vector<float>(7, 1.0f));
    // An empty array is still written, with length 0, rather than skipped.
    scene.fe.set_array("empty", std::vector<int>{});
    scene.fe.set_array("floats", std::vector<float>{1, 2});
    scene.fe.set_array("doubles", std::vector<double>{1});
    scene.fe.set_array("matrices", std::vector<kivMatrix>(3, kivMatrix::identity()));
    // Unsigned elements share the code 32774 with the signed ones above.
    scene.fe.set_array("indices", std::vector<std::uint32_t>{0, 1, 2});
    scene.fe.set_flags(4096);
    EXPECT_EQ(scene.take(),
              (std::vector<std::string>{
                  "set_parameter(on, 7, 1)", "set_parameter(off, 7, 0)", "set_parameter(i, 6, -3)",
                  "set_parameter(f, 3, 2.5)", "set_parameter(d, 4, 0.25)",
                  "set_parameter(c, 1, 1 0.5 0)", "set_parameter(v, 5, 0 0 -1)",
                  "set_parameter(s, 10, text)", "set_parameter(vertices, 32769, [2])",
                  "set_parameter(empty, 32774, [0])", "set_parameter(floats, 32771, [2])",
                  "set_parameter(doubles, 32772, [1])", "set_parameter(matrices, 32777, [3])",
                  "set_parameter(indices, 32774, [3])", "flags(4096)"}));
}

// In C++ a pointer converts to bool more readily than to std::string, so an accepted text pointer
// could end up written as a flag. Callers have to build the string themselves.
TEST(FrontEnd, CharacterPointerTextsAreRefused) {
    RecordedScene scene;
    const char* text = "text";
    EXPECT_THROW(scene.fe.set_parameter("s", text), std::invalid_argument);
    // The refusal comes before anything reaches the scene API, so no half-written parameter is
    // left behind.
    EXPECT_TRUE(scene.api.lines.empty());
}

// Leaving out the second argument selects the multiplying form.
TEST(FrontEnd, TransformMultipliesUnlessReplacing) {
    RecordedScene scene;
    scene.fe.set_transform(kivMatrix::identity());
    scene.fe.set_transform(kivMatrix::identity(), true);
    ASSERT_EQ(scene.api.lines.size(), 2u);
    // The match must start at index 0, because "set_transform(" also contains "transform(" further
    // in.
    EXPECT_EQ(scene.api.lines[0].rfind("transform(", 0), 0u);
    EXPECT_EQ(scene.api.lines[1].rfind("set_transform(", 0), 0u);
}

TEST(FrontEnd, GroupsAndProgressAndTexts) {
    RecordedScene scene;
    scene.fe.begin_group("g");
    scene.fe.end_group();
    scene.fe.progress("p", 0.5f);
    scene.fe.print("hello");
    scene.fe.error("bad");
    EXPECT_EQ(scene.take(),
              (std::vector<std::string>{"begin_group(g, 1)", "end_group", "progress(p, 0.5)",
                                        "print(hello)", "error(bad)"}));
}

// The calls are deliberately unbalanced, closing an object and a shader that were never opened, as
// the null API keeps no state to violate.
TEST(NullApi, AcceptsAnythingAndAnswersNothing) {
    NullApi api;
    api.end_object();
    api.end_shader();
    EXPECT_FALSE(api.begin_object("o", true));
    EXPECT_FALSE(api.connect("localhost", 1, 4));
    EXPECT_FALSE(api.disconnect());
    EXPECT_EQ(api.get_shader(), nullptr);
    EXPECT_EQ(api.get_handle(), 0);
    EXPECT_EQ(api.get_number(), 0);
    EXPECT_EQ(api.end_animation(), 0);
    // There is no result to compare: the null value pointer must simply not be read.
    api.set_parameter("x", 11, nullptr);
}

// Each call uses a new scene, so the returned lines belong to this module alone, from begin_load
// to end_load.
std::vector<std::string> module_lines(kiv::DefaultRTModule& module) {
    RecordedScene scene;
    scene.fe.add_node(module);
    return scene.take();
}

// The camera name has not been set, so it has no line here, while the other settings are written
// with their initial values. The order is checked as well.
TEST(DefaultRTModule, InitialValuesIncludeExtOn) {
    kiv::DefaultRTModule module;
    EXPECT_EQ(
        module_lines(module),
        (std::vector<std::string>{
            "begin_load(kivrtopt.so)", "set_parameter(import_mode, 7, 1)",
            "set_parameter(import_merge_groups, 7, 1)", "set_parameter(import_merge_objects, 7, 1)",
            "set_parameter(import_up_vector, 6, 0)", "set_parameter(meter_scale, 3, 1)",
            "set_parameter(import_keep_original, 7, 0)",
            "set_parameter(import_center_geometry, 7, 1)",
            "set_parameter(import_snap_to_ground, 7, 0)",
            "set_parameter(import_adjust_camera, 7, 1)",
            "set_parameter(import_adjust_environment, 7, 1)", "set_parameter(ext, 7, 1)",
            "end_load"}));
}

TEST(DefaultRTModule, CameraNameComesBeforeExt) {
    kiv::DefaultRTModule module;
    module.set_import_use_camera("Camera 1");
    const auto lines = module_lines(module);
    // The size is unsigned, so subtracting 3 from a shorter list would wrap round to a huge index.
    ASSERT_GE(lines.size(), 3u);
    // Counting from the end keeps the test independent of how many settings come first: end_load
    // is last, ext second to last and the camera name just before it.
    EXPECT_EQ(lines[lines.size() - 3], "set_parameter(import_use_camera, 10, Camera 1)");
    EXPECT_EQ(lines[lines.size() - 2], "set_parameter(ext, 7, 1)");
}

}  // namespace
