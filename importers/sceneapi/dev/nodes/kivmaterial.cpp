/*
 * Turns materials into calls on the scene API. define() and emit() own the surrounding material
 * block and call the virtual emit_shaders() inside it, so a subclass supplies only the shader, its
 * binding as the surface shader and the closing flags. The two share the defined_ flag: once
 * define() has set it, emit() writes a reference instead of a block. Shaders with a single colour
 * go through one helper, while the vertex-colour and emissive variants spell out their own call
 * sequence.
 */
#include "kivmaterial.h"

#include <cstdint>
#include <utility>

#include "kivsceneapi_oo.h"

namespace kiv {

namespace {

// For example, -0.2 becomes 0, 1.7 becomes 1 and 0.4 is returned as it is.
float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;  // also a NaN, which fails both tests
}

// An unnamed shader of `type` with one colour parameter, made the material's surface shader.
// The handle is taken while the shader is still open; the writer keeps it current either way.
void single_colour_shader(kivScene_api& api, const char* type, const char* parameter,
                          const kivColor& colour) {
    api.begin_shader(nullptr, type);
    api.set_parameter(parameter, PT_COLOR, &colour);
    ShaderHandle h = api.get_shader();
    api.end_shader();
    api.set_shader(SHADER_SURFACE, h);
    api.flags(kMaterialFlags);
}

}  // namespace

kivColor clamped_color(float r, float g, float b) { return {clamp01(r), clamp01(g), clamp01(b)}; }

Material::Material(std::string name) : name_(std::move(name)) {}

Material::~Material() = default;

bool Material::is_defined() { return defined_; }

// Without a scene API nothing is written and defined_ stays false, so a later emit() does not
// refer to a material that was never sent.
void Material::define(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_material(name_.c_str(), false);
    emit_shaders(fe);
    api->end_material();
    defined_ = true;
}

// Leaves defined_ alone: until define() has run, each call writes the whole block again.
void Material::emit(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    if (defined_) {
        api->use_material(name_.c_str());
        return;
    }
    api->begin_material(name_.c_str(), true);
    emit_shaders(fe);
    api->end_material();
}

Diffuse::Diffuse(std::string name) : Material(std::move(name)) {}

void Diffuse::set_color(float r, float g, float b) { color_ = clamped_color(r, g, b); }

void Diffuse::emit_shaders(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    if (!vertex_color_) {
        single_colour_shader(*api, "kiv_diffuse", "diffuse", color_);
        return;
    }
    // The diffuse shader with a nested vertex-colour shader bound to its colour. The outer push
    // is never popped: the writer's shader stack tolerates it, and the material ends here.
    api->push_shader();
    api->begin_shader(nullptr, "kiv_diffuse");
    // The inner push and pop bracket the vertex-colour shader, so that after the pop the
    // parameters go to the still open kiv_diffuse shader again.
    api->push_shader();
    api->begin_shader(nullptr, "vertex_color");
    const kivColor fallback{0.8f, 0.8f, 0.8f};
    api->set_parameter("default_color", PT_COLOR, &fallback);
    api->end_shader();
    // Read before the pop, while the vertex-colour shader is still the current one.
    ShaderHandle vertex = api->get_shader();
    api->pop_shader();
    // The plain colour and the nested shader go to the same parameter, "diffuse", the colour
    // first.
    api->set_parameter("diffuse", PT_COLOR, &color_);
    api->set_parameter_shader("diffuse", vertex);
    api->end_shader();
    ShaderHandle diffuse = api->get_shader();
    api->set_shader(SHADER_SURFACE, diffuse);
    api->flags(kMaterialFlags);
}

EmissiveMaterial::EmissiveMaterial(std::string name) : Material(std::move(name)) {}

void EmissiveMaterial::emit_shaders(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    api->begin_shader(nullptr, "kiv_emissive");
    api->set_parameter("color", PT_COLOR, &color_);
    api->set_parameter("intensity", PT_FLOAT, &intensity_);
    // PT_BOOL is passed as the address of a 32-bit 0 or 1, as the front end's bool overload does;
    // the address of the bool member itself would point at a value of another size.
    const std::int32_t visible = visible_in_shadows_ ? 1 : 0;
    api->set_parameter("visible in shadows", PT_BOOL, &visible);
    api->end_shader();
    ShaderHandle h = api->get_shader();
    api->set_shader(SHADER_SURFACE, h);
    api->flags(kMaterialFlags);
}

GlassMaterial::GlassMaterial(std::string name) : Material(std::move(name)) {}

// For example, (1.2, 0.5, -0.1) is stored as (1, 0.5, 0).
void GlassMaterial::set_transmission(float r, float g, float b) {
    transmission_ = clamped_color(r, g, b);
}

void GlassMaterial::emit_shaders(kivSceneapi_oo& fe) {
    if (kivScene_api* api = fe.scene_api())
        single_colour_shader(*api, "kiv_window_glass", "transmission", transmission_);
}

MetalMaterial::MetalMaterial(std::string name) : Material(std::move(name)) {}

void MetalMaterial::set_color(float r, float g, float b) { color_ = clamped_color(r, g, b); }

void MetalMaterial::emit_shaders(kivSceneapi_oo& fe) {
    if (kivScene_api* api = fe.scene_api())
        single_colour_shader(*api, "kiv_metal", "color", color_);
}

PlasticMaterial::PlasticMaterial(std::string name) : Material(std::move(name)) {}

void PlasticMaterial::set_color(float r, float g, float b) { color_ = clamped_color(r, g, b); }

void PlasticMaterial::emit_shaders(kivSceneapi_oo& fe) {
    if (kivScene_api* api = fe.scene_api())
        single_colour_shader(*api, "kiv_plastic_simple", "diffuse", color_);
}

}  // namespace kiv
