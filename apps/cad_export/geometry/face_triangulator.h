// A plain triangulator for the faces OpenCASCADE's mesher gives up on (wires that touch, a wire
// running the wrong way round): the wires sampled in the surface's parameter plane, oriented by
// their signed area (the largest outer, the others holes), the holes bridged into the outer loop,
// ear clipping, then every triangle split evenly until its edges follow the surface.
#pragma once

#include <Poly_Triangulation.hxx>
#include <TopoDS_Face.hxx>

namespace cad {

// The face's triangulation in the frame of its shape (location not applied), with UV nodes and
// triangles counter-clockwise in the parameter plane; null when the wires give no polygon.
Handle(Poly_Triangulation) triangulate_face(const TopoDS_Face& face, double deflection,
                                            double angle);

}  // namespace cad
