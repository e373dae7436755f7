// The lights: each is written at once as a small placed object whose inline material carries the
// light's shader. The renderer makes the light from that shader; the geometry only places it.
#pragma once

#include <cstdint>
#include <string>

#include "kivlightnode.h"
#include "kivscene_api.h"

namespace kiv {

// A light written as an emitting object: the object's name is also its material's name.
class EmitterObject : public LightNode {
  public:
    // The object block: geometry, placement, the material and its unnamed shader of
    // `shader_type()` with `emit_shader_parameters`, bound as the surface shader.
    void emit(kivSceneapi_oo& fe) override;
    void define(kivSceneapi_oo&) override {}
    bool is_defined() override { return false; }

    const std::string& name() const { return name_; }

  protected:
    explicit EmitterObject(std::string name);

    virtual const char* shader_type() const = 0;
    // The geometry block that stands for the light.
    virtual void emit_geometry(kivScene_api& api) const = 0;
    // Between geometry and material: the light's own turn, if any.
    virtual void emit_placement(kivScene_api&) const {}
    virtual void emit_shader_parameters(kivScene_api& api) const = 0;

  private:
    std::string name_;
};

// A point light of a colour; the power is written as an integer number of watts.: a tiny triangle,
// three points 0.001 apart.
class PointLight : public EmitterObject {
  public:
    PointLight(std::string name, float power, const kivColor& color);

  protected:
    const char* shader_type() const override { return "kiv_point_light"; }
    void emit_geometry(kivScene_api& api) const override;
    void emit_shader_parameters(kivScene_api& api) const override;

  private:
    float power_;
    kivColor color_;
};

// A light of a photometric (IES) profile file, on the point light's tiny triangle; the profile
// is turned a quarter turn about x.
class IesLight : public EmitterObject {
  public:
    IesLight(std::string name, std::string profile_path);

  protected:
    const char* shader_type() const override { return "kiv_ies_light"; }
    void emit_geometry(kivScene_api& api) const override;
    void emit_placement(kivScene_api& api) const override;
    void emit_shader_parameters(kivScene_api& api) const override;

  private:
    std::string profile_path_;
};

// An area light: a width x height rectangle in the z = 0 plane, centred on the origin, as two
// unindexed triangles.
class LineLight : public EmitterObject {
  public:
    LineLight(std::string name, float power, float width, float height);

  protected:
    const char* shader_type() const override { return "kiv_mesh_light"; }
    void emit_geometry(kivScene_api& api) const override;
    void emit_shader_parameters(kivScene_api& api) const override;

  private:
    float power_;
    float width_;
    float height_;
};

}  // namespace kiv
