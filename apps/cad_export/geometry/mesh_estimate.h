// How many triangles meshing will make, judged before meshing from each face's area and
// curvature and its edges' lengths and curvature: a mesh whose memory would not fit is refused
// before the mesher starts.
#pragma once

#include <TopoDS_Face.hxx>

#include <vector>

namespace cad {

// The most triangles a mesh may be estimated at, by default. The mesher's peak memory came to
// 400 to 600 bytes a triangle of the estimate (measured): 20 million take some 12 GB.
constexpr double kDefaultMaxTriangles = 20e6;

// The triangles BRepMesh works with on the face at these deflections, roughly: the count its
// memory follows. Its final mesh of a curved face may hold fewer.
double estimate_triangles(const TopoDS_Face& face, double linear_deflection,
                          double angular_deflection);

}  // namespace cad
