/*
 * Emits FBXAnimation objects into a recording scene and compares the resulting call lines, whose
 * order is part of what is tested. The lines show arrays just by their length, so the contents of
 * timestamps and matrices are fetched from the recorder separately. Empty and mismatched key
 * frames are covered as well: both still give a complete block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FBXAnimation.h"
#include "node_scene.h"

using node_tests::RecordedScene;
using testing_support::RecordingApi;

namespace {

// Puts x at index 3, the fourth number of the first row, which makes matrices with different x
// easy to tell apart.
kivMatrix translation(double x) {
    kivMatrix m = kivMatrix::identity();
    m.m[3] = x;
    return m;
}

// Fills the key-frame arrays unevenly, as only a derived animation can.
class UnevenAnimation : public kiv::FBXAnimation {
  public:
    // Sets the two lengths independently. The contents are filler, as the test compares counts.
    UnevenAnimation(std::size_t stamps, std::size_t matrices)
        : FBXAnimation("uneven", 0, 1, false) {
        timestamps_.assign(stamps, 0);
        matrices_.assign(matrices, kivMatrix::identity());
    }
};

}  // namespace

TEST(FBXAnimation, ThreeKeyFramesWriteOneBlock) {
    RecordedScene rec;
    kiv::FBXAnimation animation("walk", 0.5f, 2.0f, true);
    animation.add_frame(0, translation(1));
    animation.add_frame(10, translation(2));
    animation.add_frame(20, translation(3));
    animation.set_folder("Parts/Arm");
    animation.emit(rec.fe);

    EXPECT_EQ(rec.take(), (std::vector<std::string>{
                              "begin_animation(fbx_animation_2, walk)",
                              "set_parameter(start_time, 3, 0.5)",
                              "set_parameter(duration, 3, 2)",
                              "set_parameter(timestamps, 32774, [3])",
                              "set_parameter(matrices, 32777, [3])",
                              "set_parameter(interpolate, 7, 1)",
                              "set_parameter(folder, 10, Parts/Arm)",
                              "end_animation",
                          }));
    // The block above shows just [3]; this checks the values and their order.
    EXPECT_EQ(rec.api.array<std::uint32_t>("timestamps"), (std::vector<std::uint32_t>{0, 10, 20}));
    const auto matrices = rec.api.array<kivMatrix>("matrices");
    // Guards the indexing in the loop below.
    ASSERT_EQ(matrices.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Frames were added with x = 1, 2, 3, so index i must hold i + 1. memcmp demands the exact
        // same bytes, without rounding.
        const kivMatrix expected = translation(i + 1);
        EXPECT_EQ(std::memcmp(&matrices[i], &expected, sizeof(kivMatrix)), 0) << i;
    }
}

TEST(FBXAnimation, WithoutFramesOrFolderWritesEmptyValuesAndNoError) {
    RecordedScene rec;
    kiv::FBXAnimation animation("still", 0, 0, false);
    // The flag changes the type of the block: fbx_animation here, fbx_animation_2 in the other
    // tests, which leave it alone.
    animation.set_type_flag(true);
    animation.emit(rec.fe);

    // Empty arrays and an empty folder are written, not left out, so the block has the same lines
    // as a full one. Zero timestamps and zero matrices match, hence no error line.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{
                              "begin_animation(fbx_animation, still)",
                              "set_parameter(start_time, 3, 0)",
                              "set_parameter(duration, 3, 0)",
                              "set_parameter(timestamps, 32774, [0])",
                              "set_parameter(matrices, 32777, [0])",
                              "set_parameter(interpolate, 7, 0)",
                              "set_parameter(folder, 10, )",
                              "end_animation",
                          }));
}

TEST(FBXAnimation, CountMismatchIsReportedAfterDurationAndTheBlockCompletes) {
    RecordedScene rec;
    UnevenAnimation animation(2, 3);
    animation.emit(rec.fe);

    // The error stands between duration and timestamps. It does not stop the output: both arrays
    // follow at their own lengths, 2 and 3, neither cut nor filled up, and the block is closed.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{
                              "begin_animation(fbx_animation_2, uneven)",
                              "set_parameter(start_time, 3, 0)",
                              "set_parameter(duration, 3, 1)",
                              "error(Number of timestamps(2) does not match number of matrices(3))",
                              "set_parameter(timestamps, 32774, [2])",
                              "set_parameter(matrices, 32777, [3])",
                              "set_parameter(interpolate, 7, 0)",
                              "set_parameter(folder, 10, )",
                              "end_animation",
                          }));
}
