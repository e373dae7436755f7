// The progress bar: drawn only where it can be seen and is wanted, and one bar over every stage.
#include <gtest/gtest.h>

#include "cad_files.h"
#include "progress_bar.h"

namespace cad_test {
namespace {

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

// The bar is drawn only on a terminal whose TERM is not dumb (an unset TERM too), never with -q
// nor on a file: the program runs on a terminal of its own (script(1)), with a model that takes
// long enough for the bar to show where it may.
TEST(CadProgress, NoBarOnADumbTerminalOrWithQuiet) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    ScratchDir dir;
    const std::string run = "\"" + std::string(CAD_EXPORT_PROGRAM) + "\" \"" +
                            occ_data("step/linkrods.step") + "\" -o \"" + dir.file("l.rdscene") +
                            "\" --relative-deflection 0.0002";
    auto bar_drawn = [&](const char* term, const char* quiet) {
        const std::string out = dir.file("typescript");
        const std::string environment =
            term ? std::string("TERM=") + term : std::string("env -u TERM");
        const std::string command =
            environment + " script -qec '" + run + quiet + "' \"" + out + "\" >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_text(out).find("\033[K") != std::string::npos;
    };
    if (!bar_drawn("xterm", "")) GTEST_SKIP() << "the export ended before a bar was due";
    EXPECT_TRUE(bar_drawn("xterm-256color", ""));
    EXPECT_TRUE(bar_drawn(nullptr, ""));
    EXPECT_FALSE(bar_drawn("dumb", ""));
    EXPECT_FALSE(bar_drawn("xterm", " -q"));
    // Not a terminal: the messages go to a file.
    const std::string messages = dir.file("messages.txt");
    const std::string to_file = "TERM=xterm " + run + " 2>\"" + messages + "\" >/dev/null";
    EXPECT_EQ(std::system(to_file.c_str()), 0) << to_file;
    EXPECT_EQ(read_text(messages).find("\033[K"), std::string::npos);
}

}  // namespace
}  // namespace cad_test
