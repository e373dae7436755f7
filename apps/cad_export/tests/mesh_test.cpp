// Meshes against the exact surfaces: their area, and normals that agree with the triangles.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "cad_files.h"
#include "cad_reader.h"
#include "scene_text.h"

namespace cad_test {
namespace {

struct MeshCase {
    std::string file;
    const char* deflection;  // empty: the default
};

class CadMesh : public testing::TestWithParam<MeshCase> {};

// The exact area of every part's faces (each defined once), as BRepGProp integrates it.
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

TEST_P(CadMesh, TrianglesCoverTheExactAreaWithASurfaceNormalAndUvPerVertex) {
    const MeshCase& c = GetParam();
    ScratchDir dir;
    const std::string scene_path = dir.file("mesh.rdscene");
    std::vector<std::string> args{c.file, "-o", scene_path};
    if (*c.deflection) args.insert(args.end(), {"--linear-deflection", c.deflection});
    ASSERT_EQ(cad_export(args), 0);
    const SceneText scene = read_scene(scene_path);

    double written = 0;
    std::size_t triangles = 0, facing = 0;
    for (const Definition& d : scene.definitions) {
        ASSERT_EQ(d.geometry, "triangles");
        const std::vector<double>& v = d.values.at("vertices");
        const std::vector<double>& n = d.values.at("normals");
        const std::size_t vertices = v.size() / 3;
        EXPECT_EQ(n.size() / 3, vertices);
        EXPECT_EQ(d.values.at("uv_tex").size() / 2, vertices);
        // Per vertex, so without index arrays of their own.
        EXPECT_EQ(d.values.count("triangles_norm"), 0u);
        EXPECT_EQ(d.values.count("triangles_uv"), 0u);
        const std::vector<double>& t = d.values.at("triangles");
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            for (int k = 0; k < 3; ++k) ASSERT_LT(t[i + k], double(vertices));
            const gp_Pnt a(v[3 * t[i]], v[3 * t[i] + 1], v[3 * t[i] + 2]);
            const gp_Pnt b(v[3 * t[i + 1]], v[3 * t[i + 1] + 1], v[3 * t[i + 1] + 2]);
            const gp_Pnt p(v[3 * t[i + 2]], v[3 * t[i + 2] + 1], v[3 * t[i + 2] + 2]);
            const gp_Vec normal = gp_Vec(a, b).Crossed(gp_Vec(a, p));
            written += normal.Magnitude() / 2;
            ++triangles;
            // The surface's normals at the corners point to the side the triangle faces.
            const auto corner = static_cast<std::size_t>(3 * t[i]);
            if (normal.Dot(gp_Vec(n[corner], n[corner + 1], n[corner + 2])) > 0) ++facing;
        }
    }
    const double exact = exact_area(c.file);
    EXPECT_GT(triangles, 0u);
    EXPECT_NEAR(written / exact, 1.0, 0.01) << written << " of " << exact;
    EXPECT_GE(double(facing), 0.99 * double(triangles));
}

INSTANTIATE_TEST_SUITE_P(RealFiles, CadMesh,
                         testing::Values(MeshCase{gmsh_demo("as1-tu-203.stp.gz"), "1"},
                                         MeshCase{gmsh_demo("step_boundary_colors.stp.gz"), ""},
                                         MeshCase{occ_data("step/linkrods.step"), ""},
                                         MeshCase{occ_data("step/screw.step"), "0.1"},
                                         MeshCase{occ_data("iges/bearing.iges"), ""},
                                         MeshCase{occ_data("occ/Motor-c.brep"), ""},
                                         MeshCase{occ_data("occ/bottle.brep"), "0.2"}),
                         [](const testing::TestParamInfo<MeshCase>& info) {
                             return test_name(info.param.file);
                         });

}  // namespace
}  // namespace cad_test
