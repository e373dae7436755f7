// Shares of a batch run apart (--shard K/N) and merged (--merge-reports) make the scenes and the
// summary of one run over the whole batch; a share not merged shows as missing, and --resume
// converts only what a report lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "cad_files.h"
#include "cli.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of small models in two subfolders and one file that is no model.
struct ShareFolder {
    // Declared before `in`, whose initializer calls `dir.file`: members are built in the order of
    // declaration, so swapping the two would use `dir` before it exists.
    ScratchDir dir;
    std::string in = dir.file("in");
    // Leaves seven inputs, the count the tests below expect: six models dealt out in turn, the
    // first to b and the second to a, and a/broken.step. A model added here changes the 7 inputs
    // and 6 scenes they check.
    ShareFolder() {
        fs::create_directories(in + "/a");
        fs::create_directories(in + "/b");
        const char* models[] = {"occ/Ball.brep", "occ/Pump_Nut.brep", "occ/face1.brep",
                                "occ/face.brep", "occ/Top.brep",      "step/screw.step"};
        int n = 0;
        for (const char* model : models) {
            const fs::path from = occ_data(model);
            fs::copy_file(from, fs::path(in) / (n++ % 2 ? "a" : "b") / from.filename());
        }
        // Begins as a STEP file does but holds no model, so a run over the whole folder ends with
        // `kExitInputRefused` even when the other six inputs become scenes.
        write_text(in + "/a/broken.step", "ISO-10303-21;\nnot a model\n");
    }
    // The arguments of a batch run over the folder. The tests read the report path back as
    // `args[8]`, the last element here, so further options have to be appended after it and not
    // put in between.
    std::vector<std::string> batch(const std::string& out, const std::string& report) const {
        return {"-q", "-r", in, "--output-dir", dir.file(out), "-j", "2", "--report", report};
    }
};

json read_json(const std::string& path) { return json::parse(read_text(path)); }

// The summary less its running time, the one entry that differs between two runs with the same
// outcome; what is left can be compared for equality.
json summary_without_time(const std::string& report) {
    json summary = read_json(report)["summary"];
    summary.erase("seconds");
    return summary;
}

// The input paths in the order of the report's records, so comparing two of these lists checks the
// order too.
std::vector<std::string> inputs_of(const json& report) {
    std::vector<std::string> inputs;
    for (const json& record : report["files"]) inputs.push_back(record["input"]);
    return inputs;
}

// Maps each file's path below `folder` to its whole content. Two such maps are equal only if both
// folders hold the same names with the same bytes, wherever the folders lie.
std::map<std::string, std::string> scenes_under(const std::string& folder) {
    std::map<std::string, std::string> scenes;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            scenes[entry.path().lexically_relative(folder).string()] =
                read_text(entry.path().string());
    return scenes;
}

