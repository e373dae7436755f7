// The glTF of a cad_export scene shows the model's colours as OpenCASCADE's own glTF writer
// (RWGltf_CafWriter) does: both give linear factors, which the scene's sRGB colours become.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include "cad_files.h"
#include "cad_reader.h"
#include "commands.h"

namespace cad_test {
namespace {

using Rgb = std::array<double, 3>;

// Reads the first three numbers of each material's baseColorFactor and leaves out the alpha. The
// lookups by at() throw when a key is missing, so a material without a factor ends the test
// instead of counting as the default white.
std::vector<Rgb> base_colours(const std::string& gltf_path) {
    const nlohmann::json gltf = nlohmann::json::parse(read_text(gltf_path));
    std::vector<Rgb> colours;
    for (const auto& material : gltf.at("materials")) {
        const auto& factor = material.at("pbrMetallicRoughness").at("baseColorFactor");
        colours.push_back(
            {factor[0].get<double>(), factor[1].get<double>(), factor[2].get<double>()});
    }
    return colours;
}

// The gmsh assembly's parts in orange (1, 0.569, 0) and olive (0.78, 0.78, 0), as sRGB in the
// STEP file.
TEST(CadGltfColours, AreOpenCascadesWithinOneEightBitStep) {
    ScratchDir dir;
    const std::string step = gmsh_demo("as1-tu-203.stp.gz");
    cad::CadModel model;
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(step, model, error)) << error;
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(model.doc->Main());
    TDF_LabelSequence free_shapes;
    shapes->GetFreeShapes(free_shapes);
    // The writer takes the triangles stored on the faces and makes none itself, so the shapes are
    // meshed first. The local shape shares its faces with the document, which therefore carries
    // the mesh too.
    for (const TDF_Label& label : free_shapes) {
        const TopoDS_Shape shape = shapes->GetShape(label);
        Bnd_Box box;
        BRepBndLib::Add(shape, box, Standard_False);
        // SquareExtent is the squared diagonal: a 30 by 40 by 0 box gives 2500, a diagonal of 50
        // and a deflection of 0.05, absolute because of the Standard_False.
        BRepMesh_IncrementalMesh(shape, 0.001 * std::sqrt(box.SquareExtent()), Standard_False, 0.5);
    }
    const std::string theirs = dir.file("occ.gltf");
    // Standard_False asks for the text form, which base_colours can parse as JSON.
    RWGltf_CafWriter writer(theirs.c_str(), Standard_False);
    ASSERT_TRUE(
        writer.Perform(model.doc, TColStd_IndexedDataMapOfStringString(), Message_ProgressRange()));

    const std::string scene = dir.file("as1.rdscene"), ours = dir.file("ours.gltf");
    ASSERT_EQ(cad_export({step, "-o", scene}), 0);
    std::ostringstream out, err;
    ASSERT_EQ(inspect::run_inspect({"gltf", scene, "-o", ours}, out, err), 0) << err.str();

    const std::vector<Rgb> expected = base_colours(theirs), written = base_colours(ours);
    // With no expected colours the loop below would check nothing and pass.
    ASSERT_FALSE(expected.empty());
    // Materials may differ in order and number, so each expected colour is held against its
    // nearest written one; extra written colours go unnoticed.
    for (const Rgb& colour : expected) {
        double nearest = 1;
        for (const Rgb& candidate : written) {
            double off = 0;
            // The distance is the largest channel difference: 0.002, 0.003 and 0 give 0.003,
            // within 1/255 (about 0.0039).
            for (int c = 0; c < 3; ++c) off = std::max(off, std::fabs(candidate[c] - colour[c]));
            nearest = std::min(nearest, off);
        }
        EXPECT_LE(nearest, 1.0 / 255) << colour[0] << " " << colour[1] << " " << colour[2];
    }
}

}  // namespace
}  // namespace cad_test
