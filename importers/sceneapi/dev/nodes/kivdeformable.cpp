/*
 * Writes an animation as one group: first the block with the timing, then every frame's mesh as a
 * placed object. The number of time stamps is not compared with the number of frames.
 */
#include "kivdeformable.h"

#include "TriangleObject.h"
#include "kivsceneapi_oo.h"

namespace kiv {

namespace {
// Set on every deformable animation's group, beside the flags the host gives.
constexpr unsigned kDeformableGroupFlags = 0x10000 | 0x1000000;
}  // namespace

DeformableAnimation::DeformableAnimation(std::string name, float start_time, float duration,
                                         std::vector<int> timestamps, unsigned group_flags)
    : name_(std::move(name)),
      start_time_(start_time),
      duration_(duration),
      timestamps_(std::move(timestamps)),
      group_flags_(group_flags) {}

void DeformableAnimation::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    fe.begin_group(name_);
    fe.set_flags(group_flags_ | kDeformableGroupFlags);
    api->begin_animation("deformable", (name_ + "_deformable").c_str());
    fe.set_parameter("start_time", start_time_);
    fe.set_parameter("duration", duration_);
    fe.set_parameter("duration_org", duration_);
    fe.set_array("timestamps", timestamps_);
    api->end_animation();

    // The pointers must not be null. Renaming changes the shared mesh itself, so the name, such as
    // "kiv_deform_7" for frame 7, stays after writing. A frame without triangles writes no object,
    // only its error.
    for (const auto& [number, mesh] : frames_) {
        mesh->set_name("kiv_deform_" + std::to_string(number));
        mesh->emit(fe);
    }
    fe.end_group();
}

}  // namespace kiv
