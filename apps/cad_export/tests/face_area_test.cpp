// The exact face area the mesh check compares with: from the corners for straight-edged plane
// faces, integrated for the rest; on every face of real models it agrees with OpenCASCADE's
// integration.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <filesystem>

#include "cad_files.h"
#include "cad_reader.h"
#include "part_library.h"
#include "part_mesh.h"

namespace cad_test {
namespace {

// The parameter is the full path of a CAD file.
class CadFaceArea : public testing::TestWithParam<std::string> {};

TEST_P(CadFaceArea, AgreesWithTheIntegratedAreaOnEveryFace) {
    const std::string file = GetParam();
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << file << " is missing: run tools/fetch-part-library-samples";
    cad::CadModel model;
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(file, model, error)) << error;
    int faces = 0;
    // The tree is a temporary. The loop keeps it alive because parts is a data member of it; a
    // function returning a reference into it would leave the loop with a dangling one.
    for (const cad::Part& part : cad::collect_tree(model.doc, model.title).parts)
        for (TopExp_Explorer it(part.shape, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face face = TopoDS::Face(it.Current());
            GProp_GProps properties;
            BRepGProp::SurfaceProperties(face, properties);
            // With surface properties at unit density, the mass is the area.
            const double integrated = properties.Mass(), ours = cad::face_area(face);
            // The tolerance is relative above an area of 1 and absolute below it: 2.5e-4 for an
            // area of 250, but 1e-6 for one of 0.01.
            EXPECT_NEAR(ours, integrated, 1e-6 * std::max(1.0, integrated))
                << part.name << " face " << faces;
            // The number runs on across the parts, so it is not an index within one part.
            ++faces;
        }
    // A model without faces would otherwise pass with nothing compared.
    EXPECT_GT(faces, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CadFaceArea,
    testing::Values(occ_data("step/linkrods.step"), occ_data("step/screw.step"),
                    gmsh_demo("as1-tu-203.stp.gz"),
                    std::string(CAD_TEST_PART_LIBRARY) +
                        "/Connector_Dsub.3dshapes/DSUB-15_Male_Vertical_P2.77x2.84mm.step",
                    // Plane faces whose loops lack an edge.
                    std::string(CAD_TEST_PART_LIBRARY) +
                        "/Fuse.3dshapes/Fuseholder_Schurter_0031.7701.xx.step"),
    [](const testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

}  // namespace
}  // namespace cad_test
