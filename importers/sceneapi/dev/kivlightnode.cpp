/*
 * Holds a light's name, material and instance id behind plain accessors; the material is shared
 * with whoever else holds its pointer.
 */
#include "kivlightnode.h"

#include <utility>

namespace kiv {

LightNode::~LightNode() = default;

LightGeometry::LightGeometry(std::string name) : name_(std::move(name)) {}

bool LightGeometry::is_defined() { return defined_; }

void LightGeometry::set_material(std::shared_ptr<Material> material) {
    material_ = std::move(material);
}

std::shared_ptr<Material> LightGeometry::get_material() { return material_; }

void LightGeometry::set_name(const std::string& name) { name_ = name; }

std::string LightGeometry::get_name() { return name_; }

// Any id, even 0, makes is_defined() true; nothing here turns it back.
void LightGeometry::set_instance_id(std::uint64_t id) {
    defined_ = true;
    instance_id_ = id;
}

std::uint64_t LightGeometry::get_instance_id() const { return instance_id_; }

}  // namespace kiv
