// Tessellation of a trimmed rational surface as the scene stores it: a grid over its domain
// that follows the knot spans, cells kept whose centre lies inside the trim loops (even-odd).
#pragma once

#include <cstdint>
#include <vector>

#include "scene_records.h"

namespace scene_reader {

struct SurfaceMesh {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // x, y, z per vertex, or empty
    std::vector<float> uvs;        // u, v per vertex, or empty
    std::vector<std::uint32_t> indices;
};

// False when the geometry's parameters and arrays (kept) do not describe a surface.
bool tessellate_nurbs(const GeometryRecord& geometry, SurfaceMesh& mesh);

}  // namespace scene_reader
