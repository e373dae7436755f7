// Measures of what a scene holds and of the file it came from, for comparing the two.
#pragma once

#include <string>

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

}  // namespace cad_test
