/*
 * Builds a small coloured assembly in memory, as an XCAF document like one read from a file. Each
 * part is modelled first, then stored once as a definition with its name and colour, and last
 * placed under the root as a component. The bolt is modelled at the origin and placed four times
 * from one definition; the other parts are modelled where they belong and placed without an
 * offset. Lengths are in millimetres, which the model's scale must match.
 */
#include "sample_assembly.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include <string>

namespace cad {

namespace {

constexpr double kPlate[3] = {120, 80, 10};
constexpr double kHoleRadius = 5;
constexpr double kHoleInset = 15;

// The low bit of i picks the side in x and the next one the side in y: 0 to 3 give (15, 15), (105,
// 15), (15, 65) and (105, 65). The holes and the bolts both take their places from here, so they
// stay in line.
gp_Pnt hole_centre(int i) {
    return gp_Pnt(i % 2 ? kPlate[0] - kHoleInset : kHoleInset,
                  i / 2 ? kPlate[1] - kHoleInset : kHoleInset, 0);
}

TopoDS_Shape plate() {
    TopoDS_Shape shape = BRepPrimAPI_MakeBox(kPlate[0], kPlate[1], kPlate[2]).Shape();
    for (int i = 0; i < 4; ++i) {
        // The cutter runs from z = -1 to 11, past both faces of the plate, so that the cut has no
        // coinciding end faces to resolve.
        const gp_Ax2 axis(hole_centre(i).Translated(gp_Vec(0, 0, -1)), gp::DZ());
        shape = BRepAlgoAPI_Cut(shape,
                                BRepPrimAPI_MakeCylinder(axis, kHoleRadius, kPlate[2] + 2).Shape())
                    .Shape();
    }
    return shape;
}

// A bolt standing on the origin: a shank through the plate and a round head on top.
TopoDS_Shape bolt() {
    // The shank spans z = -4 to 14, so it stands out 4 beyond each face of the plate; the half
    // sphere on its end reaches z = 22.
    const TopoDS_Shape shank =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -4), gp::DZ()), kHoleRadius, 18).Shape();
    const TopoDS_Shape head =
        BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(0, 0, 14), gp::DZ()), 8, 0, M_PI / 2).Shape();
    return BRepAlgoAPI_Fuse(shank, head).Shape();
}

TopoDS_Shape ring() {
    // The centre lies one tube radius above the plate, so the ring rests on its top at z = 10. Its
    // inner radius of 17 leaves room for the dome's 14.
    return BRepPrimAPI_MakeTorus(
               gp_Ax2(gp_Pnt(kPlate[0] / 2, kPlate[1] / 2, kPlate[2] + 3), gp::DZ()), 20, 3)
        .Shape();
}

TopoDS_Shape dome() {
    return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(kPlate[0] / 2, kPlate[1] / 2, kPlate[2]), gp::DZ()),
                                  14, 0, M_PI / 2)
        .Shape();
}

TDF_Label add_part(const Handle(XCAFDoc_ShapeTool)& shapes,
                   const Handle(XCAFDoc_ColorTool)& colours, const TopoDS_Shape& shape,
                   const char* name, const Quantity_ColorRGBA& colour) {
    // False keeps the shape as a single part instead of splitting a compound into an assembly.
    const TDF_Label label = shapes->AddShape(shape, Standard_False);
    TDataStd_Name::Set(label, name);
    colours->SetColor(label, colour, XCAFDoc_ColorSurf);
    return label;
}

void place(const Handle(XCAFDoc_ShapeTool)& shapes, const TDF_Label& assembly,
           const TDF_Label& part, const gp_Vec& offset, const std::string& name) {
    gp_Trsf move;
    move.SetTranslation(offset);
    // The component refers to the part's label with a location of its own. The name set below
    // belongs to this placement and leaves the definition's name alone.
    const TDF_Label component = shapes->AddComponent(assembly, part, TopLoc_Location(move));
    TDataStd_Name::Set(component, name.c_str());
}

Quantity_ColorRGBA srgb(double r, double g, double b, float alpha = 1) {
    return Quantity_ColorRGBA(Quantity_Color(r, g, b, Quantity_TOC_sRGB), alpha);
}

}  // namespace

CadModel make_sample_assembly() {
    CadModel model;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", model.doc);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(model.doc->Main());
    const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(model.doc->Main());

    // An empty label at first; it becomes an assembly as components are added to it.
    const TDF_Label root = shapes->NewShape();
    TDataStd_Name::Set(root, "Sample assembly");
    const TDF_Label plate_label =
        add_part(shapes, colours, plate(), "Base plate", srgb(0.6, 0.62, 0.65));
    // The top face of the plate in a colour of its own, as CAD systems store a painted face.
    for (TopExp_Explorer it(shapes->GetShape(plate_label), TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        const gp_Pln top(gp_Pnt(0, 0, kPlate[2]), gp::DZ());
        // A face counts as the top when all its vertices lie in the plane z = 10. Side faces and
        // hole walls also have vertices at z = 0, so they drop out.
        bool on_top = true;
        for (TopExp_Explorer vertex(face, TopAbs_VERTEX); vertex.More(); vertex.Next())
            on_top =
                on_top && top.Distance(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()))) < 1e-9;
        if (!on_top) continue;
        // The face must come from the shape stored under plate_label, as it is here, to be found
        // as its subshape; a face not found gives a null label.
        const TDF_Label face_label = shapes->AddSubShape(plate_label, face);
        if (!face_label.IsNull())
            colours->SetColor(face_label, srgb(0.2, 0.4, 0.8), XCAFDoc_ColorSurf);
    }
    const TDF_Label bolt_label = add_part(shapes, colours, bolt(), "Bolt", srgb(0.75, 0.72, 0.3));
    const TDF_Label ring_label = add_part(shapes, colours, ring(), "Ring", srgb(0.8, 0.1, 0.1));
    const TDF_Label dome_label =
        add_part(shapes, colours, dome(), "Dome", srgb(0.7, 0.85, 0.95, 0.3f));

    place(shapes, root, plate_label, gp_Vec(), "Base plate");
    for (int i = 0; i < 4; ++i)
        place(shapes, root, bolt_label, gp_Vec(hole_centre(i).XYZ()),
              "Bolt " + std::to_string(i + 1));
    place(shapes, root, ring_label, gp_Vec(), "Ring");
    place(shapes, root, dome_label, gp_Vec(), "Dome");
    // Rebuilds the assembly's compound shape from its components, so it has to follow the last
    // placement.
    shapes->UpdateAssemblies();
    model.meter_scale = 0.001;
    model.source = "the built-in sample assembly";
    model.title = "Sample assembly";
    return model;
}

}  // namespace cad
