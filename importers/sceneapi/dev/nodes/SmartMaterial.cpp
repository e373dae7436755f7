/*
 * Turns a material's collected settings into shaders written through the front end. emit_shaders
 * picks a diffuse or plastic base graph, then wraps it in a bump and an opacity graph where those
 * images are given. The shader number each builder returns is the only link between the stages: it
 * is passed on as the next stage's inner shader, and the last one becomes the surface shader. The
 * free builders keep no state of their own, so the order of the calls in emit_shaders decides how
 * the graph is nested.
 */
#include "SmartMaterial.h"

#include <utility>

#include "kivsceneapi_oo.h"

namespace kiv {

namespace {

// Textures are always projected through the mesh's texture coordinates.
constexpr int kUvProjection = 4;

// Shader references are passed to the scene interface as signed 32-bit values, while the front end
// counts unsigned. Numbers up to 2147483647 keep their value.
std::int32_t number(std::uint32_t shader) { return static_cast<std::int32_t>(shader); }

}  // namespace

SmartMaterial::SmartMaterial(std::string name) : Material(std::move(name)) {}

void SmartMaterial::set_color(float r, float g, float b) { color_ = clamped_color(r, g, b); }

// The flag, not the colour, switches to the plastic graph, so even an explicit black, which equals
// the initial value, counts as a request.
void SmartMaterial::set_specular(float r, float g, float b) {
    specular_ = clamped_color(r, g, b);
    specular_set_ = true;
}

// Unlike the colours, the value is stored without clamping.
void SmartMaterial::set_roughness(float roughness) {
    roughness_ = roughness;
    roughness_set_ = true;
}

// Bump and opacity images play no part here, because they wrap either base graph alike.
bool SmartMaterial::is_simple() const {
    return !specular_set_ && !roughness_set_ && specular_texture_.empty();
}

void SmartMaterial::emit_shaders(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api) return;
    // blend_color_ reaches the diffuse graph only; the plastic graph builds its textures with
    // blending off.
    std::uint32_t top =
        is_simple() ? make_diffuse_graph(fe, color_, texture_, blend_color_, texture_scale_.u,
                                         texture_scale_.v)
                    : make_plastic_graph(fe, color_, specular_, texture_, specular_texture_,
                                         roughness_, texture_scale_.u, texture_scale_.v,
                                         specular_texture_scale_.u, specular_texture_scale_.v);
    // Each wrapper takes the current top and replaces it. With both images the result is composite
    // over bumpmap over base, so the opacity image masks the bumped surface.
    if (!bump_texture_.empty())
        top = make_bump_graph(fe, top, bump_texture_, bump_height_, bump_texture_scale_.u,
                              bump_texture_scale_.v);
    if (!alpha_texture_.empty())
        top = make_alpha_graph(fe, top, alpha_texture_, alpha_texture_scale_.u,
                               alpha_texture_scale_.v, opacity_mode_);
    // Only the outermost number is registered; the inner shaders are reached through the
    // references that the wrappers hold.
    api->set_shader_id(SHADER_SURFACE, number(top));
    api->flags(kMaterialFlags);
}

// The caller must have no shader open, since the node is opened and closed here and is then
// referred to by the returned number.
std::uint32_t make_texture_node(kivSceneapi_oo& fe, const std::string& path,
                                const kivColor& default_colour, bool blend, float u, float v) {
    const std::uint32_t n = fe.begin_shader("texture2_rgb");
    fe.set_parameter("uv_projection", kUvProjection);
    fe.set_parameter("texture", path);
    fe.set_parameter("uv_scale_u", u);
    fe.set_parameter("uv_scale_v", v);
    fe.set_parameter("blend_color", blend);
    // The colour goes through the scene interface with its type given as PT_COLOR, hence the
    // separate check for a null interface.
    if (kivScene_api* api = fe.scene_api())
        api->set_parameter("default_color", PT_COLOR, &default_colour);
    fe.end_shader();
    return n;
}

std::uint32_t make_diffuse_graph(kivSceneapi_oo& fe, const kivColor& colour,
                                 const std::string& path, bool blend, float u, float v) {
    // The 0 is a placeholder for the case without an image; the same test on the path below keeps
    // it from being written as a reference.
    std::uint32_t texture = 0;
    if (!path.empty()) texture = make_texture_node(fe, path, colour, blend, u, v);
    const std::uint32_t d = fe.begin_shader("kiv_diffuse");
    if (kivScene_api* api = fe.scene_api()) {
        if (!path.empty()) api->set_parameter_id("diffuse", number(texture));
        // The colour goes along with a bound texture too.
        api->set_parameter("diffuse", PT_COLOR, &colour);
    }
    fe.end_shader();
    return d;
}

