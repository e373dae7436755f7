// The OpenCASCADE-only baseline of a cad_export run: reads a STEP file with the same reader
// settings, meshes it with the same tolerances (0.001 of the bounding-box diagonal, 0.5 rad) and
// writes binary glTF with RWGltf_CafWriter; nothing of cad_export's own. The difference between
// its time and cad_export's on the same files is cad_export's per-file overhead.
//
//   cad_occ_gltf [--parallel] FILE.step OUT.glb
//
// Prints one tab-separated line: file, read, mesh, write and total seconds.
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    bool parallel = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--parallel") == 0) parallel = true, first = 2;
    if (argc - first != 2) {
        std::fputs("usage: cad_occ_gltf [--parallel] FILE.step OUT.glb\n", stderr);
        return 2;
    }
    const char* input = argv[first];
    const char* output = argv[first + 1];
    const Clock::time_point start = Clock::now();

    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    reader.SetLayerMode(true);
    if (reader.ReadFile(input) != IFSelect_RetDone || !reader.Transfer(doc)) {
        std::fprintf(stderr, "cad_occ_gltf: %s could not be read\n", input);
        return 1;
    }
    const double read = seconds_since(start);

    const Clock::time_point mesh_start = Clock::now();
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free_shapes;
    shapes->GetFreeShapes(free_shapes);
    for (const TDF_Label& label : free_shapes) {
        const TopoDS_Shape shape = shapes->GetShape(label);
        Bnd_Box box;
        BRepBndLib::Add(shape, box, Standard_False);
        if (box.IsVoid()) continue;
        const double deflection = 0.001 * std::sqrt(box.SquareExtent());
        BRepMesh_IncrementalMesh(shape, deflection, Standard_False, 0.5, parallel);
    }
    const double mesh = seconds_since(mesh_start);

    const Clock::time_point write_start = Clock::now();
    RWGltf_CafWriter writer(output, Standard_True);
    const TColStd_IndexedDataMapOfStringString no_metadata;
    const bool written = writer.Perform(doc, no_metadata, Message_ProgressRange());
    const double write = seconds_since(write_start);
    std::printf("%s\t%.4f\t%.4f\t%.4f\t%.4f\n", input, read, mesh, write, seconds_since(start));
    return written ? 0 : 1;
}
