// A CAD model as the exporter walks it: the XCAF document with its assembly tree flattened into
// parts (each shape defined once) and occurrences (where each part is placed).
#pragma once

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <gp_Trsf.hxx>

#include <optional>
#include <string>
#include <vector>

namespace cad {

// A colour in sRGB with opacity, each 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// Owns its document: the application that made it keeps it open until the model closes it.
struct CadModel {
    CadModel() = default;
    CadModel(CadModel&& other) noexcept;
    CadModel& operator=(CadModel&& other) noexcept;
    ~CadModel();

    Handle(TDocStd_Document) doc;
    double meter_scale = 0.001;  // the length of one model unit in metres
    std::string source;          // the file it came from, or what built it
    std::string title;           // a name for the model: the file's name without its extensions
};

// A shape that the scene defines once.
struct Part {
    TDF_Label label;
    TopoDS_Shape shape;  // without the location of any occurrence
    std::string name;
    int occurrences = 0;
};

// One node of the assembly tree: a group of children, or one placement of a part.
struct TreeNode {
    std::string name;
    gp_Trsf location;  // relative to the parent
    int part = -1;     // index into ModelTree::parts for a placement, -1 for a group
    // A colour set on this occurrence: it recolours the faces of the part below it that take the
    // part's colour.
    std::optional<Rgba> colour;
    std::vector<TreeNode> children;
};

struct ModelTree {
    std::vector<Part> parts;
    std::vector<TreeNode> roots;  // the free shapes of the document
};

// The tree of the document's free shapes. A free shape without a name of its own (none, or a
// reader's placeholder such as "COMPOUND") is named title, when one is given.
ModelTree collect_tree(const Handle(TDocStd_Document)& doc, const std::string& title = "");

// The location turns space inside out (its linear part has a negative determinant).
bool mirrors(const gp_Trsf& location);

// The colour set on a shape label (a part, a sub-shape or an occurrence), if any; colours is the
// document's colour tool, which a walk over many labels looks up once.
std::optional<Rgba> label_colour(const Handle(XCAFDoc_ColorTool)& colours, const TDF_Label& label);
std::optional<Rgba> label_colour(const TDF_Label& label);

// The label's name, or fallback when it has none.
std::string label_name(const TDF_Label& label, const std::string& fallback);

}  // namespace cad