// The specular image falls back to the material colour, like the colour image: no caller builds
// this graph with a specular image, so there is no behaviour yet to tell which colour is meant.
std::uint32_t make_plastic_graph(kivSceneapi_oo& fe, const kivColor& colour,
                                 const kivColor& specular, const std::string& path,
                                 const std::string& specular_path, float roughness, float u,
                                 float v, float su, float sv) {
    // Both texture nodes are finished before the plastic shader opens, because it needs their
    // numbers. Either may stay 0, and is then not bound.
    std::uint32_t texture = 0;
    std::uint32_t specular_texture = 0;
    if (!path.empty()) texture = make_texture_node(fe, path, colour, false, u, v);
    // The specular image has its own scale pair, su and sv, independent of the colour image's u
    // and v.
    if (!specular_path.empty())
        specular_texture = make_texture_node(fe, specular_path, colour, false, su, sv);
    const std::uint32_t p = fe.begin_shader("kiv_plastic_simple");
    if (kivScene_api* api = fe.scene_api()) {
        if (!path.empty()) api->set_parameter_id("diffuse", number(texture));
        if (!specular_path.empty()) api->set_parameter_id("specular", number(specular_texture));
        // Both colours and the roughness are written whether or not images are bound, so a
        // specular colour that was never set goes out as black.
        api->set_parameter("diffuse", PT_COLOR, &colour);
        api->set_parameter("specular", PT_COLOR, &specular);
        api->set_parameter("roughness", PT_FLOAT, &roughness);
    }
    fe.end_shader();
    return p;
}

std::uint32_t make_bump_graph(kivSceneapi_oo& fe, std::uint32_t inner, const std::string& path,
                              float height, float u, float v) {
    // The image node is written here rather than by make_texture_node because it carries a height
    // and a bump mode, and neither a default colour nor a blend flag.
    const std::uint32_t b = fe.begin_shader("texture2_rgb");
    fe.set_parameter("texture", path);
    fe.set_parameter("uv_projection", kUvProjection);
    fe.set_parameter("bump_height", height);
    fe.set_parameter("uv_scale_u", u);
    fe.set_parameter("uv_scale_v", v);
    fe.set_parameter("bump_mode", 0);
    fe.end_shader();

    const std::uint32_t m = fe.begin_shader("kiv_bumpmap");
    if (kivScene_api* api = fe.scene_api()) {
        // The values are passed by address, so the signed copies need names of their own.
        const std::int32_t bump = number(b);
        const std::int32_t wrapped = number(inner);
        api->set_parameter("bumpmap", PT_SHADER_ID, &bump);
        api->set_parameter("shader", PT_SHADER_ID, &wrapped);
    }
    fe.end_shader();
    return m;
}

std::uint32_t make_alpha_graph(kivSceneapi_oo& fe, std::uint32_t inner, const std::string& path,
                               float u, float v, std::int32_t opacity_mode) {
    // Checked before anything is written, as the calls below use the interface directly.
    // emit_shaders has already returned in that case, so its top never becomes this 0.
    kivScene_api* api = fe.scene_api();
    if (!api) return 0;
    const std::uint32_t a = fe.begin_shader("texture2_rgba");
    fe.set_parameter("uv_projection", kUvProjection);
    fe.set_parameter("texture", path);
    fe.set_parameter("uv_scale_u", u);
    fe.set_parameter("uv_scale_v", v);
    api->end_shader();

    // The opacity image is bound as the diffuse map, and use_diffuse_map_alpha is switched on so
    // that the map's alpha channel is used; the constant alpha stays at 1.
    const std::uint32_t x = fe.begin_shader("kiv_advanced");
    api->set_parameter_id("diffuse", number(a));
    fe.set_parameter("alpha", 1.0f);
    fe.set_parameter("opacity_mode", static_cast<int>(opacity_mode));
    fe.set_parameter("use_diffuse_map_alpha", true);
    api->end_shader();

    // The opacity shader first, then the shader it masks.
    const std::uint32_t c = fe.begin_shader("kiv_composite");
    // Entry order matters: if the opacity shader is number 6 and the inner shader number 4, the
    // array holds 6, 4.
    api->begin_array("shaders");
    const std::int32_t opacity = number(x);
    const std::int32_t wrapped = number(inner);
    api->add_array_value(PT_INT, &opacity);
    api->add_array_value(PT_INT, &wrapped);
    api->end_array();
    fe.set_parameter("opacity_map", true);
    fe.end_shader();
    return c;
}

}  // namespace kiv