// Converts the folder once as a whole and once as three shares into a common output folder, then
// merges the three reports. The whole run gives the expected values for the listing, the merged
// report and the scenes.
TEST(CadShareRun, SharesMergedMakeTheScenesAndSummaryOfOneBatch) {
    ShareFolder folder;
    const ProgramRun whole = run_program(folder.batch("whole", folder.dir.file("whole.json")));
    EXPECT_EQ(whole.status, cad::kExitInputRefused) << whole.err;
    std::vector<std::string> reports = {"--merge-reports"};
    // A multiset, so that an input listed by two shares shows up as a duplicate when compared with
    // the whole batch's inputs; a set would hide it.
    std::multiset<std::string> listed;
    for (int k = 1; k <= 3; ++k) {
        const std::string share = std::to_string(k) + "/3";
        std::vector<std::string> args =
            folder.batch("shares", folder.dir.file("r" + share.substr(0, 1) + ".json"));
        args.insert(args.end(), {"--shard", share});
        // The listing is taken with the same arguments as the conversion after it, so both choose
        // the same share. It is expected to end complete for every share, also for the one with
        // broken.step.
        std::vector<std::string> list = args;
        list.push_back("--list");
        const ProgramRun listing = run_program(list, folder.dir.file("list.txt"));
        EXPECT_EQ(listing.status, cad::kExitComplete) << listing.err;
        std::istringstream lines(read_text(folder.dir.file("list.txt")));
        for (std::string line; std::getline(lines, line);)
            listed.insert(line.substr(line.find('\t') + 1));
        const ProgramRun run = run_program(args);
        // Only a usage error is ruled out, as the status depends on the share: the one that gets
        // broken.step ends differently from the others.
        EXPECT_NE(run.status, cad::kExitUsage) << run.err;
        const json report = read_json(args[8]);
        EXPECT_EQ(report["share"]["index"], k);
        EXPECT_EQ(report["share"]["count"], 3);
        // The size of the whole batch, not of this share, whose own inputs are the records under
        // "files".
        EXPECT_EQ(report["share"]["batch_inputs"], 7);
        reports.push_back(args[8]);
    }
    EXPECT_FALSE(fs::exists(folder.dir.file("list.txt.json")));
    const json whole_report = read_json(folder.dir.file("whole.json"));
    const std::vector<std::string> inputs = inputs_of(whole_report);
    EXPECT_EQ(listed, std::multiset<std::string>(inputs.begin(), inputs.end()));

    // The reports in any order: the batch's order comes back.
    std::swap(reports[1], reports[3]);
    // Added after the swap, which counts on the three reports being at positions 1 to 3, behind
    // "--merge-reports".
    reports.insert(reports.end(), {"-o", folder.dir.file("merged.json")});
    const ProgramRun merge = run_program(reports);
    EXPECT_EQ(merge.status, cad::kExitInputRefused) << merge.err;
    EXPECT_NE(merge.err.find("merged 3 of 3 shares: 7 inputs: 6 scenes written"), std::string::npos)
        << merge.err;
    const json merged = read_json(folder.dir.file("merged.json"));
    EXPECT_EQ(summary_without_time(folder.dir.file("merged.json")),
              summary_without_time(folder.dir.file("whole.json")));
    EXPECT_EQ(inputs_of(merged), inputs);
    EXPECT_TRUE(merged["share"].is_null());
    EXPECT_GE(merged["options"]["jobs"], 3);  // the shares' workers
    EXPECT_EQ(scenes_under(folder.dir.file("shares")), scenes_under(folder.dir.file("whole")));
    // Seven inputs less broken.step. This also keeps the comparison above from passing on two
    // empty folders.
    EXPECT_EQ(scenes_under(folder.dir.file("shares")).size(), 6u);
}

