// Tessellation of a trimmed rational surface as the scene stores it, to a tolerance: a grid over
// its domain, finer in the knot spans where the surface bends, whose cells crossed by a trim
// loop are cut along the loop (even-odd) so that the face keeps its whole trimmed shape.
#pragma once

#include <array>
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

// How far the triangles may stray from the surface: chord, the largest distance between a
// triangle's edge and the surface, in the scene's units (0: a thousandth of the face's own
// size), and angle, the largest turn of the surface across one triangle, in radians.
struct Tolerance {
    double chord = 0;
    double angle = 0.5;
};

// False when the geometry's parameters and arrays (kept) do not describe a surface. A surface
// that its trim leaves nothing of gives true and no triangles.
bool tessellate_nurbs(const GeometryRecord& geometry, SurfaceMesh& mesh,
                      const Tolerance& tolerance = Tolerance());

// The box around a surface's control points, which holds the surface; false as above.
bool nurbs_hull(const GeometryRecord& geometry, std::array<double, 3>& min,
                std::array<double, 3>& max);

}  // namespace scene_reader
