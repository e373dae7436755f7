// The host's generic material: a colour with optional colour, specular, bump and opacity images,
// written as a graph of numbered shaders. Each builder writes one part of the graph and returns
// the number of its top shader; a shader is always written after the shaders it refers to.
#pragma once

#include <cstdint>
#include <string>

#include "kivmaterial.h"

namespace kiv {

struct TextureScale {
    float u = 1.0f;
    float v = 1.0f;
};

class SmartMaterial : public Material {
  public:
    explicit SmartMaterial(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    // The colour setters clamp each component into 0..1.
    void set_color(float r, float g, float b);
    kivColor get_color() const { return color_; }
    void set_specular(float r, float g, float b);
    kivColor get_specular() const { return specular_; }
    // Any roughness, 0 included, asks for the plastic graph.
    void set_roughness(float roughness);
    float get_roughness() const { return roughness_; }
    void set_blend_color(bool blend) { blend_color_ = blend; }
    bool get_blend_color() const { return blend_color_; }

    void set_texture(const std::string& path) { texture_ = path; }
    void set_specular_texture(const std::string& path) { specular_texture_ = path; }
    void set_bump_texture(const std::string& path) { bump_texture_ = path; }
    void set_alpha_texture(const std::string& path) { alpha_texture_ = path; }
    void set_texture_scale(float u, float v) { texture_scale_ = {u, v}; }
    void set_specular_texture_scale(float u, float v) { specular_texture_scale_ = {u, v}; }
    void set_bump_texture_scale(float u, float v) { bump_texture_scale_ = {u, v}; }
    void set_alpha_texture_scale(float u, float v) { alpha_texture_scale_ = {u, v}; }
    void set_bump_height(float height) { bump_height_ = height; }
    void set_opacity_mode(std::int32_t mode) { opacity_mode_ = mode; }

    // True while nothing asks for specular light: the diffuse graph suffices.
    bool is_simple() const;

  private:
    kivColor color_{0.75f, 0.5f, 0.5f};
    kivColor specular_{0.0f, 0.0f, 0.0f};
    bool specular_set_ = false;
    bool roughness_set_ = false;
    bool blend_color_ = false;
    std::string texture_;
    std::string specular_texture_;
    std::string bump_texture_;
    std::string alpha_texture_;
    TextureScale texture_scale_;
    TextureScale specular_texture_scale_;
    TextureScale bump_texture_scale_;
    TextureScale alpha_texture_scale_;
    float bump_height_ = 0.1f;
    float roughness_ = 0.0f;
    std::int32_t opacity_mode_ = 2;
};

// A colour image in the uv projection, falling back to `default_colour`.
std::uint32_t make_texture_node(kivSceneapi_oo& fe, const std::string& path,
                                const kivColor& default_colour, bool blend, float u, float v);
// "kiv_diffuse" with the colour, its "diffuse" bound to a texture node when a path is given.
std::uint32_t make_diffuse_graph(kivSceneapi_oo& fe, const kivColor& colour,
                                 const std::string& path, bool blend, float u, float v);
// "kiv_plastic_simple" with diffuse, specular and roughness, each image bound when given.
std::uint32_t make_plastic_graph(kivSceneapi_oo& fe, const kivColor& colour,
                                 const kivColor& specular, const std::string& path,
                                 const std::string& specular_path, float roughness, float u,
                                 float v, float su, float sv);
// "kiv_bumpmap" over the shader numbered `inner`, with a bump image.
std::uint32_t make_bump_graph(kivSceneapi_oo& fe, std::uint32_t inner, const std::string& path,
                              float height, float u, float v);
// "kiv_composite" of an opacity shader over an alpha image and the shader numbered `inner`.
std::uint32_t make_alpha_graph(kivSceneapi_oo& fe, std::uint32_t inner, const std::string& path,
                               float u, float v, std::int32_t opacity_mode);

}  // namespace kiv
