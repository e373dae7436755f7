/*
 * Drives the host's camera and animation calls and compares what they write, mostly as a list of
 * recorded scene API calls and once as the text of a real scene file. The begin calls put a camera
 * or an animation into the shared state behind `sceneapi::host()`, the set and add calls fill it,
 * and the end call writes it to the open scene and releases it. The two meet in `endCamera`, which
 * also writes the animation under construction but leaves it in place, so the order of the end
 * calls decides whether a camera carries one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_scene.h"
#include "host_state.h"
#include "recorded_host_scene.h"
#include "sceneapi_wrapper.h"

using host_tests::HostScene;
using host_tests::Wide;
using testing_support::RecordedHostScene;
using Lines = std::vector<std::string>;

namespace {

// The offsets 10, 20 and 30 sit at indices 3, 7 and 11, the last column of a row-by-row matrix, so
// a transposed copy would show up in the comparisons.
const double kShift[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};

// Keeps the order of the lines. `rfind` with position 0 can match just at the start, so a prefix
// found further into a line does not count.
Lines starting_with(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

}  // namespace

TEST(HostCamera, PerspectiveCameraWithoutAnimation) {
    RecordedHostScene scene;
    beginCamera(Wide("Front"));
    setCamera(1, 2, 3, 0, 0, -1, 0, 1, 0, false, 45);
    endCamera();

    // The comparison covers the order too: the environment shader is written inside the camera
    // block, and its handle h1 must exist before "reflection map" can refer to it.
    EXPECT_EQ(scene.written(), (Lines{
                                   "begin_camera(Front)",
                                   "set_parameter(projection, 10, perspective)",
                                   "set_parameter(fov, 3, 45)",
                                   "begin_shader((null), kiv_envmap)",
                                   "set_parameter(texture, 10, startup.hdr)",
                                   "set_parameter(format, 6, 3)",
                                   "set_parameter(radius, 3, 25)",
                                   "get_shader -> h1",
                                   "end_shader",
                                   "set_parameter(reflection map, 65536, h1)",
                                   "set_parameter(position, 5, 1 2 3)",
                                   "set_parameter(direction, 5, 0 0 -1)",
                                   "set_parameter(up, 5, 0 1 0)",
                                   "end_camera",
                               }));
    // `endCamera` has released the camera, so a later `setCamera` without a new begin has nothing
    // to fill.
    EXPECT_FALSE(sceneapi::host().camera);
}

TEST(HostCamera, OrthographicIgnoresTheFieldOfView) {
    RecordedHostScene scene;
    beginCamera(Wide("Top"));
    setCamera(0, 0, 5, 0, 0, -1, 0, 1, 0, true, 45);
    endCamera();
    const Lines lines = scene.written();
    // Guards the iterator range below, which reads up to the third line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 3),
              (Lines{"set_parameter(projection, 10, orthographic)",
                     "set_parameter(window, 15, 0 0 0 0)"}));
    EXPECT_TRUE(starting_with(lines, "set_parameter(fov").empty());
}

TEST(HostCamera, TakesTheCurrentAnimationWithoutEndingIt) {
    RecordedHostScene scene;
    beginAnimation(Wide("Orbit"), 0, 4, true);
    setFolder(Wide("Cameras"));
    addFrame(0, kShift);
    addFrame(40, kShift);
    beginCamera(Wide("Moving"));
    setCamera(0, 0, 10, 0, 0, -1, 0, 1, 0, false, 50);
    endCamera();

    const Lines in_camera = scene.written();
    ASSERT_GE(in_camera.size(), 10u);
    // The last ten lines are the camera's up vector, the eight lines of the animation and
    // `end_camera`. The "[2]" is the number of key frames, one for each `addFrame` above.
    EXPECT_EQ(Lines(in_camera.end() - 10, in_camera.end()),
              (Lines{"set_parameter(up, 5, 0 1 0)", "begin_animation(fbx_animation_2, Orbit)",
                     "set_parameter(start_time, 3, 0)", "set_parameter(duration, 3, 4)",
                     "set_parameter(timestamps, 32774, [2])", "set_parameter(matrices, 32777, [2])",
                     "set_parameter(interpolate, 7, 1)", "set_parameter(folder, 10, Cameras)",
                     "end_animation", "end_camera"}));
    // Writing the animation into the camera must leave it under construction, or the
    // `endAnimation` below would have nothing to write.
    ASSERT_TRUE(sceneapi::host().animation);

    // The same animation is written again on its own when the host ends it.
    endAnimation();
    const Lines all = scene.written();
    // Whatever follows the first `in_camera.size()` lines came from `endAnimation`. It must equal
    // the eight animation lines inside the camera, which are the last nine lines without the
    // closing `end_camera`.
    EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(in_camera.size()), all.end()),
              Lines(in_camera.end() - 9, in_camera.end() - 1));
    EXPECT_FALSE(sceneapi::host().animation);

    // A camera ended after the animation carries none.
    beginCamera(Wide("Still"));
    endCamera();
    // One block came from the first camera and one from `endAnimation`; a third would mean that
    // "Still" had picked up an animation already ended.
    EXPECT_EQ(starting_with(scene.written(), "begin_animation").size(), 2u);
}

TEST(HostAnimation, KeyFramesKeepTheHostsElementOrder) {
    RecordedHostScene scene;
    beginAnimation(Wide("Lift"), 1.5f, 3, false);
    addFrame(7, kShift);
    addFrame(9, nullptr);  // no matrix: no key frame
    endAnimation();

    EXPECT_EQ(scene.written(), (Lines{
                                   "begin_animation(fbx_animation_2, Lift)",
                                   "set_parameter(start_time, 3, 1.5)",
                                   "set_parameter(duration, 3, 3)",
                                   "set_parameter(timestamps, 32774, [1])",
                                   "set_parameter(matrices, 32777, [1])",
                                   "set_parameter(interpolate, 7, 0)",
                                   "set_parameter(folder, 10, )",
                                   "end_animation",
                               }));
    // The recorded line gives just the count, so the values are read from the array itself: 7 is
    // kept, and the 9 that came without a matrix is gone.
    EXPECT_EQ(scene.api.array<std::uint32_t>("timestamps"), (std::vector<std::uint32_t>{7}));
    const auto matrices = scene.api.array<kivMatrix>("matrices");
    ASSERT_EQ(matrices.size(), 1u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrices[0].m[i], kShift[i]) << i;
}

TEST(HostCameraAnimation, EmptyHoldersWriteNothing) {
    RecordedHostScene scene;
    // None of these calls has a begin before it, so each must return without writing, even though
    // a scene is open.
    setCamera(0, 0, 0, 0, 0, -1, 0, 1, 0, false, 45);
    endCamera();
    setFolder(Wide("x"));
    addFrame(0, kShift);
    endAnimation();
    EXPECT_TRUE(scene.written().empty());
}

TEST(HostCameraAnimation, EndsWithoutAnOpenSceneKeepTheirNodes) {
    beginCamera(Wide("Later"));
    beginAnimation(Wide("Later"), 0, 1, false);
    // With no scene to write to, the end calls must not release what was begun; the nodes wait for
    // a later end call.
    endCamera();
    endAnimation();
    ASSERT_TRUE(sceneapi::host().camera);
    ASSERT_TRUE(sceneapi::host().animation);

    RecordedHostScene scene;
    // The animation is ended first this time, so it is gone when the camera is written and appears
    // once, outside the camera block.
    endAnimation();
    endCamera();
    // The prefix "begin_" picks the block openings and leaves out parameters and ends, which is
    // enough to show the order and the nesting.
    EXPECT_EQ(starting_with(scene.written(), "begin_"),
              (Lines{"begin_animation(fbx_animation_2, Later)", "begin_camera(Later)",
                     "begin_shader((null), kiv_envmap)"}));
    EXPECT_FALSE(sceneapi::host().camera);
    EXPECT_FALSE(sceneapi::host().animation);
}

TEST(HostCamera, TheFileHoldsTheCameraBlockWithItsEnvironmentAndAnimation) {
    HostScene scene;
    beginAnimation(Wide("Orbit"), 0, 2, true);
    addFrame(0, kShift);
    beginCamera(Wide("Front"));
    setCamera(1, 2, 3, 0, 0, -1, 0, 1, 0, false, 45);
    endCamera();
    // Ending the animation after the camera makes it appear twice in the file: nested in the
    // camera with a deeper indent, then on its own.
    endAnimation();
    // The raw string starts with a line break, which is part of the expected file text, as are the
    // trailing spaces after the matrices.
    EXPECT_EQ(scene.close_and_read(), R"(
camera "Front" {
 projection "perspective"
 fov 45
 reflection map   "kiv_envmap" {
   "texture" "startup.hdr",
   "format" 3,
   "radius" 25,
  }
 position 1 2 3
 direction 0 0 -1
 up 0 1 0
 animation "fbx_animation_2"  "Orbit" {
  "start_time" 0,
  "duration" 2,
  "timestamps" [ 0 ] ,
  "matrices" [   1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1 
] ,
  "interpolate" on,
  "folder" "",
 }
}
animation "fbx_animation_2" "Orbit" {
 "start_time" 0,
 "duration" 2,
 "timestamps" [ 0 ] ,
 "matrices" [  1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1 
] ,
 "interpolate" on,
 "folder" "",
}
)");
}
