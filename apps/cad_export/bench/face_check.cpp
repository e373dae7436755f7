// Sets each face's triangles in mesh mode beside its exact area and OpenCASCADE's own mesh of it at
// the same settings, and the model's placed triangles beside OpenCASCADE's.
//
//   cad_face_check [-a] FILE
//
// Prints a "face" line per face whose triangles miss its exact area by more than 5 % (every face
// with -a): part, face number, surface kind, parameter range, exact area, OpenCASCADE's area and
// triangles, ours, and the report cad_export gives for it (or "-"); then a "model" line: file,
// our placed triangles, OpenCASCADE's, faces off by more than 5 % without a report, faces
// reported, faces off by more than 5 % whose miss is below the square of the deflection. Exit 0
// when the file could be read.
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cad_model.h"
#include "cad_reader.h"
#include "model_prepare.h"
#include "part_mesh.h"

int main(int argc, char** argv) {
    bool all = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "-a") == 0) all = true, ++arg;
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: cad_face_check [-a] FILE\n");
        return 2;
    }
    const char* file = argv[arg];
    cad::CadModel model;
    std::string error;
    if (!cad::read_cad_file(file, model, error)) {
        std::fprintf(stderr, "cad_face_check: %s: %s\n", file, error.c_str());
        return 1;
    }
    cad::ExportOptions options;
    cad::PreparedModel prepared;
    cad::ExportStats stats;
    if (!cad::prepare_model(model, options, prepared, stats, error)) {
        std::fprintf(stderr, "cad_face_check: %s: %s\n", file, error.c_str());
        return 1;
    }
    cad::MeshSettings settings;
    settings.linear_deflection = options.relative_deflection * stats.model_size;
    settings.angular_deflection = options.angular_deflection;
    long long occ_placed = 0;
    int unreported = 0, unseen = 0, reported = 0;
    for (std::size_t p = 0; p < prepared.tree.parts.size(); ++p) {
        const cad::Part& part = prepared.tree.parts[p];
        const int occurrences = prepared.parts[p].occurrences;
        if (occurrences == 0) continue;
        int number = 0;
        for (TopExp_Explorer it(part.shape, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face face = TopoDS::Face(it.Current());
            ++number;
            TopLoc_Location location;
            const Handle(Poly_Triangulation) occ = BRep_Tool::Triangulation(face, location);
            if (!occ.IsNull())
                occ_placed += static_cast<long long>(occ->NbTriangles()) * occurrences;
            const cad::FaceMesh ours = cad::mesh_face(face, settings);
            const double share = ours.exact > 0 ? ours.area / ours.exact : 1;
            const bool off = std::fabs(share - 1) > cad::kFaceAreaReported;
            const bool shows = std::fabs(ours.area - ours.exact) >
                               settings.linear_deflection * settings.linear_deflection;
            if (off && ours.problem.empty()) ++(shows ? unreported : unseen);
            if (!ours.problem.empty()) ++reported;
            if (!off && !all) continue;
            Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
            const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface);
            if (!trimmed.IsNull()) surface = trimmed->BasisSurface();
            Standard_Real u0 = 0, u1 = 0, v0 = 0, v1 = 0;
            BRepTools::UVBounds(face, u0, u1, v0, v1);
            std::printf("face\t%s\t%d\t%s\t%.4g..%.4g x %.4g..%.4g\t%.6g\t%.6g\t%d\t%.6g\t%d\t%s\n",
                        part.name.c_str(), number, surface->DynamicType()->Name(), u0, u1, v0, v1,
                        ours.exact, ours.first_area, ours.first_triangles, ours.area,
                        ours.mesh.IsNull() ? 0 : ours.mesh->NbTriangles(),
                        ours.problem.empty() ? "-" : ours.problem.c_str());
        }
    }
    std::printf("model\t%s\t%lld\t%lld\t%d\t%d\t%d\n", file, stats.placed_triangles, occ_placed,
                unreported, reported, unseen);
    return 0;
}
