/*
 * Exercises the host calls that collect deformable frames and write them out as one animated
 * group. addFrameDeformable only stores a triangle object in the global
 * sceneapi::host().deformable_frames; insertDeformableAnimation then writes the group, its
 * animation block and an object for each usable frame, and empties the list. RecordedHostScene
 * supplies the open scene and logs scene calls as text lines, while array contents are read
 * separately through scene.api. The frame list is global and outlives a scene, so a test that left
 * frames behind would disturb the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TriangleObject.h"
#include "host_scene.h"
#include "host_state.h"
#include "recorded_host_scene.h"
#include "sceneapi_wrapper.h"

using host_tests::Wide;
using testing_support::RecordedHostScene;
using Lines = std::vector<std::string>;

namespace {

// Three corners of x, y and z. The host calls count floats, not points, so this buffer is passed
// with the length 9.
const float kVertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const unsigned kTriangle[3] = {0, 1, 2};

// A one-triangle frame without normals or texture coordinates.
void add_triangle_frame(unsigned frame, unsigned material, unsigned flags) {
    addFrameDeformable(frame, kVertices, 9, kTriangle, 3, nullptr, 0, nullptr, 0, nullptr, 0,
                       nullptr, 0, material, flags);
}

std::size_t frames_held() { return sceneapi::host().deformable_frames.size(); }

// Matches a call with the name "Wave", start 0.5 and duration 2. The timestamps line and
// end_animation are left out because the number of stamps differs between the tests that append
// them.
const Lines kEmptyAnimation = {
    "begin_animation(deformable, Wave_deformable)",
    "set_parameter(start_time, 3, 0.5)",
    "set_parameter(duration, 3, 2)",
    "set_parameter(duration_org, 3, 2)",
};

}  // namespace

TEST(HostDeformable, FramesFollowTheAnimationBlockInTheOrderAdded) {
    RecordedHostScene scene;
    setDiffuse(5, Wide("Red"), 1, 0, 0);
    // Taken after setDiffuse, so the comparison below shows that adding frames, even one with the
    // unknown material 99, leaves the table as it was.
    const std::size_t materials = sceneapi::host().materials.size();
    // written() returns the log from its start, so this position is needed to cut off whatever
    // setDiffuse and the opening wrote.
    const std::size_t before = scene.written().size();

    add_triangle_frame(7, 5, 2);
    add_triangle_frame(3, 99, 0);  // not in the table: keeps its default material
    EXPECT_EQ(sceneapi::host().materials.size(), materials);
    const int stamps[2] = {0, 100};
    insertDeformableAnimation("Wave", 0.5f, 2, stamps, 2, 1);

    const Lines all = scene.written();
    const Lines lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const Lines frame_geometry = {
        "begin_geometry(triangles)",
        "set_parameter(vertices, 32769, [3])",
        "set_parameter(triangles, 32774, [3])",
        "end_geometry",
    };
    // The requested flag 1 comes out as 16842753, which is 0x1010001: the bits 0x1010000 are added
    // to the caller's flags.
    Lines expected = {"begin_group(Wave, 1)", "flags(16842753)"};
    expected.insert(expected.end(), kEmptyAnimation.begin(), kEmptyAnimation.end());
    expected.insert(expected.end(), {"set_parameter(timestamps, 32774, [2])", "end_animation",
                                     "begin_object(kiv_deform_7, 1)", "flags(2)"});
    expected.insert(expected.end(), frame_geometry.begin(), frame_geometry.end());
    expected.insert(expected.end(), {"use_material(Red)", "end_object",
                                     "begin_object(kiv_deform_3, 1)", "flags(0)"});
    expected.insert(expected.end(), frame_geometry.begin(), frame_geometry.end());
    // Must be fatal: expected holds 22 lines here, and the checks below read lines[22] and the
    // last three lines, so at least 25 have to exist.
    ASSERT_GT(lines.size(), expected.size() + 2);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    // The second frame carries its own inline default material, then the group closes.
    EXPECT_EQ(lines[expected.size()], "begin_material(default, 1)");
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"end_material", "end_object", "end_group"}));

    // The log shows only the length of an array, "[2]", so the stamp values themselves are
    // compared through the recorded array.
    EXPECT_EQ(scene.api.array<std::int32_t>("timestamps"), (std::vector<std::int32_t>{0, 100}));
    EXPECT_EQ(frames_held(), 0u);
}

TEST(HostDeformable, WithoutFramesOnlyTheGroupAndItsAnimationAreWritten) {
    struct Case {
        unsigned flags;
        const char* written;
    };
    // The two group bits are combined by OR, not by addition: passing 0x10000 or 0x1000000 alone
    // still gives 0x1010000, 5 gives 0x1010005, and a value with its bits all set stays unchanged
    // instead of wrapping.
    const Case cases[] = {{0, "flags(16842752)"},
                          {0x10000, "flags(16842752)"},
                          {0x1000000, "flags(16842752)"},
                          {5, "flags(16842757)"},
                          {0xFFFFFFFFu, "flags(4294967295)"}};
    for (const Case& c : cases) {
        RecordedHostScene scene;
        // A null stamp array with a count of 3 is written as an empty array, hence the "[0]"
        // below.
        insertDeformableAnimation("Wave", 0.5f, 2, nullptr, 3, c.flags);
        Lines expected = {"begin_group(Wave, 1)", c.written};
        expected.insert(expected.end(), kEmptyAnimation.begin(), kEmptyAnimation.end());
        expected.insert(expected.end(),
                        {"set_parameter(timestamps, 32774, [0])", "end_animation", "end_group"});
        EXPECT_EQ(scene.written(), expected) << c.flags;
    }
}

TEST(HostDeformable, BuffersAreReadOnlyAsFarAsTheHostPassedThem) {
    RecordedHostScene scene;
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    const unsigned uv_indices[3] = {2, 1, 0};
    // Null buffers with counts, negative counts: empty arrays.
    addFrameDeformable(1, nullptr, 9, kTriangle, -3, normals, -1, nullptr, 3, uvs, 0, uv_indices,
                       -6, 0, 0);
    // Full buffers, uv indices copied from the host's array.
    addFrameDeformable(2, kVertices, 9, kTriangle, 3, normals, 9, nullptr, 0, uvs, 6, uv_indices, 3,
                       0, 0);
    // Fatal, because the next statement indexes the list. The invalid buffers do not make
    // addFrameDeformable drop the frame; it is stored empty and refused only at insertion.
    ASSERT_EQ(frames_held(), 2u);
    // Refers to an object held by the frame list, so it has to be inspected before the insertion
    // below empties that list.
    const kiv::TriangleObject& empty = *sceneapi::host().deformable_frames[0].second;
    EXPECT_TRUE(empty.vertices().empty() && empty.triangles().empty() && empty.normals().empty() &&
                empty.normal_indices().empty() && empty.uvs().empty() &&
                empty.uv_indices().empty());

    insertDeformableAnimation("Wave", 0, 1, nullptr, 0, 0);
    const Lines lines = scene.written();
    // The empty frame is refused with its report; the full one is written whole.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error(No triangles defined)"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "begin_object(kiv_deform_1, 1)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "begin_object(kiv_deform_2, 1)"), lines.end());
    // The order 2, 1, 0 differs from the triangle's 0, 1, 2, so writing the vertex indices in
    // place of the uv indices would be noticed.
    EXPECT_EQ(scene.api.array<std::uint32_t>("triangles_uv"),
              (std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(scene.api.array<float>("uv_tex"), (std::vector<float>(uvs, uvs + 6)));
    EXPECT_EQ(scene.api.array<float>("normals"), (std::vector<float>(normals, normals + 9)));
}

TEST(HostDeformable, FramesOutliveTheSceneUntilTheyAreInserted) {
    {
        RecordedHostScene first;
        add_triangle_frame(4, 0, 0);
    }
    add_triangle_frame(5, 0, 0);                             // no scene open: kept all the same
    insertDeformableAnimation("Wave", 0, 1, nullptr, 0, 0);  // no scene: nothing, frames kept
    // Two frames from different moments are held: one added in a scene that has since closed, one
    // added with no scene. The insertion without a scene consumed neither.
    ASSERT_EQ(frames_held(), 2u);

    RecordedHostScene second;
    insertDeformableAnimation("Wave", 0, 1, nullptr, 0, 0);
    Lines objects;
    // rfind with position 0 tests for a prefix, so only the lines that open an object are
    // collected.
    for (const std::string& line : second.written())
        if (line.rfind("begin_object", 0) == 0) objects.push_back(line);
    EXPECT_EQ(objects, (Lines{"begin_object(kiv_deform_4, 1)", "begin_object(kiv_deform_5, 1)"}));
    EXPECT_EQ(frames_held(), 0u);
}
