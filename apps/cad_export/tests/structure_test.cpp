// Assemblies as groups, parts defined once and placed by instance, colours as materials: on the
// gmsh assembly, a file with face colours and the built-in sample.
#include <gtest/gtest.h>

#include <Quantity_ColorRGBA.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>

#include <zlib.h>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_LabelSequence.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "cad_files.h"
#include "cad_reader.h"
#include "scene_text.h"

namespace cad_test {
namespace {

// Copies the names of the reader's tree into the type that read_scene fills, so that the two trees
// can be compared.
Group group_of(const cad::TreeNode& node) {
    Group group{node.name, {}};
    for (const cad::TreeNode& child : node.children) group.children.push_back(group_of(child));
    return group;
}

// The order of siblings counts: the same children in another order are a different tree.
bool same_tree(const Group& a, const Group& b) {
    if (a.name != b.name || a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same_tree(a.children[i], b.children[i])) return false;
    return true;
}

// A group without children has depth 1, and each level around it adds one.
int depth(const Group& group) {
    int deepest = 0;
    for (const Group& child : group.children) deepest = std::max(deepest, depth(child));
    return deepest + 1;
}

// Builds the material name that the tests expect for a colour: a channel of 1 becomes FF, and one
// of 0.5 becomes 127.5, rounded to 128, so 80.
std::string colour_name(const Quantity_ColorRGBA& colour) {
    Standard_Real r, g, b;
    // The values are asked for in sRGB; linear ones would give other digits for the same colour.
    colour.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
    char text[32];
    std::snprintf(text, sizeof text, "Colour %02X%02X%02X", int(std::lround(r * 255)),
                  int(std::lround(g * 255)), int(std::lround(b * 255)));
    return text;
}

TEST(CadStructure, AssemblyIsDefinedOncePlacedByInstanceInItsGroupTree) {
    ScratchDir dir;
    const std::string scene_path = dir.file("as1.rdscene");
    ASSERT_EQ(cad_export({gmsh_demo("as1-tu-203.stp.gz"), "-o", scene_path}), 0);
    const SceneText scene = read_scene(scene_path);

    // The same file is read directly as well, so that most of what is expected of the scene comes
    // from the model itself.
    cad::CadModel model;
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(gmsh_demo("as1-tu-203.stp.gz"), model, error)) << error;
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    ASSERT_EQ(tree.parts.size(), 5u);

    // One definition per part (each has one colour), 18 placements that refer to them.
    EXPECT_EQ(scene.definitions.size(), 5u);
    EXPECT_EQ(scene.placements.size(), 18u);
    // Scene ids say nothing about which part they stand for, so the two sides are compared as
    // multisets of use counts. A part defined twice, or a placement pointing to the wrong
    // definition, changes the counts unless two such errors cancel out.
    std::map<unsigned, int> uses;
    for (const Placement& placed : scene.placements) ++uses[placed.instance_of];
    std::multiset<int> expected_uses, written_uses;
    for (const cad::Part& part : tree.parts) expected_uses.insert(part.occurrences);
    for (const auto& entry : uses) written_uses.insert(entry.second);
    EXPECT_EQ(written_uses, expected_uses);

    // The group tree is the assembly tree, three levels of assemblies above the placements.
    ASSERT_EQ(scene.groups.size(), tree.roots.size());
    // The sizes were asserted equal above, so the index fits both lists.
    for (std::size_t i = 0; i < tree.roots.size(); ++i)
        EXPECT_TRUE(same_tree(scene.groups[i], group_of(tree.roots[i])));
    // The outermost group counts as one, so 4 means three more levels nested inside it.
    EXPECT_EQ(depth(scene.groups[0]), 4);

