// Deformable animations: a group holding an animation block of the frames' time stamps, followed
// by each frame's whole mesh.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivlightnode.h"

namespace kiv {

class TriangleObject;

class DeformableAnimation : public LightNode {
  public:
    // A frame's number and its mesh, which is named "kiv_deform_<number>" when written.
    using Frame = std::pair<unsigned, std::shared_ptr<TriangleObject>>;

    DeformableAnimation(std::string name, float start_time, float duration,
                        std::vector<int> timestamps, unsigned group_flags);

    void set_frames(std::vector<Frame> frames) { frames_ = std::move(frames); }

    // The group "<name>" with the flags given and the deformable marks, its animation block
    // "<name>_deformable" (start time, duration twice, time stamps), then the frames in order.
    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }

  private:
    std::string name_;
    float start_time_;
    float duration_;
    std::vector<int> timestamps_;
    unsigned group_flags_;
    std::vector<Frame> frames_;
};

}  // namespace kiv
