// The material table of the open scene, as the host calls that place meshes use it.
#pragma once

#include <memory>

namespace kiv {
class Material;
}

namespace sceneapi {

// The material the host registered under `number` in the open scene, or null when there is none.
// Never adds an entry.
std::shared_ptr<kiv::Material> find_material(unsigned number);

}  // namespace sceneapi