    // Each placement carries its part's colour.
    const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(model.doc->Main());
    // Keyed by name, which works because a placement bears the name of its part; at() below throws
    // for a placement whose name no part has.
    std::map<std::string, std::string> part_colour;
    for (const cad::Part& part : tree.parts) {
        Quantity_ColorRGBA colour;
        // The surface colour goes first, and the general colour is asked for only where there is
        // none. A part with neither fails the test here.
        ASSERT_TRUE(colours->GetColor(part.label, XCAFDoc_ColorSurf, colour) ||
                    colours->GetColor(part.label, XCAFDoc_ColorGen, colour));
        part_colour[part.name] = colour_name(colour);
    }
    EXPECT_EQ(scene.materials.size(), 5u);
    for (const Placement& placed : scene.placements)
        EXPECT_EQ(placed.material, part_colour.at(placed.name)) << placed.name;
    EXPECT_TRUE(scene.has_camera);
    // The model's millimetres, and the camera the scene is to be shown through.
    EXPECT_EQ(scene.import_options.at("meter_scale"), "0.001");
    // The option is kept as written, hence the quotes within the expected text.
    EXPECT_EQ(scene.import_options.at("import_use_camera"), "\"cad_export view\"");
}

TEST(CadStructure, WithoutCameraTheSceneNamesNone) {
    ScratchDir dir;
    const std::string scene_path = dir.file("screw.rdscene");
    ASSERT_EQ(cad_export({occ_data("step/screw.step"), "-o", scene_path, "--no-camera"}), 0);
    const SceneText scene = read_scene(scene_path);
    EXPECT_FALSE(scene.has_camera);
    // Counted and not read with at(), which would throw for the missing key.
    EXPECT_EQ(scene.import_options.count("import_use_camera"), 0u);
    EXPECT_EQ(scene.import_options.at("meter_scale"), "0.001");
}

TEST(CadStructure, FacesWithTheirOwnColourGetTheirOwnMaterial) {
    ScratchDir dir;
    const std::string scene_path = dir.file("colours.rdscene");
    ASSERT_EQ(cad_export({gmsh_demo("step_boundary_colors.stp.gz"), "-o", scene_path}), 0);
    const SceneText scene = read_scene(scene_path);
    // Grey for the part and its three uncoloured faces, one material for each coloured face.
    ASSERT_EQ(scene.materials.size(), 4u);
    std::map<std::string, std::size_t> triangles_by_material;
    // The pointers lead into scene.definitions, which must not change while the map is in use.
    std::map<unsigned, const Definition*> by_id;
    for (const Definition& d : scene.definitions) by_id[d.id] = &d;
    // Triangles are found through the definition that a placement refers to and summed by
    // material, so it does not matter how the faces were split into definitions. Three indices
    // make a triangle.
    for (const Placement& placed : scene.placements)
        triangles_by_material[placed.material] +=
            by_id.at(placed.instance_of)->values.at("triangles").size() / 3;
    ASSERT_EQ(triangles_by_material.size(), 4u);
    // The faces are quads: two triangles each.
    EXPECT_EQ(triangles_by_material.at("Colour E1E1E1"), 6u);
    // Each of the other three materials covers a single face, so 2 triangles; with the 6 grey ones
    // that makes 12 for six faces.
    for (const auto& entry : triangles_by_material)
        if (entry.first != "Colour E1E1E1") {
            EXPECT_EQ(entry.second, 2u) << entry.first;
        }
}

TEST(CadStructure, SampleAssemblyPlacesTheBoltFourTimesAndKeepsItsColours) {
    ScratchDir dir;
    const std::string scene_path = dir.file("sample.rdscene");
    // No input file is named, which makes the program export its built-in sample.
    ASSERT_EQ(cad_export({"-o", scene_path}), 0);
    const SceneText scene = read_scene(scene_path);
    // Ids are gathered as a set and placements as a count, so that sharing shows: four bolts with
    // one id are four placements of one definition.
    std::map<std::string, std::set<unsigned>> ids;
    std::map<std::string, int> placed;
    for (const Placement& p : scene.placements) {
        ids[p.name].insert(p.instance_of);
        ++placed[p.name];
    }
    EXPECT_EQ(placed.at("Bolt"), 4);
    EXPECT_EQ(ids.at("Bolt").size(), 1u);
    // The plate's painted top face has its own material beside the plate's colour.
    EXPECT_EQ(placed.at("Base plate"), 2);
    EXPECT_EQ(scene.materials.size(), 5u);
    // Matches the start of the name only, so exactly one material must be named as glass.
    EXPECT_EQ(std::count_if(scene.materials.begin(), scene.materials.end(),
                            [](const std::string& m) { return m.rfind("Glass ", 0) == 0; }),
              1);
    EXPECT_TRUE(scene.has_camera);
}

// Returns the unpacked content, or an empty text if the file cannot be opened. A read error ends
// the loop like the end of the file does, leaving what was read so far.
std::string gunzip(const std::string& path) {
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return text;
    char buffer[65536];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    gzclose(in);
    return text;
}

// The text of the STEP entity #id (up to its semicolon), found in text.
std::size_t entity(const std::string& text, const std::string& id) {
    // The line break before and the equals sign after keep #12 from matching #123= or a mere
    // reference to #12. The result points at the # itself, or is npos if no line starts with that
    // entity.
    const std::size_t at = text.find("\n#" + id + "=");
    return at == std::string::npos ? at : at + 1;
}

// The n-th (from 0) #reference in the entity's arguments, outside its quoted texts.
std::string reference(const std::string& text, std::size_t at, int n) {
    // A doubled apostrophe within a text flips the flag twice and so leaves it as it was.
    bool quoted = false;
    for (std::size_t i = text.find('(', at); i < text.size() && text[i] != ';'; ++i) {
        if (text[i] == '\'') quoted = !quoted;
        // The order of the tests matters: n goes down only at a # outside quotes. In ('',#5,#7)
        // with n = 1, #5 uses up the one and #7 is returned as 7.
        if (quoted || text[i] != '#' || n-- > 0) continue;
        const std::size_t end = text.find_first_not_of("0123456789", i + 1);
        return text.substr(i + 1, end - i - 1);
    }
    // Too few references, or a start at npos, end here. The empty id then finds no entity, so a
    // broken chain of lookups shows in the caller's assertions.
    return "";
}

TEST(CadStructure, APlacementBeyondTheRangeOfNumbersIsLeftOutAndReported) {
    // The gmsh assembly with one occurrence moved to (1e308, 1e308, 1e308): the placements above
    // it turn it infinite.
    std::string text = gunzip(gmsh_demo("as1-tu-203.stp.gz"));
    // Follows the references from the first transformation to its second placement, and from there
    // to the point that is the placement's origin.
    const std::size_t transformation = text.find("ITEM_DEFINED_TRANSFORMATION(");
    ASSERT_NE(transformation, std::string::npos);
    const std::size_t placement = entity(text, reference(text, transformation, 1));
    ASSERT_NE(placement, std::string::npos);
    const std::size_t point = entity(text, reference(text, placement, 0));
    ASSERT_NE(point, std::string::npos);
    // The coordinates are in the second pair of parentheses. Looking for the comma after the
    // point's name first steps over the one that opens the entity's arguments.
    const std::size_t open = text.find("(", text.find(",", point)), close = text.find(")", open);
    text.replace(open, close - open + 1, "(1.E308,1.E308,1.E308)");
    ScratchDir dir;
    const std::string input = dir.file("far.step"), scene_path = dir.file("far.rdscene");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the export reads it.
    std::ofstream(input, std::ios::binary) << text;

    testing::internal::CaptureStderr();
    // The exit status is left unasserted; the message and the scene written are what is tested.
    cad_export({input, "-o", scene_path});
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("faces left out"), std::string::npos) << messages;
    std::ifstream in(scene_path);
    // The raw text is searched, so that an infinite number shows wherever it stands, even in
    // blocks that read_scene skips.
    const std::string scene_text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(scene_text.find("inf"), std::string::npos);
    EXPECT_EQ(scene_text.find("nan"), std::string::npos);
    // The other placements are there, and the camera looks at them.
    const SceneText scene = read_scene(scene_path);
    // One of the 18 placements is gone, and only that one.
    EXPECT_EQ(scene.placements.size(), 17u);
    EXPECT_TRUE(scene.has_camera);
}

