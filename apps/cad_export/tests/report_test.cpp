// The --report JSON: its version, the tool and its options, fixed status tokens, names whatever
// their bytes, a summary that follows from the records, and - for the standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cad_files.h"
#include "cli.h"
#include "scene_text.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// Two lower-case digits for each byte, so "\xe9-" gives "e92d". The loop variable is unsigned
// because a negative char would be widened to ffffffe9 and cut to "ff" by the three-byte buffer,
// which holds two digits and the terminator.
std::string hex_of(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) std::snprintf(two, sizeof two, "%02x", c), hex += two;
    return hex;
}

// A model under a Latin-1 name ("café-a.step" with é as the one byte 0xE9): no UTF-8 text.
struct Latin1Folder {
    ScratchDir dir;
    // Both paths are built from dir, so dir has to be declared before them. The hex escape ends at
    // the hyphen; a hex digit in its place would be read as part of the escape.
    std::string in = dir.path().string() + "/in", name = in + "/caf\xe9-a.step";
    Latin1Folder() {
        fs::create_directories(in);
        fs::copy_file(occ_data("step/screw.step"), fs::path(name));
        // The plain ASCII name gives a batch a second record, one that must carry no hex field.
        fs::copy_file(occ_data("occ/Ball.brep"), fs::path(in + "/b.brep"));
    }
};

// In this process (one input, and a batch on one job) and in workers (-j 3) alike.
class CadReportNames : public testing::TestWithParam<const char*> {};

TEST_P(CadReportNames, ANameThatIsNotUtf8IsWrittenReplacedWithItsBytesInHex) {
    Latin1Folder folder;
    const std::string report = folder.dir.file("report.json");
    const std::string jobs = GetParam();
    // Without -r the file is the only input. With it the whole folder is read, and the parameter
    // is the number of jobs. Neither form names an output, so the scene is expected beside its
    // input.
    const std::vector<std::string> args =
        jobs == "single"
            ? std::vector<std::string>{folder.name, "--report", report}
            : std::vector<std::string>{"-r", folder.in, "-j", jobs, "--report", report};
    const ProgramRun run = run_program(args);
    EXPECT_EQ(run.status, cad::kExitComplete) << run.err;
    const std::string scene = folder.in + "/caf\xe9-a.rdscene";
    EXPECT_TRUE(fs::exists(fs::path(scene))) << run.err;
    // With exceptions off, a parse failure gives a value that is not an object, so the assertion
    // below can print the start of the text.
    const nlohmann::json j = nlohmann::json::parse(read_text(report), nullptr, false);
    ASSERT_TRUE(j.is_object()) << read_text(report).substr(0, 2000);
    const nlohmann::json* found = nullptr;
    for (const nlohmann::json& file : j["files"])
        if (file.contains("input_hex")) found = &file;
    ASSERT_NE(found, nullptr) << j.dump(1);
    EXPECT_EQ((*found)["input_hex"], hex_of(folder.name));
    // The three bytes ef bf bd are U+FFFD in UTF-8: the single byte e9 becomes one replacement
    // character, and only the hex field still tells which file it was.
    EXPECT_EQ((*found)["input"], folder.in + "/caf\xef\xbf\xbd-a.step");
    EXPECT_EQ((*found)["output_hex"], hex_of(scene));
    EXPECT_EQ((*found)["status"], "complete");
    // Both loops walk the same array, so comparing addresses singles out the record found. Had two
    // records carried the field, the last would be in found and the other would fail here.
    for (const nlohmann::json& file : j["files"])
        if (&file != found) {
            EXPECT_FALSE(file.contains("input_hex")) << file.dump();
        }
}

INSTANTIATE_TEST_SUITE_P(Runs, CadReportNames, testing::Values("single", "1", "3"));

