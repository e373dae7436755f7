// The camera: a named camera block with its projection, placement, environment and, when the
// camera moves, the animation nodes written inside the block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivlightnode.h"
#include "kivscene_api.h"

namespace kiv {

class Animation;

class LightCamera : public LightNode {
  public:
    explicit LightCamera(std::string name);

    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }
    ~LightCamera() override;
    // Writes the image-based lighting shader bound to the camera as its reflection map and
    // returns its handle.
    virtual ShaderHandle emit_environment(kivSceneapi_oo& fe);

    void set_position(float x, float y, float z) { position_ = {x, y, z}; }
    void set_direction(float x, float y, float z) { direction_ = {x, y, z}; }
    void set_up(float x, float y, float z) { up_ = {x, y, z}; }
    void set_look_at(float x, float y, float z);
    void set_fov(float fov);
    void set_fov4(float a, float b, float c, float d);
    void set_window(float a, float b, float c, float d) { window_ = {a, b, c, d}; }
    void set_clipping(float near_distance, float far_distance);
    void set_camera_transform(const kivMatrix& m);
    // 1 is orthographic; every other value writes as perspective.
    void set_projection(std::uint32_t projection) { projection_ = projection; }
    void add_animation(std::shared_ptr<Animation> animation);
    // Replaces every attached animation by this one.
    void set_animation(std::shared_ptr<Animation> animation);

  private:
    std::string name_;
    kivVector position_{0, 0, 0};
    kivVector direction_{0, 0, -1};
    kivVector look_at_{0, 0, -1};
    kivVector up_{0, 1, 0};
    float fov_ = 60.0f;
    std::array<float, 4> fov4_{};
    std::array<float, 4> window_{};
    float clip_near_ = -1.0f;
    float clip_far_ = -1.0f;
    std::vector<std::shared_ptr<Animation>> animations_;
    bool has_transform_ = false;
    bool has_look_at_ = false;
    kivMatrix transform_ = kivMatrix::identity();
    std::uint32_t projection_ = 0;
    std::uint32_t fov_mode_ = 0;  // 0 writes fov, 1 writes fov4
};

}  // namespace kiv
