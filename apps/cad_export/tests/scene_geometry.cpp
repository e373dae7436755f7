/*
 * Turns both ends of an export into numbers or geometry that tests can compare. Triangles are
 * summed from the arrays of a scene read back from text, while the exact area comes from reading
 * the CAD file again and integrating its faces. Rebuilding a surface goes through distinct_knots,
 * because OpenCASCADE takes the knots and their multiplicities as separate arrays.
 */
#include "scene_geometry.h"

#include <gtest/gtest.h>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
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
        // Indices arrive as doubles, like all numbers of the scene text. Vertex 2 starts at
        // element 6; an index past the end makes at() throw.
        auto point = [&](double index) {
            const auto i = static_cast<std::size_t>(3 * index);
            return gp_Pnt(v.at(i), v.at(i + 1), v.at(i + 2));
        };
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const gp_Pnt a = point(t[i]), b = point(t[i + 1]), c = point(t[i + 2]);
            // The cross product is as long as twice the area: legs of 3 and 4 give 12, so 6.
            const gp_Vec normal = gp_Vec(a, b).Crossed(gp_Vec(a, c));
            measure.area += normal.Magnitude() / 2;
            ++measure.triangles;
            if (normal.SquareMagnitude() == 0) ++measure.vanishing;
            const auto corner = static_cast<std::size_t>(3 * t[i]);
            // A triangle without area has a zero normal and a dot product of 0, so it never counts
            // as facing.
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

KnotVector distinct_knots(const std::vector<double>& flat) {
    std::vector<double> distinct;
    std::vector<int> counts;
    for (double k : flat) {
        // Only neighbours are compared, and exactly, so equal knots must stand together: 0 0 0 1 1
        // 1 gives the values 0, 1 with the counts 3, 3.
        if (!distinct.empty() && k == distinct.back()) {
            ++counts.back();
        } else {
            distinct.push_back(k);
            counts.push_back(1);
        }
    }
    const int n = static_cast<int>(distinct.size());
    KnotVector knots{TColStd_Array1OfReal(1, n), TColStd_Array1OfInteger(1, n)};
    for (int i = 0; i < n; ++i) {
        knots.values.SetValue(i + 1, distinct[std::size_t(i)]);
        knots.multiplicities.SetValue(i + 1, counts[std::size_t(i)]);
    }
    return knots;
}

Handle(Geom_BSplineSurface) surface_of(const Definition& d) {
    const int uorder = int(d.values.at("uorder").at(0)), vorder = int(d.values.at("vorder").at(0));
    const std::vector<double>& uflat = d.values.at("uknot");
    const std::vector<double>& vflat = d.values.at("vknot");
    // A direction has as many poles as knots less the order: 8 knots of order 4 give 4 poles.
    const int nu = int(uflat.size()) - uorder, nv = int(vflat.size()) - vorder;
    const std::vector<double>& pw = d.values.at("Pw");
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // Four numbers a pole, the weight last, with u running fastest. With nu = 4, the pole
            // i = 1, j = 2 starts at 4 * (2 * 4 + 1) = 36.
            const std::size_t k = std::size_t(4 * (j * nu + i));
            poles.SetValue(i + 1, j + 1, gp_Pnt(pw.at(k), pw.at(k + 1), pw.at(k + 2)));
            weights.SetValue(i + 1, j + 1, pw.at(k + 3));
        }
    const KnotVector u = distinct_knots(uflat), v = distinct_knots(vflat);
    // The scene holds orders; OpenCASCADE wants degrees, one less.
    return new Geom_BSplineSurface(poles, weights, u.values, v.values, u.multiplicities,
                                   v.multiplicities, uorder - 1, vorder - 1);
}

}  // namespace cad_test
