// A file name is outside input: printed raw, its escape sequences would retitle the terminal or
// hide what follows. Every line the program prints shows control bytes as "\u" escapes.
#include <gtest/gtest.h>

#include <filesystem>

#include "cad_files.h"
#include "cli.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// Sets the terminal's title, then hides the rest of the line.
const std::string kHostile = "t\x1b]0;title\x07\x1b[8mx";
const std::string kShown = "t\\u001b]0;title\\u0007\\u001b[8mx";

struct RunCase {
    const char* what;
    std::vector<std::string> args;  // "DIR/" stands for the scratch folder, NAME for kHostile
    int status;
    const char* says;  // after the shown name
    friend void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }
};

class CadTerminalText : public testing::TestWithParam<RunCase> {};

TEST_P(CadTerminalText, ShowsControlBytesInNamesAsEscapes) {
    ScratchDir dir;
    fs::create_directories(dir.file("in"));
    fs::copy_file(occ_data("step/screw.step"), dir.file("in/" + kHostile + ".step"));
    write_text(dir.file("in/" + kHostile + "cut.brep"),
               read_text(occ_data("occ/bottle.brep")).substr(0, 60000));
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        for (std::size_t at; (at = arg.find("NAME")) != std::string::npos;)
            arg.replace(at, 4, kHostile);
        args.push_back(arg.rfind("DIR/", 0) == 0 ? dir.file(arg.substr(4)) : arg);
    }
    const ProgramRun run = run_program(args, dir.file("stdout.txt"));
    const std::string printed = read_text(dir.file("stdout.txt")) + run.err;
    EXPECT_EQ(run.status, GetParam().status) << printed;
    for (const char c : printed)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
            << "byte " << int(c) << " in\n"
            << printed;
    EXPECT_NE(printed.find(kShown + GetParam().says), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CadTerminalText,
    testing::Values(
        // The lines of finished files, their messages and the summary's failures.
        RunCase{"batch", {"-r", "DIR/in", "-j", "1"}, cad::kExitInputRefused, "cut.brep: "},
        RunCase{"batchinworkers", {"-r", "DIR/in", "-j", "2"}, cad::kExitInputRefused, ".step: "},
        RunCase{"written", {"DIR/in/NAME.step"}, cad::kExitComplete, ".rdscene: "},
        RunCase{"refused", {"DIR/in/NAMEcut.brep"}, cad::kExitInputRefused, "cut.brep: could not"},
        RunCase{"missing", {"DIR/NAME.step"}, cad::kExitInputRefused, ".step: cannot be opened"},
        RunCase{"nowhere",
                {"DIR/in/NAME.step", "-o", "DIR/NAME/x.rdscene"},
                cad::kExitNotWritten,
                "/x.rdscene: No such file"},
        RunCase{"usage", {"--linear-deflection", "NAME", "a.step"}, cad::kExitUsage, "\""}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.what; });

}  // namespace
}  // namespace cad_test
