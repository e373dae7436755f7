#include "face_styles.h"

#include <NCollection_DataMap.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace cad {

namespace {

using ColourMap = NCollection_DataMap<TopoDS_Shape, Rgba, TopTools_ShapeMapHasher>;

// The colour of a face: its own, else the nearest coloured solid or shell that holds it.
std::optional<Rgba> resolve(const TopoDS_Face& face, const std::vector<TopoDS_Shape>& holders,
                            const ColourMap& coloured) {
    if (const Rgba* own = coloured.Seek(face)) return *own;
    for (const TopoDS_Shape& holder : holders)
        if (const Rgba* held = coloured.Seek(holder)) return *held;
    return std::nullopt;
}

}  // namespace

std::vector<StyledFace> styled_faces(const Handle(TDocStd_Document)& doc, const Part& part) {
    const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    // Sub-shape labels hold shapes placed as in the label's own shape; bring them to the frame of
    // part.shape.
    const TopLoc_Location to_part = XCAFDoc_ShapeTool::GetShape(part.label).Location().Inverted();
    ColourMap coloured;
    TDF_LabelSequence subshapes;
    XCAFDoc_ShapeTool::GetSubShapes(part.label, subshapes);
    for (const TDF_Label& sub : subshapes) {
        if (const auto colour = label_colour(colours, sub))
            coloured.Bind(XCAFDoc_ShapeTool::GetShape(sub).Moved(to_part), *colour);
    }
    const std::optional<Rgba> part_colour = label_colour(colours, part.label);

    std::vector<StyledFace> faces;
    // Solids and shells first, so that a face learns which of them hold it.
    std::vector<TopoDS_Shape> holders;
    auto add_faces = [&](const TopoDS_Shape& shape) {
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face& face = TopoDS::Face(it.Current());
            std::optional<Rgba> colour = resolve(face, holders, coloured);
            if (colour)
                faces.push_back({face, colour, false});
            else
                faces.push_back({face, part_colour, true});
        }
    };
    for (TopExp_Explorer solid(part.shape, TopAbs_SOLID); solid.More(); solid.Next()) {
        for (TopExp_Explorer shell(solid.Current(), TopAbs_SHELL); shell.More(); shell.Next()) {
            holders = {shell.Current(), solid.Current()};
            add_faces(shell.Current());
        }
    }
    // Shells and faces outside any solid.
    for (TopExp_Explorer shell(part.shape, TopAbs_SHELL, TopAbs_SOLID); shell.More();
         shell.Next()) {
        holders = {shell.Current()};
        add_faces(shell.Current());
    }
    holders.clear();
    for (TopExp_Explorer face(part.shape, TopAbs_FACE, TopAbs_SHELL); face.More(); face.Next())
        add_faces(face.Current());
    return faces;
}

}  // namespace cad
