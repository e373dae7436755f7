// Many inputs at once: folders walked for CAD files, scenes under --output-dir at the inputs'
// relative paths, one line per finished file, a summary and a JSON report, in worker processes
// and in this one alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cad_files.h"
#include "cad_formats.h"
#include "cli.h"
#include "scene_text.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// A folder of inputs: two models (one a level down), a damaged one and a file that is no model.
struct PartFolder {
    ScratchDir dir;
    PartFolder() {
        fs::create_directories(dir.file("in/sub"));
        fs::copy_file(occ_data("step/screw.step"), dir.file("in/screw.step"));
        // The upper-case extension makes the walk match without regard to case; the scene name
        // drops it, so sub/Ball.BREP gives sub/Ball.rdscene.
        fs::copy_file(occ_data("occ/Ball.brep"), dir.file("in/sub/Ball.BREP"));
        // Only the first 60000 bytes are kept, so the name says BREP but the model breaks off and
        // the reader has to refuse it.
        write_text(dir.file("in/sub/cut.brep"),
                   read_text(occ_data("occ/bottle.brep")).substr(0, 60000));
        // The walk must pass this one over: the report is expected to hold 3 files, not 4.
        write_text(dir.file("in/sub/notes.txt"), "no model\n");
    }
};

class CadBatch : public testing::TestWithParam<const char*> {};  // the count of jobs

// Runs the same folder with each count of jobs and expects the same scenes, lines and report from
// both.
TEST_P(CadBatch, WalksTheFolderAndReportsEveryInput) {
    PartFolder folder;
    const ScratchDir& dir = folder.dir;
    const std::string out = dir.file("out"), report = dir.file("report.json");
    // run_program also checks the report it finds under --report against the schema, so the test
    // below looks only at the values.
    const ProgramRun run = run_program(
        {"-r", dir.file("in"), "--output-dir", out, "-j", GetParam(), "--report", report},
        dir.file("stdout.txt"));
    // One refused input decides the exit status of the whole run, although the two good models are
    // still written.
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_TRUE(is_scene(out + "/screw.rdscene"));
    EXPECT_TRUE(is_scene(out + "/sub/Ball.rdscene"));
    EXPECT_FALSE(fs::exists(out + "/sub/cut.rdscene"));
    EXPECT_FALSE(fs::exists(out + "/sub/notes.rdscene"));
    // The scene is the one a single run writes.
    EXPECT_EQ(
        cad_export({"-q", "--serial", dir.file("in/screw.step"), "-o", dir.file("one.rdscene")}),
        0);
    // Compared byte for byte, so neither the count of jobs nor --serial may change what a scene
    // holds.
    EXPECT_EQ(read_text(out + "/screw.rdscene"), read_text(dir.file("one.rdscene")));

    // Both streams are searched as one text, which leaves open which of them carries a line. Of
    // the counter only the total, "/3] ", is matched, since the number before it depends on which
    // file finishes first.
    const std::string lines = read_text(dir.file("stdout.txt")) + run.err;
    for (const char* part : {"/3] ", "in/screw.step: written ", "sub/cut.brep: input refused",
                             "could not be read as BREP",
                             "cad_export: 3 files: 2 scenes written (0 with faces left out, 0 "
                             "faces in all), 1 failed, in ",
                             "cad_export: failed: "})
        EXPECT_NE(lines.find(part), std::string::npos) << part << "\n" << lines;

    const nlohmann::json j = nlohmann::json::parse(read_text(report));
    ASSERT_EQ(j["files"].size(), 3u) << j.dump(1);
    // Keyed by file name so that the order of the records does not matter; the three names differ,
    // so none overwrites another.
    std::map<std::string, nlohmann::json> by_name;
    for (const nlohmann::json& file : j["files"])
        by_name[fs::path(file["input"].get<std::string>()).filename().string()] = file;
    const nlohmann::json& screw = by_name["screw.step"];
    EXPECT_EQ(screw["status"], "complete");
    EXPECT_EQ(screw["output"], out + "/screw.rdscene");
    EXPECT_EQ(screw["counts"]["faces"], 10);
    EXPECT_GT(screw["counts"]["triangles"].get<long long>(), 0);
    EXPECT_GT(screw["seconds"]["read"].get<double>(), 0);
    EXPECT_GE(screw["seconds"]["total"].get<double>(), screw["seconds"]["read"].get<double>());
    const nlohmann::json& cut = by_name["cut.brep"];
    EXPECT_EQ(cut["status"], "input_refused");
    EXPECT_EQ(cut["exit_status"], cad::kExitInputRefused);
    // The record is const here, and operator[] on a const json needs the key to exist: counts has
    // to be written as null, not left out.
    EXPECT_TRUE(cut["counts"].is_null());
    // An ASSERT, because the next check reads element 0.
    ASSERT_EQ(cut["messages"].size(), 1u);
    EXPECT_NE(cut["messages"][0].get<std::string>().find("could not be read as BREP"),
              std::string::npos);
    EXPECT_EQ(j["summary"]["scenes"], 2);
    EXPECT_EQ(j["summary"]["failures"], 1);
}

