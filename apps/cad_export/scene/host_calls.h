// The host calls that write one piece of the model: a mesh, a NURBS face, a placement, a
// transform, the camera. Each returns the identifier the library hands back where there is one.
#pragma once

#include <gp_Trsf.hxx>

#include <string>

#include "part_mesh.h"
#include "part_nurbs.h"

namespace cad {

unsigned write_mesh(const std::string& name, const MeshChunk& chunk, unsigned material, bool place);
unsigned write_nurbs(const std::string& name, const NurbsFace& face, unsigned material, bool place);
void write_instance(const std::string& name, unsigned id, unsigned material);
void write_transform(const gp_Trsf& location);

struct CameraView {
    double position[3], direction[3], up[3];
    float fov_degrees;
};
void write_camera(const std::string& name, const CameraView& view);

}  // namespace cad