// A share whose report is not given, or cut short, is missing in the merge: never a success.
TEST(CadShareRun, AShareNotMergedIsMissing) {
    ShareFolder folder;
    // What each share held and how many of its inputs failed, share k at index k - 1; the sums
    // expected of each merge below are made from these.
    std::size_t share_inputs[3] = {}, share_failures[3] = {};
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::string> args =
            folder.batch("out", folder.dir.file("r" + std::to_string(k) + ".json"));
        args.insert(args.end(), {"--shard", std::to_string(k) + "/3"});
        run_program(args);
        share_inputs[k - 1] = read_json(args[8])["files"].size();
        share_failures[k - 1] = read_json(args[8])["summary"]["failures"];
    }
    const std::string cut = read_text(folder.dir.file("r3.json"));
    write_text(folder.dir.file("r3-whole.json"), cut);
    // Half of the JSON text no longer parses, so r3.json stands for a report cut short, while
    // r3-whole.json keeps the full text for the last case.
    write_text(folder.dir.file("r3.json"), cut.substr(0, cut.size() / 2));
    // Share 2 as if stopped by SIGTERM (scancel, a time limit) on one of its scenes.
    json stopped = read_json(folder.dir.file("r2.json"));
    // Changes just the first complete record, hence the 1 interrupted input in the last case. The
    // status is 143 as a shell reports an end by SIGTERM: 128 + 15.
    for (json& record : stopped["files"])
        if (record["status"] == "complete") {
            record["status"] = "interrupted";
            record["exit_status"] = 143;
            record["counts"] = nullptr;
            break;
        }
    stopped["summary"]["interrupted_by"] = "SIGTERM";
    write_text(folder.dir.file("r2-stopped.json"), stopped.dump(1));
    struct Case {
        std::vector<std::string> reports;
        std::vector<int> missing;  // whole shares
        std::size_t interrupted;   // inputs of shares stopped before their end
    };
    // In the first case share 2 is not given and share 3 is cut short. In the second, gone.json
    // does not exist, so share 3 is missing. In the third all shares are there, but share 2 was
    // stopped and is listed although just one of its inputs lacks a result.
    const Case cases[] = {
        {{"r1.json", "r3.json"}, {2, 3}, 0},
        {{"r2.json", "gone.json", "r1.json"}, {3}, 0},
        {{"r1.json", "r2-stopped.json", "r3-whole.json"}, {2}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--merge-reports"};
        for (const std::string& report : c.reports) args.push_back(folder.dir.file(report));
        args.insert(args.end(), {"-o", folder.dir.file("merged.json")});
        const ProgramRun merge = run_program(args);
        EXPECT_EQ(merge.status, cad::kExitNotWritten) << merge.err;
        const json summary = read_json(folder.dir.file("merged.json"))["summary"];
        // A share missing as a whole adds all its inputs to `missing` and none of its own
        // failures, so no input counts twice. With a stopped share, `missing` stays at 1 and the
        // failures of all three shares are added.
        std::size_t missing = c.interrupted, failures = 0;
        for (int k = 1; k <= 3; ++k)
            if (std::count(c.missing.begin(), c.missing.end(), k) && !c.interrupted)
                missing += share_inputs[k - 1];
            else
                failures += share_failures[k - 1];
        EXPECT_EQ(summary["missing_shares"], json(c.missing)) << merge.err;
        EXPECT_EQ(summary["statuses"]["missing"], missing);
        // Still the whole batch, even in the first case, where r1.json is the only report that can
        // be read.
        EXPECT_EQ(summary["inputs"], 7);
        EXPECT_EQ(summary["failures"].get<std::size_t>(), failures + missing);
        EXPECT_EQ(summary["exit_status"], cad::kExitNotWritten);
        EXPECT_NE(
            merge.err.find(c.interrupted ? "share 2/3: 1 inputs interrupted" : "counted missing"),
            std::string::npos)
            << merge.err;
        // Interrupted inputs are counted under "missing" in a merge, so this count stays 0.
        EXPECT_EQ(summary["statuses"]["interrupted"], 0);
    }
}

// --resume converts only the inputs without a finished record, and its report holds them all.
TEST(CadShareRun, ResumeConvertsOnlyWhatTheReportLacks) {
    ShareFolder folder;
    const std::string report = folder.dir.file("r.json");
    std::vector<std::string> args = folder.batch("out", report);
    args.insert(args.end(), {"--shard", "2/2"});
    run_program(args);
    const json before = summary_without_time(report);
    // As if the run had been stopped on its first input: that record interrupted, no scene.
    json cut = read_json(report);
    // One record is about to be marked unfinished; at least one more has to stay finished, or the
    // resumed run would have nothing to leave out.
    ASSERT_GE(cut["files"].size(), 2u);
    json& first = cut["files"][0];
    first["status"] = "interrupted";
    first["exit_status"] = 143;
    first["counts"] = nullptr;
    // With the scene gone, its presence at the end shows that the resumed run converted this input
    // again.
    fs::remove(fs::path(first["output"].get<std::string>()));
    write_text(report, cut.dump(1));

    // No -q, because the progress line is checked below, and no --report: the report named by
    // --resume is the one brought up to date.
    std::vector<std::string> resume = {"-r",      folder.in, "--output-dir", folder.dir.file("out"),
                                       "--shard", "2/2",     "--resume",     report};
    std::vector<std::string> list = resume;
    list.push_back("--list");
    run_program(list, folder.dir.file("list.txt"));
    const std::string listed = read_text(folder.dir.file("list.txt"));
    // Everything after the first tab is compared, up to the end of the output, so a second listed
    // input would fail here.
    EXPECT_EQ(listed.substr(listed.find('\t') + 1), first["input"].get<std::string>() + "\n");
    const ProgramRun run = run_program(resume, folder.dir.file("lines.txt"));
    const std::string lines = read_text(folder.dir.file("lines.txt"));
    // The total in "[1/1]" counts the inputs still to convert, not those of the share. It also
    // shows that the listing before left the report as it was.
    EXPECT_NE(lines.find("[1/1] " + first["input"].get<std::string>()), std::string::npos)
        << lines << run.err;
    // The kept records and the new one together give the summary of the uninterrupted run.
    EXPECT_EQ(summary_without_time(report), before);
    EXPECT_TRUE(fs::exists(fs::path(first["output"].get<std::string>())));

    // Other settings than the report's would mix two kinds of scene: refused.
    resume.insert(resume.end(), {"--surfaces", "nurbs"});
    const ProgramRun other = run_program(resume);
    EXPECT_EQ(other.status, cad::kExitInputRefused);
    EXPECT_NE(other.err.find("was made with other options"), std::string::npos) << other.err;
}