// The options of the run and the tool's version; the summary is what the records add up to.
TEST(CadReport, NamesTheToolAndItsOptionsAndSumsTheRecords) {
    Latin1Folder folder;
    const std::string report = folder.dir.file("report.json");
    // Cut off after 60000 bytes, this third input is refused while the other two are converted;
    // the exit status of the whole run is then that of the refusal.
    write_text(folder.in + "/cut.brep", read_text(occ_data("occ/bottle.brep")).substr(0, 60000));
    const ProgramRun run = run_program({"-r", folder.in, "-j", "2", "--surfaces", "nurbs",
                                        "--angular-deflection", "0.25", "--no-camera", "--report",
                                        report, "--output-dir", folder.dir.file("out")});
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    const nlohmann::json j = nlohmann::json::parse(read_text(report));
    EXPECT_EQ(j["report_version"], 2);
    EXPECT_EQ(j["tool"]["name"], "cad_export");
    EXPECT_EQ(j["tool"]["version"], CAD_EXPORT_VERSION);
    const nlohmann::json& options = j["options"];
    EXPECT_EQ(options["surfaces"], "nurbs");
    // 0.25 has an exact binary form, so comparing for equality holds after the trip through text.
    EXPECT_EQ(options["angular_deflection"], 0.25);
    // An option that was not given is present as null.
    EXPECT_TRUE(options["linear_deflection"].is_null());
    EXPECT_EQ(options["camera"], false);
    EXPECT_EQ(options["recursive"], true);
    EXPECT_EQ(options["jobs"], 2);
    EXPECT_EQ(options["output_dir"], folder.dir.file("out"));

    std::map<std::string, int> statuses;
    long long triangles = 0;
    for (const nlohmann::json& file : j["files"]) {
        ++statuses[file["status"].get<std::string>()];
        // A record whose counts are not an object adds nothing to the sum.
        if (file["counts"].is_object()) triangles += file["counts"]["triangles"].get<long long>();
    }
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"complete", 2}, {"input_refused", 1}}));
    const nlohmann::json& summary = j["summary"];
    EXPECT_EQ(summary["inputs"], 3);
    // Objects compare equal only with the same keys, so the statuses that no file had must be
    // listed too, with zero.
    EXPECT_EQ(summary["statuses"], nlohmann::json({{"complete", 2},
                                                   {"faces_left_out", 0},
                                                   {"not_written", 0},
                                                   {"input_refused", 1},
                                                   {"interrupted", 0},
                                                   {"missing", 0}}));
    EXPECT_EQ(summary["scenes"], 2);
    EXPECT_EQ(summary["failures"], 1);
    EXPECT_EQ(summary["triangles"], triangles);
    EXPECT_EQ(summary["exit_status"], cad::kExitInputRefused);
    EXPECT_TRUE(summary["interrupted_by"].is_null());
}

// --report - is the standard output, the lines of a batch go to the standard error stream then;
// where the standard output is the scene's, it is refused.
TEST(CadReport, DashIsTheStandardOutputUnlessTheSceneIsThere) {
    Latin1Folder folder;
    const ScratchDir& dir = folder.dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        // The number of records expected in the report; 0 marks the run that must be refused and
        // prints no report to parse.
        std::size_t records;
    };
    const std::string screw = occ_data("step/screw.step");
    const Case cases[] = {
        {{screw, "-o", dir.file("a.rdscene"), "--report", "-"}, cad::kExitComplete, 1},
        {{"-r", folder.in, "-j", "2", "--report=-"}, cad::kExitComplete, 2},
        {{screw, "-o", "-", "--report", "-"}, cad::kExitUsage, 0},
    };
    for (const Case& c : cases) {
        // Clears the output of the case before, so that it cannot be taken for this one's.
        fs::remove(dir.file("stdout.txt"));
        const ProgramRun run = run_program(c.args, dir.file("stdout.txt"));
        EXPECT_EQ(run.status, c.status) << run.err;
        // The dash must not have been taken for a file name, neither in the working directory nor
        // in the scratch folder.
        EXPECT_FALSE(fs::exists("-"));
        EXPECT_FALSE(fs::exists(dir.file("-")));
        const std::string out = read_text(dir.file("stdout.txt"));
        if (c.records == 0) {
            EXPECT_NE(run.err.find("--report - and -o - both"), std::string::npos) << run.err;
            continue;
        }
        // The whole standard output has to parse as one JSON value, so a single batch line mixed
        // into it would fail the case.
        const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << out;
        EXPECT_EQ(j["files"].size(), c.records);
    }
}

}  // namespace
}  // namespace cad_test
