// Scene node bases: every piece of host content is collected in a node and written through the
// front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kiv {

class kivSceneapi_oo;
class Material;

class LightNode {
  public:
    // Writes the node at the current position of the scene.
    virtual void emit(kivSceneapi_oo& fe) = 0;
    // Writes a reusable definition to which later emits refer.
    virtual void define(kivSceneapi_oo& fe) = 0;
    virtual bool is_defined() = 0;
    virtual ~LightNode();
};

// Name, material and definition identifier shared by meshes and surfaces.
class LightGeometry : public LightNode {
  public:
    explicit LightGeometry(std::string name);

    bool is_defined() override;
    virtual std::size_t data_size() = 0;
    virtual void set_material(std::shared_ptr<Material> material);
    virtual std::shared_ptr<Material> get_material();
    // Gives the geometry a material of its own again: a Diffuse named "default", as it starts.
    void use_default_material();
    virtual void set_name(const std::string& name);
    virtual std::string get_name();

    // Marks the geometry as defined under that identifier.
    void set_instance_id(std::uint64_t id);
    std::uint64_t get_instance_id() const;

  protected:
    // Once defined, the geometry is written as a reference to its identifier: this writes that
    // block and returns true; false, with nothing written, while it is not defined yet.
    bool emit_instance_geometry(kivSceneapi_oo& fe);

    std::string name_;
    std::shared_ptr<Material> material_;
    bool defined_ = false;
    std::uint64_t instance_id_ = 0;
};

}  // namespace kiv
