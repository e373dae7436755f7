// Rigid-body animations: key frames of a time stamp and a transform, written as one animation
// block of the scene interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivlightnode.h"
#include "kivscene_api.h"

namespace kiv {

// Base of the animation nodes that a camera can carry inside its block.
class Animation : public LightNode {
  public:
    ~Animation() override;
};

class FBXAnimation : public Animation {
  public:
    FBXAnimation(std::string name, float start_time, float duration, bool interpolate);

    void add_frame(std::uint32_t time_stamp, const kivMatrix& matrix);
    void set_folder(const std::string& folder) { folder_ = folder; }
    // true selects the older block type "fbx_animation".
    void set_type_flag(bool flag) { type_flag_ = flag; }

    // One animation block; a time-stamp count that differs from the matrix count is reported
    // through the front end's error and the block is still written in full.
    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }

  protected:
    // Key frame i is (timestamps_[i], matrices_[i]); add_frame keeps them in step, a derived
    // animation that fills them on its own may not.
    std::vector<std::uint32_t> timestamps_;
    std::vector<kivMatrix> matrices_;

  private:
    std::string name_;
    std::string folder_;
    float start_time_;
    float duration_;
    bool interpolate_;
    bool type_flag_ = false;
};

}  // namespace kiv
