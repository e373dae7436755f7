// Measures of what a scene holds and of the file it came from, for comparing the two.
#pragma once

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <string>
#include <vector>

#include "scene_text.h"

namespace cad_test {

struct TriangleMeasure {
    double area = 0;
    std::size_t triangles = 0;
    std::size_t vanishing = 0;  // triangles without area as written (corners in a line or equal)
    std::size_t facing = 0;     // triangles the surface normal at their first corner agrees with
};

// Over every triangle definition of the scene (each part once).
TriangleMeasure measure_triangles(const SceneText& scene);

// The exact area of every part's faces (each part once), as BRepGProp integrates it.
double exact_area(const std::string& file);

// A flat knot sequence as the scene writes it, as distinct knots and their multiplicities.
struct KnotVector {
    TColStd_Array1OfReal values;
    TColStd_Array1OfInteger multiplicities;
};
KnotVector distinct_knots(const std::vector<double>& flat);

// The B-spline surface of a "nurbs" definition.
Handle(Geom_BSplineSurface) surface_of(const Definition& d);

}  // namespace cad_test
