/*
 * Collects key frames and writes them as one animation block, opened and closed on the scene API
 * while the values inside go through the front end. Writing leaves the stored frames untouched, so
 * a node can be written more than once.
 */
#include "FBXAnimation.h"

#include <utility>

#include "kivsceneapi_oo.h"

namespace kiv {

Animation::~Animation() = default;

FBXAnimation::FBXAnimation(std::string name, float start_time, float duration, bool interpolate)
    : name_(std::move(name)),
      start_time_(start_time),
      duration_(duration),
      interpolate_(interpolate) {}

void FBXAnimation::add_frame(std::uint32_t time_stamp, const kivMatrix& matrix) {
    timestamps_.push_back(time_stamp);
    matrices_.push_back(matrix);
}

void FBXAnimation::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_animation(type_flag_ ? "fbx_animation" : "fbx_animation_2", name_.c_str());
    fe.set_parameter("start_time", start_time_);
    fe.set_parameter("duration", duration_);
    // Frames from add_frame alone pass this test. If a derived class leaves 3 stamps and 2
    // matrices, the error is reported and both arrays go out at their own lengths.
    if (timestamps_.size() != matrices_.size()) {
        fe.error("Number of timestamps(" + std::to_string(timestamps_.size()) +
                 ") does not match number of matrices(" + std::to_string(matrices_.size()) + ")");
    }
    fe.set_array("timestamps", timestamps_);
    fe.set_array("matrices", matrices_);
    fe.set_parameter("interpolate", interpolate_);
    fe.set_parameter("folder", folder_);
    api->end_animation();
}

}  // namespace kiv
