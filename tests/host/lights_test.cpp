/*
 * Each exported light call is checked against the operations it makes on a recording scene API,
 * and one test compares the text of a real file. A light comes out as a whole placed object:
 * geometry first, then a material whose single shader does the lighting. The log shows arrays only
 * as element counts, so their contents are read back separately through scene.api. Calls made
 * while no scene is open must leave no trace in a later one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host_scene.h"
#include "recorded_host_scene.h"
#include "sceneapi_wrapper.h"

using host_tests::HostScene;
using host_tests::Wide;
using testing_support::RecordedHostScene;
using Lines = std::vector<std::string>;

// The three corners lie on one straight line, 0, 0.001 and 0.002 on every axis, so the triangle
// has no area.
TEST(HostLights, PointLightIsATinyPlacedObjectWithItsShader) {
    RecordedHostScene scene;
    const float rgb[3] = {1, 0.5f, 0};
    addPointLight(Wide("Bulb"), 12.7f, rgb);

    // The whole log is compared, so an additional, missing or reordered operation fails. The
    // shader has to be ended before get_shader yields its handle, and h1 is then attached while
    // the material is still open.
    EXPECT_EQ(scene.written(), (Lines{
                                   "begin_object(Bulb, 1)",
                                   "begin_geometry(triangles)",
                                   "set_parameter(vertices, 32769, [3])",
                                   "set_parameter(triangles, 32774, [3])",
                                   "end_geometry",
                                   "begin_material(Bulb, 1)",
                                   "begin_shader((null), kiv_point_light)",
                                   "set_parameter(lumen, 7, 1)",
                                   "set_parameter(power, 6, 12)",
                                   "set_parameter(color, 1, 1 0.5 0)",
                                   "end_shader",
                                   "get_shader -> h1",
                                   "set_shader(0, h1)",
                                   "end_material",
                                   "end_object",
                               }));
    // Vertices are counted as points, so the [3] in the log stands for these nine floats.
    EXPECT_EQ(scene.api.array<float>("vertices"),
              (std::vector<float>{0, 0, 0, 0.001f, 0.001f, 0.001f, 0.002f, 0.002f, 0.002f}));
    // Triangles are counted as indices, so a single triangle is logged as [3], too.
    EXPECT_EQ(scene.api.array<std::int32_t>("triangles"), (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(HostLights, IesLightTurnsItsProfileBetweenGeometryAndMaterial) {
    RecordedHostScene scene;
    // The space, the accented letter and the forward slashes must all reach the file parameter
    // unchanged.
    addIesLight(Wide("Spot"), Wide("C:/lights/spot \u00e9.ies"));

    const Lines lines = scene.written();
    // Stops the test here on a wrong count, since the index and the iterator ranges below would
    // run past a shorter list. The 14 are five for the geometry, one transform and eight from
    // begin_material to end_object.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{"begin_object(Spot, 1)", "begin_geometry(triangles)",
                     "set_parameter(vertices, 32769, [3])", "set_parameter(triangles, 32774, [3])",
                     "end_geometry"}));
    // A quarter turn about x; cos(pi/2) in double precision, and no negative zeros.
    EXPECT_EQ(lines[5], "transform(1 0 0 0 0 6.12323e-17 1 0 0 -1 6.12323e-17 0 0 0 0 1)");
    // The file is the only parameter: unlike the other two lights, this one writes neither lumen
    // nor power.
    EXPECT_EQ(Lines(lines.begin() + 6, lines.end()),
              (Lines{"begin_material(Spot, 1)", "begin_shader((null), kiv_ies_light)",
                     "set_parameter(file, 10, C:/lights/spot \u00e9.ies)", "end_shader",
                     "get_shader -> h1", "set_shader(0, h1)", "end_material", "end_object"}));
    EXPECT_EQ(scene.api.array<float>("vertices"),
              (std::vector<float>{0, 0, 0, 0.001f, 0.001f, 0.001f, 0.002f, 0.002f, 0.002f}));
}

// Width runs along x and height along y, both centred on the origin at z = 0: 3.0 by 0.5 gives x =
// -1.5 to 1.5 and y = -0.25 to 0.25.
TEST(HostLights, LineLightIsARectangleOfTwoUnindexedTriangles) {
    RecordedHostScene scene;
    addLineLight(Wide("Strip"), -3.9f, 3.0f, 0.5f);

    EXPECT_EQ(scene.written(), (Lines{
                                   "begin_object(Strip, 1)",
                                   "begin_geometry(triangles)",
                                   "set_parameter(vertices, 32769, [6])",
                                   "set_parameter(triangles, 32774, [6])",
                                   "end_geometry",
                                   "begin_material(Strip, 1)",
                                   "begin_shader((null), kiv_mesh_light)",
                                   "set_parameter(lumen, 7, 1)",
                                   "set_parameter(power, 6, -3)",
                                   "end_shader",
                                   "get_shader -> h1",
                                   "set_shader(0, h1)",
                                   "end_material",
                                   "end_object",
                               }));
    EXPECT_EQ(scene.api.array<float>("vertices"),
              (std::vector<float>{-1.5f, 0.25f, 0, -1.5f, -0.25f, 0, 1.5f, -0.25f, 0,  //
                                  -1.5f, 0.25f, 0, 1.5f, 0.25f, 0, 1.5f, -0.25f, 0}));
    // The two corners on the shared diagonal are stored twice, so the indices simply count from 0
    // to 5.
    EXPECT_EQ(scene.api.array<std::int32_t>("triangles"),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

// C++ leaves converting NaN or an out-of-range float to an integer undefined, so these results
// depend on explicit handling: NaN gives 0 and values too large either way stop at the int32
// limits. -3.9 giving -3 rules out rounding down, and 0.99 giving 0 rules out rounding to nearest.
TEST(HostLights, PowerIsTruncatedTowardZeroAndSaturated) {
    struct Case {
        float power;
        std::int32_t written;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{12.7f, 12},
                          {-3.9f, -3},
                          {0.99f, 0},
                          {-0.5f, 0},
                          {nan, 0},
                          {1e10f, std::numeric_limits<std::int32_t>::max()},
                          {-inf, std::numeric_limits<std::int32_t>::min()}};
    const float white[3] = {1, 1, 1};
    for (const Case& c : cases) {
        // A new recorder for each case keeps earlier powers out of the log. The IES light is left
        // out because it takes no power.
        RecordedHostScene scene;
        addPointLight(Wide("p"), c.power, white);
        addLineLight(Wide("l"), c.power, 1, 1);
        Lines powers;
        // rfind with position 0 can match only at the start of the line, so this keeps just the
        // power parameters.
        for (const std::string& line : scene.written())
            if (line.rfind("set_parameter(power", 0) == 0) powers.push_back(line);
        const std::string expected = "set_parameter(power, 6, " + std::to_string(c.written) + ")";
        // Two equal entries show that the point light and the line light convert alike, and in
        // this order.
        EXPECT_EQ(powers, (Lines{expected, expected})) << c.power;
    }
}

// A null colour doesn't drop the parameter: the log has the same 15 operations as with a colour,
// with color still at index 9, after lumen and power.
TEST(HostLights, WithoutAColourAPointLightIsBlack) {
    RecordedHostScene scene;
    addPointLight(Wide("Dark"), 1, nullptr);
    const Lines lines = scene.written();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[9], "set_parameter(color, 1, 0 0 0)");
}

TEST(HostLights, WithoutAnOpenSceneLightsAreDropped) {
    const float rgb[3] = {1, 1, 1};
    addPointLight(Wide("a"), 1, rgb);
    addIesLight(Wide("b"), Wide("b.ies"));
    addLineLight(Wide("c"), 1, 1, 1);
    // Opened only after the calls, so a light kept back for the next scene would turn up in this
    // log.
    RecordedHostScene scene;
    EXPECT_TRUE(scene.written().empty());
}

TEST(HostLights, TheFileHoldsEachLightAsAPlacedObject) {
    HostScene scene;
    const float rgb[3] = {1, 0.5f, 0};
    addPointLight(Wide("Bulb"), 12.7f, rgb);
    addIesLight(Wide("Spot"), Wide("spot.ies"));
    addLineLight(Wide("Strip"), 100, 2, 1);
    // Closing comes first, so the finished file is read. The comparison is exact to the byte,
    // including the two spaces after each surface's closing brace. The strip's 2 by 1 becomes x =
    // -1 to 1 and y = -0.5 to 0.5, and the lumen recorded as 1 elsewhere reads "on" here.
    EXPECT_EQ(scene.close_and_read(), R"(object "Bulb" {
 geometry "triangles" {
  "vertices" [ 0 0 0,0.001 0.001 0.001,0.002 0.002 0.002 ] ,
  "triangles" [ 0,1,2 ] ,
 }
 material "Bulb" {
  surface   "kiv_point_light" {
   "lumen" on,
   "power" 12,
   "color" 1 0.5 0,
  }  
 }
}
object "Spot" {
 geometry "triangles" {
  "vertices" [ 0 0 0,0.001 0.001 0.001,0.002 0.002 0.002 ] ,
  "triangles" [ 0,1,2 ] ,
 }
 transform 1 0 0 0 0 6.12323e-17 1 0 0 -1 6.12323e-17 0 0 0 0 1
 material "Spot" {
  surface   "kiv_ies_light" {
   "file" "spot.ies",
  }  
 }
}
object "Strip" {
 geometry "triangles" {
  "vertices" [ -1 0.5 0,-1 -0.5 0,1 -0.5 0,-1 0.5 0,1 0.5 0,1 -0.5 0 ] ,
  "triangles" [ 0,1,2,3,4,5 ] ,
 }
 material "Strip" {
  surface   "kiv_mesh_light" {
   "lumen" on,
   "power" 100,
  }  
 }
}
)");
}
