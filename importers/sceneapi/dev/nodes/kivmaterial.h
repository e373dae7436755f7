// Materials: a named material block holding one surface shader. The host defines each material
// once at the top level; placed objects then refer to it by name, or carry an undefined material
// (such as a mesh's own "default") inline.
#pragma once

#include <string>

#include "kivlightnode.h"
#include "kivscene_api.h"

namespace kiv {

class Material : public LightNode {
  public:
    explicit Material(std::string name);

    // Inside a placed object: a reference by name once defined, otherwise an inline definition.
    void emit(kivSceneapi_oo& fe) override;
    // A top-level definition; every call writes one.
    void define(kivSceneapi_oo& fe) override;
    bool is_defined() override;
    ~Material() override;
    // Writes the shaders inside an open material block.
    virtual void emit_shaders(kivSceneapi_oo& fe) = 0;

    const std::string& get_name() const { return name_; }

  protected:
    bool defined_ = false;
    std::string name_;
    kivMatrix transform_ = kivMatrix::identity();
};

// The four clamping colour setters below take each component into 0..1; a NaN passes unchanged.
class Diffuse : public Material {
  public:
    explicit Diffuse(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    void set_color(float r, float g, float b);
    kivColor get_color() const { return color_; }
    // Lets the vertex colours drive the diffuse colour.
    void set_vertex_color(bool on) { vertex_color_ = on; }
    bool get_vertex_color() const { return vertex_color_; }

  private:
    kivColor color_{0.75f, 0.5f, 0.5f};
    bool vertex_color_ = false;
};

class EmissiveMaterial : public Material {
  public:
    explicit EmissiveMaterial(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    // Taken as given: an emitter may be brighter than 1.
    void set_color(float r, float g, float b) { color_ = {r, g, b}; }
    kivColor get_color() const { return color_; }
    void set_intensity(float intensity) { intensity_ = intensity; }
    float get_intensity() const { return intensity_; }
    void set_visible_in_shadows(bool visible) { visible_in_shadows_ = visible; }
    bool get_visible_in_shadows() const { return visible_in_shadows_; }

  private:
    kivColor color_{1.0f, 1.0f, 1.0f};
    float intensity_ = 1.0f;
    bool visible_in_shadows_ = true;
};

class GlassMaterial : public Material {
  public:
    explicit GlassMaterial(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    void set_transmission(float r, float g, float b);
    kivColor get_transmission() const { return transmission_; }

  private:
    kivColor transmission_{1.0f, 1.0f, 1.0f};
};

class MetalMaterial : public Material {
  public:
    explicit MetalMaterial(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    void set_color(float r, float g, float b);
    kivColor get_color() const { return color_; }

  private:
    kivColor color_{0.75f, 0.5f, 0.5f};
};

class PlasticMaterial : public Material {
  public:
    explicit PlasticMaterial(std::string name);
    void emit_shaders(kivSceneapi_oo& fe) override;

    void set_color(float r, float g, float b);
    kivColor get_color() const { return color_; }

  private:
    kivColor color_{0.75f, 0.5f, 0.5f};
};

// Each component taken into 0..1; a NaN passes unchanged.
kivColor clamped_color(float r, float g, float b);

// The flags line that closes the shaders of every material.
constexpr std::uint32_t kMaterialFlags = 4096;

}  // namespace kiv
