/*
 * Flattens a document's assembly tree into a list of parts and a tree of nodes that point into it,
 * and reads names and colours off labels. collect_tree walks each free shape with a TreeCollector,
 * which goes down through the assemblies and stores a part once however often it meets its label.
 * Placements stay on the nodes, so a part's shape carries none. CadModel's moves hand the document
 * over, so that one owner closes it.
 */
#include "cad_model.h"

#include <Quantity_ColorRGBA.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelIntegerMap.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace cad {

std::optional<Rgba> label_colour(const Handle(XCAFDoc_ColorTool)& colours, const TDF_Label& label) {
    Quantity_ColorRGBA colour;
    // The surface colour wins; the general one is asked for only when no surface colour is set.
    if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour) &&
        !colours->GetColor(label, XCAFDoc_ColorGen, colour))
        return std::nullopt;
    Standard_Real r = 0, g = 0, b = 0;
    colour.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
    return Rgba{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                colour.Alpha()};
}

std::optional<Rgba> label_colour(const TDF_Label& label) {
    return label_colour(XCAFDoc_DocumentTool::ColorTool(label), label);
}

CadModel::CadModel(CadModel&& other) noexcept
    : doc(std::move(other.doc)),
      meter_scale(other.meter_scale),
      source(std::move(other.source)),
      title(std::move(other.title)) {}

CadModel& CadModel::operator=(CadModel&& other) noexcept {
    if (this != &other) {
        // Takes the document held so far and closes it on leaving this block. It also leaves doc
        // null, so that other ends up with nothing to close.
        CadModel old(std::move(*this));
        doc = std::move(other.doc);
        meter_scale = other.meter_scale;
        source = std::move(other.source);
        title = std::move(other.title);
    }
    return *this;
}

CadModel::~CadModel() {
    if (!doc.IsNull() && doc->IsOpened()) XCAFApp_Application::GetApplication()->Close(doc);
}

bool mirrors(const gp_Trsf& location) {
    auto m = [&](int row, int column) { return location.Value(row, column); };
    // Only the sign counts, so a positive scale changes nothing. The diagonal (1, 1, -1), a mirror
    // in a plane, gives -1; (-1, -1, 1), a half turn about z, gives +1.
    const double determinant = m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
                               m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
                               m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
    return determinant < 0;
}

std::string label_name(const TDF_Label& label, const std::string& fallback) {
    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return fallback;
    const TCollection_AsciiString utf8(name->Get(), Standard_True);
    // A name attribute that holds an empty string counts as no name.
    return utf8.Length() > 0 ? std::string(utf8.ToCString()) : fallback;
}

namespace {

class TreeCollector {
  public:
    // The node of a shape label (an assembly or a part) placed at location.
    TreeNode node(const TDF_Label& label, const std::string& name, const gp_Trsf& location) {
        TreeNode node;
        node.name = name;
        node.location = location;
        if (XCAFDoc_ShapeTool::IsAssembly(label)) {
            TDF_LabelSequence components;
            XCAFDoc_ShapeTool::GetComponents(label, components, Standard_False);
            for (const TDF_Label& component : components) {
                TDF_Label referred;
                if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
                const std::string child_name =
                    label_name(component, label_name(referred, "component"));
                node.children.push_back(
                    this->node(referred, child_name,
                               XCAFDoc_ShapeTool::GetLocation(component).Transformation()));
                // Read from the component, not from the shape it refers to, so that it touches
                // this one placement.
                node.children.back().colour = label_colour(component);
            }
        } else {
            node.part = part_index(label);
            // Assemblies are walked again at each placement, so this counts over the whole model:
            // a bolt used 4 times in a wheel that is placed twice ends at 8, with one Part.
            ++tree_.parts[node.part].occurrences;
        }
        return node;
    }

    ModelTree take() { return std::move(tree_); }
    ModelTree& tree() { return tree_; }

  private:
    int part_index(const TDF_Label& label) {
        if (const Standard_Integer* found = index_.Seek(label)) return *found;
        Part part;
        part.label = label;
        // The label's own placement is dropped because collect_tree puts it on the root node; kept
        // in both, it would apply twice.
        part.shape = XCAFDoc_ShapeTool::GetShape(label).Located(TopLoc_Location());
        part.name = label_name(label, "part " + std::to_string(tree_.parts.size() + 1));
        tree_.parts.push_back(part);
        const int index = static_cast<int>(tree_.parts.size()) - 1;
        index_.Bind(label, index);
        return index;
    }

    ModelTree tree_;
    TDF_LabelIntegerMap index_;
};

}  // namespace

ModelTree collect_tree(const Handle(TDocStd_Document)& doc, const std::string& title) {
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TreeCollector collector;
    TDF_LabelSequence free_shapes;
    shapes->GetFreeShapes(free_shapes);
    std::vector<TreeNode> roots;
    for (const TDF_Label& label : free_shapes) {
        // A free shape keeps its own placement in its shape's location.
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
        if (shape.IsNull()) continue;
        std::string name = label_name(label, "");
        const bool placeholder = name.empty() || name == "COMPOUND" || name == "SOLID" ||
                                 name == "SHELL" || name == "the product name";
        // With the title "gear", a shape named "SOLID" becomes "gear". Without a title it stays
        // "SOLID", and a nameless one becomes "model".
        if (placeholder) name = title.empty() ? (name.empty() ? "model" : name) : title;
        // Parts from this index on are added by this root's walk; a part met earlier keeps the
        // name it has.
        const std::size_t parts_before = collector.tree().parts.size();
        roots.push_back(collector.node(label, name, shape.Location().Transformation()));
        // A free shape that is a part of its own gives the part the same name.
        if (placeholder && roots.back().part >= 0 &&
            static_cast<std::size_t>(roots.back().part) >= parts_before)
            collector.tree().parts[roots.back().part].name = name;
    }
    ModelTree tree = collector.take();
    tree.roots = std::move(roots);
    return tree;
}

}  // namespace cad
