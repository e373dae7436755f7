// Meshes against OpenCASCADE's own triangulation of the same shapes at the same deflection.
#include <gtest/gtest.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cad_files.h"
#include "cad_reader.h"
#include "scene_text.h"

namespace cad_test {
namespace {

struct MeshCase {
    std::string file;
    const char* deflection;
};

class CadMesh : public testing::TestWithParam<MeshCase> {};

TEST_P(CadMesh, TrianglesAreOpenCascadesOwnWithANormalAndUvPerVertex) {
    const MeshCase& c = GetParam();
    ScratchDir dir;
    const std::string scene_path = dir.file("mesh.rdscene");
    ASSERT_EQ(cad_export({c.file, "-o", scene_path, "--linear-deflection", c.deflection,
                          "--angular-deflection", "0.5"}),
              0);
    const SceneText scene = read_scene(scene_path);

    cad::CadModel model;
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(c.file, model, error)) << error;
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    std::size_t expected = 0;
    for (const cad::Part& part : tree.parts) {
        BRepTools::Clean(part.shape);
        BRepMesh_IncrementalMesh(part.shape, std::stod(c.deflection), Standard_False, 0.5,
                                 Standard_True);
        for (TopExp_Explorer it(part.shape, TopAbs_FACE); it.More(); it.Next()) {
            TopLoc_Location location;
            const auto mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
            if (!mesh.IsNull()) expected += static_cast<std::size_t>(mesh->NbTriangles());
        }
    }
    std::size_t written = 0;
    for (const Definition& d : scene.definitions) {
        ASSERT_EQ(d.geometry, "triangles");
        const std::size_t vertices = d.values.at("vertices").size() / 3;
        written += d.values.at("triangles").size() / 3;
        EXPECT_EQ(d.values.at("normals").size() / 3, vertices);
        EXPECT_EQ(d.values.at("uv_tex").size() / 2, vertices);
        // Per vertex, so without index arrays of their own.
        EXPECT_EQ(d.values.count("triangles_norm"), 0u);
        EXPECT_EQ(d.values.count("triangles_uv"), 0u);
        for (double index : d.values.at("triangles")) ASSERT_LT(index, double(vertices));
    }
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, CadMesh,
                         testing::Values(MeshCase{gmsh_demo("as1-tu-203.stp.gz"), "1"},
                                         MeshCase{gmsh_demo("step_boundary_colors.stp.gz"), "0.01"},
                                         MeshCase{occ_data("step/linkrods.step"), "0.5"},
                                         MeshCase{occ_data("step/screw.step"), "0.1"},
                                         MeshCase{occ_data("iges/bearing.iges"), "0.2"},
                                         MeshCase{occ_data("occ/Motor-c.brep"), "0.5"},
                                         MeshCase{occ_data("occ/bottle.brep"), "0.2"}),
                         [](const testing::TestParamInfo<MeshCase>& info) {
                             return test_name(info.param.file);
                         });

}  // namespace
}  // namespace cad_test
