// The progress bar: drawn only where it can be seen and is wanted, and one bar over every stage.
#include <gtest/gtest.h>

#include "cad_files.h"
#include "progress_bar.h"

namespace cad_test {
namespace {

TEST(CadProgress, TheBarIsDrawnOnlyOnATerminalThatIsNotDumbAndNotWithQuiet) {
    struct Case {
        bool quiet, terminal;
        const char* term;
        bool drawn;
    };
    for (const Case& c : {Case{false, true, "xterm-256color", true},
                          Case{false, true, nullptr, true}, Case{true, true, "xterm", false},
                          Case{false, true, "dumb", false}, Case{false, false, "xterm", false}})
        EXPECT_EQ(cad::progress_bar_wanted(c.quiet, c.terminal, c.term), c.drawn)
            << c.quiet << c.terminal << (c.term ? c.term : "(unset)");
}

TEST(CadProgress, EachStageIsAShareOfOneBarInTheOrderOfTheRun) {
    for (const bool nurbs : {false, true}) {
        double last = 0;
        for (const cad::StageRow& row : cad::kStages) {
            const cad::Stage stage = row.stage;
            const double begin = cad::run_fraction(stage, 0, nurbs);
            const double end = cad::run_fraction(stage, 1, nurbs);
            EXPECT_DOUBLE_EQ(begin, last) << row.name;
            EXPECT_GE(end, begin) << row.name;
            EXPECT_LE(cad::run_fraction(stage, 0.5, nurbs), end) << row.name;
            last = end;
        }
        EXPECT_NEAR(last, 1.0, 1e-9);
    }
    // Reading and transferring are most of a mesh export; converting weighs in NURBS mode.
    EXPECT_GT(cad::run_fraction(cad::Stage::Meshing, 0, false), 0.5);
    EXPECT_GT(cad::run_fraction(cad::Stage::Meshing, 0, true) -
                  cad::run_fraction(cad::Stage::Converting, 0, true),
              0.3);
}

// No bar reaches a dumb terminal or a quiet run: the program runs on a terminal of its own
// (script(1)), with a model that takes long enough for the bar to show where it may.
TEST(CadProgress, NoBarOnADumbTerminalOrWithQuiet) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    ScratchDir dir;
    auto bar_drawn = [&](const char* term, const char* quiet) {
        const std::string out = dir.file("typescript");
        const std::string command =
            std::string("TERM=") + term + " script -qec '\"" + CAD_EXPORT_PROGRAM + "\" \"" +
            occ_data("step/linkrods.step") + "\" -o \"" + dir.file("l.rdscene") +
            "\" --relative-deflection 0.0002" + quiet + "' \"" + out + "\" >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_text(out).find("\033[K") != std::string::npos;
    };
    if (!bar_drawn("xterm", "")) GTEST_SKIP() << "the export ended before a bar was due";
    EXPECT_FALSE(bar_drawn("dumb", ""));
    EXPECT_FALSE(bar_drawn("xterm", " -q"));
}

}  // namespace
}  // namespace cad_test
