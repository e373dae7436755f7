/*
 * Holds the state that geometry nodes share: name, material, and the identifier that turns later
 * writes into references. A derived define calls set_instance_id once its data is written;
 * emit_instance_geometry then takes the place of the full geometry block.
 */
#include "kivlightnode.h"

#include <utility>

#include "kivmaterial.h"
#include "kivscene_api.h"
#include "kivsceneapi_oo.h"

namespace kiv {

LightNode::~LightNode() = default;

LightGeometry::LightGeometry(std::string name) : name_(std::move(name)) {}

bool LightGeometry::is_defined() { return defined_; }

void LightGeometry::set_material(std::shared_ptr<Material> material) {
    material_ = std::move(material);
}

std::shared_ptr<Material> LightGeometry::get_material() { return material_; }

// Makes a new object on each call, so changing it does not affect other geometry.
void LightGeometry::use_default_material() { material_ = std::make_shared<Diffuse>("default"); }

void LightGeometry::set_name(const std::string& name) { name_ = name; }

std::string LightGeometry::get_name() { return name_; }

void LightGeometry::set_instance_id(std::uint64_t id) {
    defined_ = true;
    instance_id_ = id;
}

std::uint64_t LightGeometry::get_instance_id() const { return instance_id_; }

bool LightGeometry::emit_instance_geometry(kivSceneapi_oo& fe) {
    kivScene_api* api = fe.scene_api();
    if (!api || !is_defined()) return false;
    api->begin_geometry("instance");
    // The parameter is an int, so only the low 32 bits are written.
    fe.set_parameter("id", static_cast<int>(static_cast<std::uint32_t>(instance_id_)));
    api->end_geometry();
    return true;
}

}  // namespace kiv
