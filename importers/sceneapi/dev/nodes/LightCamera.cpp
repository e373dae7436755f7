/*
 * Stores camera settings through its setters and writes them in emit as one camera block. Flags
 * and modes set along the way decide which of the competing values are written, such as fov or
 * fov4. The environment shader is written while the camera block is open, because the block needs
 * its handle. Attached animations are written inside the same block.
 */
#include "LightCamera.h"

#include <utility>

#include "FBXAnimation.h"
#include "kivsceneapi_oo.h"

namespace kiv {

LightCamera::LightCamera(std::string name) : name_(std::move(name)) {}

LightCamera::~LightCamera() = default;

void LightCamera::set_look_at(float x, float y, float z) {
    look_at_ = {x, y, z};
    has_look_at_ = true;
}

// Whichever of set_fov and set_fov4 is called last decides what is written; the other's value
// stays stored but unused.
void LightCamera::set_fov(float fov) {
    fov_ = fov;
    fov_mode_ = 0;
}

void LightCamera::set_fov4(float a, float b, float c, float d) {
    fov4_ = {a, b, c, d};
    fov_mode_ = 1;
}

void LightCamera::set_clipping(float near_distance, float far_distance) {
    clip_near_ = near_distance;
    clip_far_ = far_distance;
}

void LightCamera::set_camera_transform(const kivMatrix& m) {
    transform_ = m;
    has_transform_ = true;
}

// A null animation is not attached: it would write nothing and still suppress the transform.
void LightCamera::add_animation(std::shared_ptr<Animation> animation) {
    if (animation) animations_.push_back(std::move(animation));
}

// Clearing comes first, so a null argument leaves no animation and emit falls back to the static
// transform, if one was set.
void LightCamera::set_animation(std::shared_ptr<Animation> animation) {
    animations_.clear();
    add_animation(std::move(animation));
}

void LightCamera::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_camera(name_.c_str());

    // An orthographic camera writes its window and no field of view; the window is all zeros until
    // set_window is called.
    if (projection_ == 1) {
        fe.set_parameter("projection", std::string("orthographic"));
        api->set_parameter("window", PT_FLOAT4, window_.data());
    } else {
        fe.set_parameter("projection", std::string("perspective"));
        if (fov_mode_ == 0) {
            fe.set_parameter("fov", fov_);
        } else if (fov_mode_ == 1) {
            api->set_parameter("fov4", PT_FLOAT4, fov4_.data());
        }
    }

    const ShaderHandle environment = emit_environment(fe);
    api->set_parameter("reflection map", PT_SHADER, &environment);

    fe.set_parameter("position", position_);
    fe.set_parameter("direction", direction_);
    if (has_look_at_) fe.set_parameter("look_at", look_at_);
    fe.set_parameter("up", up_);

    // Both distances start at -1 and fail this test, so by default no clipping is written. The
    // pair 0.1 and 100 is written; 0 and 100 or 5 and 5 are left out.
    if (clip_near_ > 0 && clip_far_ > 0 && clip_far_ > clip_near_) {
        const float clipping[2] = {clip_near_, clip_far_};
        api->set_parameter("clipping", PT_FLOAT2, clipping);
    }

    // The dereference relies on add_animation, which keeps null pointers out of the list.
    for (const auto& animation : animations_) fe.add_node(*animation);
    // An animation places the camera itself; a static transform would fight it.
    if (animations_.empty() && has_transform_) fe.set_transform(transform_);

    api->end_camera();
}

ShaderHandle LightCamera::emit_environment(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return nullptr;
    api->begin_shader(nullptr, "kiv_envmap");
    fe.set_parameter("texture", std::string("startup.hdr"));
    fe.set_parameter("format", 3);
    fe.set_parameter("radius", 25.0f);
    // The handle is taken while the shader is still the open one, before end_shader closes it.
    const ShaderHandle handle = api->get_shader();
    fe.end_shader();
    return handle;
}

}  // namespace kiv