TEST(CadStructure, AColourSetOnAnOccurrenceColoursThatPlacement) {
    // The gmsh assembly (each part has one colour) with one occurrence of the nut coloured white,
    // written again as STEP.
    cad::CadModel model;
    std::string error;
    ASSERT_TRUE(cad::read_cad_file(gmsh_demo("as1-tu-203.stp.gz"), model, error)) << error;
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(model.doc->Main());
    TDF_Label coloured;
    std::string coloured_name;
    TDF_LabelSequence all;
    shapes->GetShapes(all);
    for (const TDF_Label& label : all) {
        // Stays empty for a shape that is no assembly, so the inner loop passes over simple parts.
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components);
        for (const TDF_Label& component : components) {
            TDF_Label referred;
            XCAFDoc_ShapeTool::GetReferredShape(component, referred);
            // The name tested is that of the part referred to, since an occurrence can have a name
            // of its own. The null test keeps the first match, so that a single occurrence is
            // coloured.
            if (coloured.IsNull() && cad::label_name(referred, "") == "nut") {
                coloured = component;
                coloured_name = cad::label_name(component, "");
            }
        }
    }
    ASSERT_FALSE(coloured.IsNull());
    // The colour goes on the label of the occurrence. On the label of the part it would apply to
    // every nut.
    XCAFDoc_DocumentTool::ColorTool(model.doc->Main())
        ->SetColor(coloured, Quantity_Color(1, 1, 1, Quantity_TOC_sRGB), XCAFDoc_ColorSurf);
    ScratchDir dir;
    const std::string input = dir.file("recoloured.step"), scene_path = dir.file("r.rdscene");
    STEPCAFControl_Writer writer;
    ASSERT_TRUE(writer.Transfer(model.doc));
    ASSERT_EQ(writer.Write(input.c_str()), IFSelect_RetDone);

    ASSERT_EQ(cad_export({input, "-o", scene_path}), 0);
    const SceneText scene = read_scene(scene_path);
    int white = 0, nuts = 0;
    for (const Placement& placed : scene.placements) {
        if (placed.name != "nut") continue;
        ++nuts;
        if (placed.material == "Colour FFFFFF") {
            ++white;
            // The last group is the innermost one, and it bears the name of the occurrence. This
            // shows that the white nut is the one coloured above and not just any nut.
            EXPECT_EQ(placed.groups.back(), coloured_name);
        }
    }
    // With a single nut, the count of white ones could not show that the others kept the colour of
    // the part.
    EXPECT_GT(nuts, 1);
    EXPECT_EQ(white, 1);
}

}  // namespace
}  // namespace cad_test
