// One part placed many times: a single definition placed by instance, each placement once.
#include <gtest/gtest.h>
#include <BRepTools.hxx>

#include <sstream>

#include "cad_files.h"
#include "cad_reader.h"
#include "placement_assembly.h"

namespace cad_test {
namespace {

TEST(CadPlacements, OnePartPlacedManyTimesIsDefinedOnce) {
    ScratchDir dir;
    const std::string input = dir.file("placed.step");
    ASSERT_TRUE(write_placement_assembly(input, 250));
    const ProgramRun run =
        run_program({input, "-o", dir.file("placed.rdscene")}, dir.file("stdout.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said = read_text(dir.file("stdout.txt"));
    EXPECT_NE(said.find("1 parts, 250 placements, 6 faces"), std::string::npos) << said;
}

// What a scene is made of, as text: the tree with every name, colour and location in full
// precision, and each part's name, occurrences and exact shape.
void describe(const cad::TreeNode& node, std::ostringstream& out, int depth) {
    out << std::string(depth, ' ') << node.name << " part " << node.part;
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 4; ++column) out << ' ' << node.location.Value(row, column);
    if (node.colour)
        out << " colour " << node.colour->r << ' ' << node.colour->g << ' ' << node.colour->b << ' '
            << node.colour->a;
    out << '\n';
    for (const cad::TreeNode& child : node.children) describe(child, out, depth + 1);
}

std::string describe(const cad::CadModel& model) {
    std::ostringstream out;
    out.precision(17);
    out << "unit " << model.meter_scale << '\n';
    const cad::ModelTree tree = cad::collect_tree(model.doc, model.title);
    for (const cad::Part& part : tree.parts) {
        out << "part " << part.name << " x" << part.occurrences << '\n';
        BRepTools::Write(part.shape, out);
    }
    for (const cad::TreeNode& root : tree.roots) describe(root, out, 0);
    return out.str();
}

// Many placements of one representation go through the shortcut; the model read is the one
// the reader makes without it: parts, shapes, names, colours and every location.
TEST(CadPlacements, TheShortcutReadsTheSameModelAsTheReader) {
    ScratchDir dir;
    const std::string placed = dir.file("placed.step");
    ASSERT_TRUE(write_placement_assembly(placed, 40));
    struct Case {
        std::string file;
        int shortcut_from;  // 1 takes every plain placement
    };
    for (const Case& c : {Case{placed, 40}, Case{gmsh_demo("as1-tu-203.stp.gz"), 1}}) {
        SCOPED_TRACE(c.file);
        std::string described[2];
        int shortcut[2] = {};
        for (int with = 0; with < 2; ++with) {
            cad::ReadLimits limits;
            limits.placement_shortcut_from = with ? c.shortcut_from : 0;
            cad::CadModel model;
            cad::ReadReport report;
            std::string error;
            ASSERT_TRUE(cad::read_cad_file(c.file, limits, model, report, error)) << error;
            shortcut[with] = report.shortcut_placements;
            described[with] = describe(model);
        }
        EXPECT_EQ(shortcut[0], 0);
        EXPECT_GT(shortcut[1], 0);
        if (c.file == placed) {
            EXPECT_EQ(shortcut[1], 40);
        }
        EXPECT_EQ(described[1], described[0]);
    }
}

}  // namespace
}  // namespace cad_test
