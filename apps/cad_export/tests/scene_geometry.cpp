#include "scene_geometry.h"

#include <gtest/gtest.h>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "cad_reader.h"

namespace cad_test {

TriangleMeasure measure_triangles(const SceneText& scene) {
    TriangleMeasure measure;
    for (const Definition& d : scene.definitions) {
        if (d.geometry != "triangles") continue;
        const std::vector<double>& v = d.values.at("vertices");
        const std::vector<double>& n = d.values.at("normals");
        const std::vector<double>& t = d.values.at("triangles");
        auto point = [&](double index) {
            const auto i = static_cast<std::size_t>(3 * index);
            return gp_Pnt(v.at(i), v.at(i + 1), v.at(i + 2));
        };
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const gp_Pnt a = point(t[i]), b = point(t[i + 1]), c = point(t[i + 2]);
            const gp_Vec normal = gp_Vec(a, b).Crossed(gp_Vec(a, c));
            measure.area += normal.Magnitude() / 2;
            ++measure.triangles;
            if (normal.SquareMagnitude() == 0) ++measure.vanishing;
            const auto corner = static_cast<std::size_t>(3 * t[i]);
            if (normal.Dot(gp_Vec(n.at(corner), n.at(corner + 1), n.at(corner + 2))) > 0)
                ++measure.facing;
        }
    }
    return measure;
}

double exact_area(const std::string& file) {
    cad::CadModel model;
    std::string error;
    EXPECT_TRUE(cad::read_cad_file(file, model, error)) << error;
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    double area = 0;
    for (const cad::Part& part : tree.parts) {
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(part.shape, properties);
        area += properties.Mass();
    }
    return area;
}

}  // namespace cad_test