TEST(CadShareRun, MistakesAreUsageErrors) {
    ShareFolder folder;
    const std::string screw = occ_data("step/screw.step");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The mistakes are expected to be found in the arguments alone: a.json is never made, yet the
    // status is a usage error and not a refused input.
    const Case cases[] = {
        {{"-r", folder.in, "--shard", "0/3"}, "--shard takes K/N"},
        {{"-r", folder.in, "--shard", "4/3"}, "--shard takes K/N"},
        {{screw, "-o", folder.dir.file("a.rdscene"), "--shard", "1/2"}, "not with -o"},
        {{"--merge-reports", folder.dir.file("a.json")}, "--merge-reports writes the merged"},
        {{"--merge-reports", "-o", folder.dir.file("m.json")}, "needs the reports"},
        {{"--merge-reports", folder.dir.file("a.json"), "-r", "-o", folder.dir.file("m.json")},
         "takes the reports and -o only"},
        {{"-r", folder.in, "--resume="}, "--resume needs"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, cad::kExitUsage) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Reports of two batches, or one share twice, are not one batch: nothing is merged.
TEST(CadShareRun, ReportsOfOtherBatchesAreNotMerged) {
    ShareFolder folder;
    // Runs share `k` with the options in `more` and returns the path of its report. The status is
    // not checked here, since a share holding broken.step does not end complete.
    auto share = [&](const std::string& name, const std::string& k, std::vector<std::string> more) {
        std::vector<std::string> args = folder.batch("out", folder.dir.file(name));
        args.insert(args.end(), {"--shard", k});
        args.insert(args.end(), more.begin(), more.end());
        run_program(args);
        return folder.dir.file(name);
    };
    const std::string one = share("one.json", "1/2", {});
    const std::string nurbs = share("nurbs.json", "2/2", {"--surfaces", "nurbs"});
    const std::string of3 = share("of3.json", "2/3", {});
    struct Case {
        std::vector<std::string> reports;
        const char* message;
    };
    // Each pair has one fault: shares 1/2 and 2/2 with different surfaces, shares of 2 and of 3,
    // and the same report given twice.
    const Case cases[] = {
        {{one, nurbs}, "other options"}, {{one, of3}, "of a batch of"}, {{one, one}, "again"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--merge-reports"};
        args.insert(args.end(), c.reports.begin(), c.reports.end());
        args.insert(args.end(), {"-o", folder.dir.file("m.json")});
        const ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder.dir.file("m.json")));
    }
}

// The merged report never goes over one of the reports it reads.
TEST(CadShareRun, TheMergeIsNotWrittenOverAShareReport) {
    ShareFolder folder;
    std::vector<std::string> args = folder.batch("out", folder.dir.file("one.json"));
    args.insert(args.end(), {"--shard", "1/2"});
    run_program(args);
    const std::string before = read_text(folder.dir.file("one.json"));
    // "./one.json" is another spelling of the same file, so comparing the two paths as text would
    // not notice it.
    const ProgramRun run = run_program(
        {"--merge-reports", folder.dir.file("one.json"), "-o", folder.dir.file("./one.json")});
    // Merging share 1 of 2 alone would give this status too, for the missing share; the message
    // and the unchanged report are what show the refusal.
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    EXPECT_NE(run.err.find("is the report"), std::string::npos) << run.err;
    EXPECT_EQ(read_text(folder.dir.file("one.json")), before);
}

}  // namespace
}  // namespace cad_test
