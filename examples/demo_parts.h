// The parts of the demo scene, each written through the exported functions.
#pragma once

#include <string>

#include "sceneapi_wrapper.h"

namespace demo {

// The host's form of an ASCII or UTF-16 literal.
inline const kiv_wchar* host(const std::u16string& text) {
    return reinterpret_cast<const kiv_wchar*>(text.c_str());
}

// Meshes, an instance, a group, a trimmed NURBS face and every material kind.
void write_geometry_and_materials();
// Lights, an animated camera, a rigid-body and a deformable animation.
void write_lights_camera_animation();

}  // namespace demo
