/*
 * Checks the lines a LightCamera writes for given settings. A test passes its setters to
 * written_by, which applies them to a new camera, emits it and returns the recorded lines. The
 * expected output is put together from fixed parts in a fixed order: projection, environment,
 * placement, optional clipping, then a transform or animations. Tests of a late part compare just
 * the tail of the list, so a new line near the end of a camera affects their offsets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FBXAnimation.h"
#include "LightCamera.h"
#include "node_scene.h"

using node_tests::concat;
using node_tests::RecordedScene;
using Lines = std::vector<std::string>;

namespace {

// What every camera writes between its projection and its placement.
const Lines kEnvironment = {
    "begin_shader((null), kiv_envmap)",
    "set_parameter(texture, 10, startup.hdr)",
    "set_parameter(format, 6, 3)",
    "set_parameter(radius, 3, 25)",
    "get_shader -> h1",
    "end_shader",
    "set_parameter(reflection map, 65536, h1)",
};

// Scene and camera are new for each call, so no setting carries over from one case to the next.
// The setup runs before emit, which makes the result independent of when a setter is called
// relative to the others, unless two setters touch the same state.
Lines written_by(const std::function<void(kiv::LightCamera&)>& setup) {
    RecordedScene rec;
    kiv::LightCamera camera("View");
    setup(camera);
    camera.emit(rec.fe);
    return rec.take();
}

// What a camera without placement setters writes: it sits at the origin, looks along negative z
// and has y as up. There is no look_at line, as that one appears when it has been set.
const Lines kDefaultPlacement = {
    "set_parameter(position, 5, 0 0 0)",
    "set_parameter(direction, 5, 0 0 -1)",
    "set_parameter(up, 5, 0 1 0)",
};

}  // namespace

TEST(LightCamera, PerspectiveCameraAsTheHostWritesIt) {
    // The setters run in another order than the lines come out: position is set first here, but
    // projection and fov are written first.
    const Lines lines = written_by([](kiv::LightCamera& c) {
        c.set_position(1, 2, 3);
        c.set_direction(0, -1, 0);
        c.set_up(0, 0, 1);
        c.set_projection(0);
        c.set_fov(45);
    });
    EXPECT_EQ(lines,
              concat({{"begin_camera(View)", "set_parameter(projection, 10, perspective)",
                       "set_parameter(fov, 3, 45)"},
                      kEnvironment,
                      {"set_parameter(position, 5, 1 2 3)", "set_parameter(direction, 5, 0 -1 0)",
                       "set_parameter(up, 5, 0 0 1)", "end_camera"}}));
}

TEST(LightCamera, ProjectionDecidesTheFieldOfViewLines) {
    // The setup to apply and the projection lines it must give; the rest of the camera is the same
    // in all cases.
    struct Case {
        const char* what;
        std::function<void(kiv::LightCamera&)> setup;
        Lines projection;
    };
    // Projection 1 is orthographic; 0 and the unknown 7 give perspective. Perspective writes
    // either fov or fov4, whichever was set last, and 60 by default. Orthographic writes a window
    // instead, even an all-zero one, and drops a field of view that was set.
    const Case cases[] = {
        {"defaults",
         [](kiv::LightCamera&) {},
         {"set_parameter(projection, 10, perspective)", "set_parameter(fov, 3, 60)"}},
        {"orthographic ignores the field of view and keeps the zero window",
         [](kiv::LightCamera& c) {
             c.set_fov(30);
             c.set_projection(1);
         },
         {"set_parameter(projection, 10, orthographic)", "set_parameter(window, 15, 0 0 0 0)"}},
        {"orthographic with a window",
         [](kiv::LightCamera& c) {
             c.set_window(-2, 2, -1, 1);
             c.set_projection(1);
         },
         {"set_parameter(projection, 10, orthographic)", "set_parameter(window, 15, -2 2 -1 1)"}},
        {"four-value field of view",
         [](kiv::LightCamera& c) { c.set_fov4(1, 2, 3, 4); },
         {"set_parameter(projection, 10, perspective)", "set_parameter(fov4, 15, 1 2 3 4)"}},
        {"the last field-of-view setter wins",
         [](kiv::LightCamera& c) {
             c.set_fov4(1, 2, 3, 4);
             c.set_fov(45);
         },
         {"set_parameter(projection, 10, perspective)", "set_parameter(fov, 3, 45)"}},
        {"unknown projections are perspective",
         [](kiv::LightCamera& c) { c.set_projection(7); },
         {"set_parameter(projection, 10, perspective)", "set_parameter(fov, 3, 60)"}},
    };
    for (const Case& c : cases) {
        // Compares the whole output, so a stray fov or window line elsewhere in the camera would
        // fail too.
        EXPECT_EQ(written_by(c.setup), concat({{"begin_camera(View)"},
                                               c.projection,
                                               kEnvironment,
                                               kDefaultPlacement,
                                               {"end_camera"}}))
            << c.what;
    }
}

TEST(LightCamera, ClippingOnlyForAPositiveIncreasingRange) {
    struct Case {
        float near_distance, far_distance;
        const char* written;  // null: no clipping line
    };
    // The line needs near above 0 and far above near. Of the six ranges just 0.1 to 100 meets
    // both: 0 to 100 fails on near, 5 to 5 on being equal, and 10 to 5 on being reversed.
    const Case cases[] = {{-1, -1, nullptr}, {0.1f, 100, "set_parameter(clipping, 14, 0.1 100)"},
                          {10, 5, nullptr},  {0, 100, nullptr},
                          {5, 5, nullptr},   {1, 0, nullptr}};
    for (const Case& c : cases) {
        const Lines lines = written_by([&](kiv::LightCamera& camera) {
            camera.set_clipping(c.near_distance, c.far_distance);
        });
        Lines tail = {"set_parameter(up, 5, 0 1 0)", "end_camera"};
        // Clipping belongs between up and end_camera, hence begin() + 1. Without it the two lines
        // must be direct neighbours, which proves that no clipping line was written.
        if (c.written) tail.insert(tail.begin() + 1, c.written);
        // Keeps the iterator below from moving to before the start of lines.
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(tail.size()), lines.end()), tail)
            << c.near_distance << " " << c.far_distance;
    }
}

TEST(LightCamera, LookAtSitsBetweenDirectionAndUp) {
    // Setting look_at does not replace the direction: both lines are written, here with the
    // default direction.
    const Lines lines = written_by([](kiv::LightCamera& c) { c.set_look_at(4, 5, 6); });
    EXPECT_EQ(
        Lines(lines.end() - 5, lines.end()),
        (Lines{"set_parameter(position, 5, 0 0 0)", "set_parameter(direction, 5, 0 0 -1)",
               "set_parameter(look_at, 5, 4 5 6)", "set_parameter(up, 5, 0 1 0)", "end_camera"}));
}

TEST(LightCamera, TransformIsWrittenOnlyWithoutAnimation) {
    kivMatrix m = kivMatrix::identity();
    // Index 3 is the fourth number in the transform line, so the 7 ends the first group of four.
    m.m[3] = 7;
    const Lines still = written_by([&](kiv::LightCamera& c) { c.set_camera_transform(m); });
    EXPECT_EQ(Lines(still.end() - 2, still.end()),
              (Lines{"transform(1 0 0 7 0 1 0 0 0 0 1 0 0 0 0 1)", "end_camera"}));

    auto first = std::make_shared<kiv::FBXAnimation>("first", 0, 1, false);
    auto moving = std::make_shared<kiv::FBXAnimation>("orbit", 0, 4, true);
    moving->add_frame(0, m);
    const Lines animated = written_by([&](kiv::LightCamera& c) {
        c.set_camera_transform(m);
        c.add_animation(first);
        c.set_animation(moving);  // replaces the first
    });
    // Exactly ten lines from up to the end. A transform line, or a block left over from the first
    // animation, would push up out of this range and fail the comparison.
    EXPECT_EQ(Lines(animated.end() - 10, animated.end()),
              (Lines{"set_parameter(up, 5, 0 1 0)", "begin_animation(fbx_animation_2, orbit)",
                     "set_parameter(start_time, 3, 0)", "set_parameter(duration, 3, 4)",
                     "set_parameter(timestamps, 32774, [1])", "set_parameter(matrices, 32777, [1])",
                     "set_parameter(interpolate, 7, 1)", "set_parameter(folder, 10, )",
                     "end_animation", "end_camera"}));
}

TEST(LightCamera, AddedAnimationsAreWrittenInOrder) {
    auto a = std::make_shared<kiv::FBXAnimation>("a", 0, 1, false);
    auto b = std::make_shared<kiv::FBXAnimation>("b", 0, 1, false);
    // Unlike set_animation, add_animation keeps what is already there.
    const Lines lines = written_by([&](kiv::LightCamera& c) {
        c.add_animation(a);
        c.add_animation(b);
    });
    // Collects just the opening lines of the blocks, which is enough to check their number and
    // order.
    std::vector<std::string> blocks;
    for (const auto& line : lines)
        if (line.rfind("begin_animation", 0) == 0) blocks.push_back(line);
    EXPECT_EQ(blocks, (Lines{"begin_animation(fbx_animation_2, a)",
                             "begin_animation(fbx_animation_2, b)"}));
}
