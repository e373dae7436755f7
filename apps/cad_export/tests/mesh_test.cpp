// Meshes against the exact surfaces: their area, and normals that agree with the triangles.
#include <gtest/gtest.h>

#include "cad_files.h"
#include "scene_geometry.h"
#include "scene_text.h"

namespace cad_test {
namespace {

// One model file and the deflection to mesh it with. The deflection stays text because it is
// handed to the command line as it stands; it must not be null, since the test reads its first
// character to tell an empty one.
struct MeshCase {
    std::string file;
    const char* deflection;  // empty: the default
};

class CadMesh : public testing::TestWithParam<MeshCase> {};

TEST_P(CadMesh, TrianglesCoverTheExactAreaWithASurfaceNormalAndUvPerVertex) {
    const MeshCase& c = GetParam();
    ScratchDir dir;
    const std::string scene_path = dir.file("mesh.rdscene");
    std::vector<std::string> args{c.file, "-o", scene_path};
    if (*c.deflection) args.insert(args.end(), {"--linear-deflection", c.deflection});
    ASSERT_EQ(cad_export(args), 0);
    const SceneText scene = read_scene(scene_path);

    for (const Definition& d : scene.definitions) {
        ASSERT_EQ(d.geometry, "triangles");
        // The values lie flat, three numbers per position or normal and two per uv pair, so 24
        // position numbers mean 8 vertices and call for 24 normal and 16 uv numbers.
        const std::size_t vertices = d.values.at("vertices").size() / 3;
        EXPECT_EQ(d.values.at("normals").size() / 3, vertices);
        EXPECT_EQ(d.values.at("uv_tex").size() / 2, vertices);
        // Per vertex, so without index arrays of their own.
        EXPECT_EQ(d.values.count("triangles_norm"), 0u);
        EXPECT_EQ(d.values.count("triangles_uv"), 0u);
        for (double index : d.values.at("triangles")) ASSERT_LT(index, double(vertices));
    }
    const TriangleMeasure measure = measure_triangles(scene);
    // The reference comes from the model file, not from the scene, so an error in the export
    // cannot cancel itself out.
    const double exact = exact_area(c.file);
    EXPECT_GT(measure.triangles, 0u);
    // Dividing makes the tolerance relative: 198.5 against an exact 200 gives 0.9925 and passes,
    // 197 gives 0.985 and fails, whatever the size of the model.
    EXPECT_NEAR(measure.area / exact, 1.0, 0.01) << measure.area << " of " << exact;
    EXPECT_EQ(measure.vanishing, 0u);
    // The surface's normals at the corners point to the side the triangles face.
    EXPECT_GE(double(measure.facing), 0.99 * double(measure.triangles));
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
                             // GoogleTest takes only letters, digits and underscores here and
                             // wants each name once per suite, so listing one file twice with two
                             // deflections would clash.
                             return test_name(info.param.file);
                         });

}  // namespace
}  // namespace cad_test