// The job counts are strings since they go straight into the command line; they also name the
// cases, j1 and j3.
INSTANTIATE_TEST_SUITE_P(Jobs, CadBatch, testing::Values("1", "3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("j") + info.param;
                         });

// Two refusals with different exit statuses: a folder given without -r is a refused input, while a
// second claim on a scene name is an output not written.
TEST(CadBatchInputs, AFolderIsWalkedOnlyWithRAndTwoInputsNeverShareAScene) {
    PartFolder folder;
    const ScratchDir& dir = folder.dir;
    ProgramRun run = run_program({dir.file("in"), "-q"});
    EXPECT_EQ(run.status, cad::kExitInputRefused);
    EXPECT_NE(run.err.find("in: is a directory"), std::string::npos) << run.err;

    // screw.step and a copy under another folder both want out/screw.rdscene.
    fs::create_directories(dir.file("other"));
    // A file named directly gives its bare name and a walked file its path below the walked
    // folder, so both inputs come to screw.rdscene.
    fs::copy_file(occ_data("step/screw.step"), dir.file("other/screw.step"));
    run = run_program({"-q", "--output-dir", dir.file("out"), "-r", dir.file("in/screw.step"),
                       dir.file("other")});
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    EXPECT_NE(run.err.find("is already the one of " + dir.file("in/screw.step")), std::string::npos)
        << run.err;
    // The input named first keeps the scene; the clash fails only the later one.
    EXPECT_TRUE(is_scene(dir.file("out/screw.rdscene")));
}

// The walk takes every name the reader takes: each extension in any case, gzip-compressed after
// any of them; the help names them all.
TEST(CadBatchInputs, TheWalkFindsEveryNameTheReaderTakes) {
    ScratchDir dir;
    fs::create_directories(dir.file("in"));
    // One compressed model serves under three names, since only the naming is tested. For
    // c.STEP.GZ both extensions have to go to give c.rdscene.
    const std::string step_gz = gmsh_demo("step_boundary_colors.stp.gz");
    fs::copy_file(step_gz, dir.file("in/a.stp.gz"));
    fs::copy_file(step_gz, dir.file("in/b.step.gz"));
    fs::copy_file(step_gz, dir.file("in/c.STEP.GZ"));
    fs::copy_file(occ_data("occ/Ball.brep"), dir.file("in/d.brp"));
    fs::copy_file(occ_data("step/screw.step"), dir.file("in/e.Stp"));
    const std::string out = dir.file("out");
    const ProgramRun run = run_program({"-q", "-r", dir.file("in"), "--output-dir", out});
    // A file the walk missed would not show in this status, so the loop below asks for the scene
    // of each input by its own letter.
    EXPECT_EQ(run.status, cad::kExitComplete) << run.err;
    for (const char* scene : {"a", "b", "c", "d", "e"})
        EXPECT_TRUE(is_scene(out + "/" + scene + ".rdscene")) << scene;

    ASSERT_EQ(run_program({"--help"}, dir.file("help.txt")).status, cad::kExitComplete);
    const std::string help = read_text(dir.file("help.txt"));
    for (const char* extension : {".step", ".stp", ".iges", ".igs", ".brep", ".brp", ".gz"})
        EXPECT_NE(help.find(extension), std::string::npos) << extension;
}

// The README's list of inputs is the reader's.
TEST(CadBatchInputs, TheReadmeNamesEveryExtension) {
    // CAD_TEST_README is the path of the README, set outside this source.
    const std::string readme = read_text(CAD_TEST_README);
    const std::size_t inputs = readme.find("- Inputs: ");
    ASSERT_NE(inputs, std::string::npos);
    // Both phrases have to stay in the README as they are: they bound the text that is searched.
    const std::string line =
        readme.substr(inputs, readme.find("; several inputs", inputs) - inputs);
    // An extension counts only with its backticks, so .stp is not found merely as the start of
    // `.stp.gz`.
    for (const cad::CadFormatRow& row : cad::cad_formats())
        for (const std::string extension : row.extensions)
            EXPECT_NE(line.find("`" + extension + "`"), std::string::npos) << extension << line;
}

}  // namespace
}  // namespace cad_test
