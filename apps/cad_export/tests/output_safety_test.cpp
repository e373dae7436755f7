// The scene file as a user meets it: never over an input, a failed write is a failure, the old
// file's mode and links survive a re-export, and every message says who speaks and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cad_files.h"
#include "cli.h"
#include "scene_text.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// Compared at position 0 of what arrives through the pipe, so a scene with anything in front of
// this header, or an empty one, fails that test.
constexpr const char* kSceneStart = "//---quorin:dal:7---";

// Every line the program wrote starts with its name.
void expect_own_lines(const std::string& err) {
    // An rfind from position 0 can match only there, so it gives 0 or npos. A blank line fails as
    // a foreign one does, while an empty text has no lines and passes. Tests that expect a message
    // therefore look for its words as well.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("cad_export: ", 0), 0u) << "line: " << line << "\nall:\n" << err;
}

// The search goes on one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". Callers compare with 1, which catches a reason that is missing as well as
// one that is said twice.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(CadOutputFile, NeverOverwritesAnInput) {
    ScratchDir dir;
    const std::string input = dir.file("screw.step");
    fs::copy_file(occ_data("step/screw.step"), input);
    const std::string original = read_text(input);
    // A hard link shares the input's inode but not its path, so comparing path names, even
    // resolved ones, would not show that the two are one file.
    fs::create_hard_link(input, dir.file("same.rdscene"));
    // The link's target is relative, so it is resolved from the link's own folder and not from the
    // folder the test runs in.
    fs::create_symlink("screw.step", dir.file("pointer.rdscene"));
    for (const std::string& output :
         {input, dir.file("./screw.step"), dir.file("same.rdscene"), dir.file("pointer.rdscene")}) {
        const ProgramRun run = run_program({input, "-o", output});
        EXPECT_EQ(run.status, cad::kExitNotWritten) << output << "\n" << run.err;
        EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
        expect_own_lines(run.err);
    }
    EXPECT_EQ(read_text(input), original);
    // The input and its two links. A temporary file left by one of the four refused runs would
    // make it more.
    EXPECT_EQ(dir.entries().size(), 3u);
}

TEST(CadOutputFile, AFailedWriteIsAnErrorWithTheSystemsReason) {
    // /dev/full can be opened like an ordinary file but fails writes with ENOSPC, so the error
    // comes up while the scene is being written and not when its place is opened.
    const ProgramRun run = run_program({occ_data("step/screw.step"), "-o", "-"}, "/dev/full");
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    // A run that failed must not also report success, and the reason below must come exactly once,
    // not again from each layer that passes the error on.
    EXPECT_EQ(run.err.find("wrote"), std::string::npos) << run.err;
    EXPECT_EQ(count_of(run.err, "No space left on device"), 1u) << run.err;
    expect_own_lines(run.err);
}

// The report is written as a scene is: a link is followed and stays, a device is written in place
// (before, a temporary file beside it was renamed over the link or the device), and a failed write
// names the system's reason.
TEST(CadOutputFile, TheReportKeepsLinksAndDevicesAndSaysWhyAWriteFailed) {
    ScratchDir dir;
    const std::string screw = occ_data("step/screw.step");
    write_text(dir.file("target.json"), "old\n");
    fs::create_symlink(dir.file("target.json"), dir.file("report.json"));
    ProgramRun run =
        run_program({screw, "-o", dir.file("a.rdscene"), "--report", dir.file("report.json")});
    EXPECT_EQ(run.status, cad::kExitComplete) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("report.json")));
    // Read by the target's own name: together with the link check above, this shows that the
    // report went through the link and did not replace it.
    EXPECT_NE(read_text(dir.file("target.json")).find("\"files\""), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir.file("")))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();

    // The scene goes to a good place and only the report fails. The run as a whole still ends as
    // not written, though the finished scene stays, as the checks below ask.
    run = run_program({screw, "-o", dir.file("b.rdscene"), "--report", "/dev/full"});
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    EXPECT_EQ(count_of(run.err, "the report: cannot write /dev/full: No space left on device"), 1u)
        << run.err;
    // A file renamed over the device would leave a regular file under this name.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::exists(dir.file("b.rdscene")));
    expect_own_lines(run.err);
}

struct PlaceCase {
    const char* what;
    std::vector<std::string> args;  // "DIR/" stands for the scratch folder
    // Part of the expected message. A "DIR/" in it is replaced by the scratch folder before the
    // search.
    const char* says;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name with it.
    // Without it, a failure would show the struct as raw bytes.
    friend void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.what; }
};

class CadReportPlaces : public testing::TestWithParam<PlaceCase> {};

// The report (and the preview, by the same rule) never goes over an input or a scene of the run,
// and a place that cannot take it is found out before any model is read: no scene is written and
// every input keeps its bytes.
TEST_P(CadReportPlaces, AreCheckedBeforeTheWork) {
    ScratchDir dir;
    // Kept in memory as the reference for both inputs, which are compared with it byte by byte
    // after the run.
    const std::string screw = read_text(occ_data("step/screw.step"));
    write_text(dir.file("a.step"), screw);
    fs::create_directory(dir.file("in"));
    write_text(dir.file("in/b.step"), screw);
    write_text(dir.file("old.rdscene"), "old scene\n");
    fs::create_symlink("a.step", dir.file("link.json"));
    fs::create_hard_link(dir.file("a.step"), dir.file("hard.json"));
    // Gives the scene that "scenebyhardlink" is to write a second name. As old.rdscene exists
    // before the run, the clash can be told from the file's identity, though the two paths differ.
    fs::create_hard_link(dir.file("old.rdscene"), dir.file("oldhard.json"));
    std::vector<std::string> args;
    // Taken by value because the copy is rewritten. Only an argument that starts with "DIR/"
    // changes: "DIR/./a.rdscene" becomes the scratch folder's "./a.rdscene", while "--report" and
    // "-r" pass as they are.
    for (std::string arg : GetParam().args) {
        if (arg.rfind("DIR/", 0) == 0) arg = dir.file(arg.substr(4));
        args.push_back(arg);
    }
    const ProgramRun run = run_program(args);
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    std::string says = GetParam().says;
    // Replaces the first "DIR/" only, so a message may name one scratch path. The slash goes with
    // it, so dir.file("") has to end in one: "DIR/none/r.json" must turn into the folder's
    // "none/r.json".
    if (const std::size_t at = says.find("DIR/"); at != std::string::npos)
        says.replace(at, 4, dir.file(""));
    EXPECT_NE(run.err.find(says), std::string::npos) << says << "\n" << run.err;
    expect_own_lines(run.err);
    // Comparing inside EXPECT_TRUE keeps a failure to the file's name; EXPECT_EQ would print both
    // models in full.
    for (const char* input : {"a.step", "in/b.step"})
        EXPECT_TRUE(read_text(dir.file(input)) == screw) << input << " was changed";
    EXPECT_TRUE(read_text(dir.file("old.rdscene")) == "old scene\n") << "old.rdscene was changed";
    // The places where the cases would put a scene: beside a.step when no output is given, at the
    // -o path, and beside the input found by walking "in". The -o place old.rdscene exists
    // beforehand, so its content is checked instead.
    for (const char* scene : {"a.rdscene", "b.rdscene", "in/b.rdscene"})
        EXPECT_FALSE(fs::exists(dir.file(scene))) << scene << " was written";
}

// The lambda at the end makes each case's name part of the test's name. GoogleTest wants such
// names unique and made of letters, digits and underscores, which is why the words are run
// together.
INSTANTIATE_TEST_SUITE_P(
    Places, CadReportPlaces,
    testing::Values(
        PlaceCase{"input", {"DIR/a.step", "--report", "DIR/a.step"}, "a.step is the input"},
        PlaceCase{"inputbylink", {"DIR/a.step", "--report", "DIR/link.json"}, "is the input"},
        PlaceCase{"inputbyhardlink", {"DIR/a.step", "--report", "DIR/hard.json"}, "is the input"},
        PlaceCase{
            "walkedinput", {"-r", "DIR/in", "--report", "DIR/in/b.step"}, "in/b.step is the input"},
        PlaceCase{"scene",
                  {"DIR/a.step", "-o", "DIR/b.rdscene", "--report", "DIR/b.rdscene"},
                  "is the scene of"},
        PlaceCase{"scenebeside", {"DIR/a.step", "--report", "DIR/./a.rdscene"}, "is the scene of"},
        PlaceCase{
            "walkedscene", {"-r", "DIR/in", "--report", "DIR/in/b.rdscene"}, "is the scene of"},
        PlaceCase{"scenebyhardlink",
                  {"DIR/a.step", "-o", "DIR/old.rdscene", "--report", "DIR/oldhard.json"},
                  "is the scene of"},
        PlaceCase{"missingfolder",
                  {"DIR/a.step", "--report", "DIR/none/r.json"},
                  "cannot write DIR/none/r.json: No such file or directory"},
        PlaceCase{"folder", {"DIR/a.step", "--report", "DIR/in"}, "in: is a directory"},
        PlaceCase{"belowafile",
                  {"DIR/a.step", "--report", "DIR/a.step/r.json"},
                  "cannot write DIR/a.step/r.json: Not a directory"},
        PlaceCase{"previewmissingfolder",
                  {"DIR/a.step", "--preview", "DIR/none/p.png"},
                  "cannot write DIR/none/p.png: No such file or directory"},
        PlaceCase{"previewoverscene",
                  {"DIR/a.step", "-o", "DIR/b.rdscene", "--preview", "DIR/b.rdscene"},
                  "is the scene of"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.what; });

// The output folder is made before the report's place is looked at: the report may go there.
TEST(CadOutputFile, TheReportMayGoIntoTheOutputFolder) {
    ScratchDir dir;
    fs::create_directory(dir.file("in"));
    fs::copy_file(occ_data("step/screw.step"), dir.file("in/screw.step"));
    // Neither "out" nor "out/new" exists yet. If the report's place were checked first, this run
    // would fail like the "missingfolder" case above.
    const ProgramRun run =
        run_program({"-q", "-r", dir.file("in"), "--output-dir", dir.file("out/new"), "--report",
                     dir.file("out/new/r.json")});
    EXPECT_EQ(run.status, cad::kExitComplete) << run.err;
    EXPECT_TRUE(is_scene(dir.file("out/new/screw.rdscene")));
    EXPECT_NE(read_text(dir.file("out/new/r.json")).find("\"files\""), std::string::npos);
}

TEST(CadOutputFile, ReexportKeepsTheModeAndTheLinks) {
    ScratchDir dir;
    const std::string input = occ_data("step/screw.step");
    // Mode 0600 stays 0600.
    const std::string secret = dir.file("secret.rdscene");
    write_text(secret, "old scene\n");
    // Set after the old scene is written, since a newly made file gets its mode from the umask.
    // The export then has to carry 0600 over to the new content.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(cad_export({input, "-o", secret}), 0);
    EXPECT_TRUE(is_scene(secret));
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    if (geteuid() == 0) {  // root re-exporting another's scene leaves it theirs
        ASSERT_EQ(chown(secret.c_str(), 65534, 65534), 0);
        ASSERT_EQ(cad_export({input, "-o", secret}), 0);
        // The word struct is needed here: stat is also the name of the function called below,
        // which hides the type.
        struct stat owner {};
        ASSERT_EQ(stat(secret.c_str(), &owner), 0);
        EXPECT_EQ(owner.st_uid, 65534u);
        EXPECT_EQ(owner.st_gid, 65534u);
    }
    // A symbolic link is written through: the link stays, its target gets the scene.
    write_text(dir.file("target.rdscene"), "old scene\n");
    fs::create_symlink("target.rdscene", dir.file("link.rdscene"));
    // The link's target exists and is relative, so the program must resolve it from the link's
    // folder to reach target.rdscene.
    ASSERT_EQ(cad_export({input, "-o", dir.file("link.rdscene")}), 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.rdscene")));
    EXPECT_TRUE(is_scene(dir.file("target.rdscene")));
    // A hard-linked file is written in place: every name sees the new scene.
    write_text(dir.file("a.rdscene"), "old scene\n");
    fs::create_hard_link(dir.file("a.rdscene"), dir.file("b.rdscene"));
    ASSERT_EQ(cad_export({input, "-o", dir.file("a.rdscene")}), 0);
    EXPECT_TRUE(is_scene(dir.file("b.rdscene")));
    // A new file renamed over a.rdscene would take that name away from the shared inode: b.rdscene
    // would keep the old scene and the count would drop to 1.
    EXPECT_EQ(fs::hard_link_count(dir.file("a.rdscene")), 2u);
    // The longest name the file system takes but one (the temporary name must fit too).
    const std::string longest = dir.file(std::string(245, 'n') + ".rdscene");
    // 245 letters and the 8 characters of ".rdscene" make 253 bytes, and common Linux file systems
    // allow 255. A temporary name that adds more than two characters to the full name could not be
    // created.
    ASSERT_EQ(cad_export({input, "-o", longest}), 0);
    EXPECT_TRUE(is_scene(longest));
    EXPECT_EQ(dir.entries().size(), 6u);  // nothing left beside them
}

// Renaming a finished file over a pipe or a device (as root: over /dev/null) would replace it.
TEST(CadOutputFile, APipeIsWrittenInPlace) {
    ScratchDir dir;
    const std::string pipe = dir.file("scene.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reading end must be open before the program runs: opening a pipe for writing blocks
    // until there is a reader. O_NONBLOCK lets this open return at once although no writer exists
    // yet.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Nothing is read until the program has ended, so the pipe itself must hold the scene. With
    // the usual 64 KiB, a larger scene would block the program in its write and the test would
    // hang.
    fcntl(reader, F_SETPIPE_SZ, 1 << 20);  // room for the whole scene
    const ProgramRun run = run_program({occ_data("step/screw.step"), "-o", pipe, "-q"});
    std::string scene;
    char block[1 << 16];
    // What was written stays in the pipe after the program ends, because this end is still open.
    // Once it is drained and no writer is left, read gives 0 and the loop stops.
    for (ssize_t got; (got = read(reader, block, sizeof block)) > 0;)
        scene.append(block, static_cast<std::size_t>(got));
    close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scene.rfind(kSceneStart, 0), 0u);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(dir.entries().size(), 1u);
}

TEST(CadOutputFile, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    // Root writes into read-only folders: it runs the program as nobody.
    const bool root = geteuid() == 0;
    const std::vector<std::string> wrapper =
        root ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"}
             : std::vector<std::string>{};
    // Tries the wrapper with a harmless --version first, so that a machine where the user cannot
    // be changed, or where that user cannot start the program, skips the test instead of failing
    // it.
    if (root &&
        (!fs::exists(wrapper[0]) || run_program({"--version"}, "/dev/null", wrapper).status))
        GTEST_SKIP() << "the program cannot be run as nobody here";
    ScratchDir dir;
    const std::string folder = dir.file("locked");
    fs::create_directory(folder);
    const std::string output = folder + "/model.rdscene";
    // The file has to be made before its folder is locked: without root's rights, nothing can be
    // created in a folder that lacks write permission.
    write_text(output, "old scene\n");
    const auto all_read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto all_enter = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Mode 0646: the file belongs to whoever runs the test, so under root the program, running as
    // another user, needs the write permission for others.
    fs::permissions(output, all_read | fs::perms::owner_write | fs::perms::others_write);
    fs::permissions(folder, all_read | all_enter);
    // The program's user must also be able to pass through the scratch folder to reach the locked
    // one inside it.
    fs::permissions(dir.path(), all_read | all_enter | fs::perms::owner_write);
    const ProgramRun run =
        run_program({occ_data("step/screw.step"), "-o", output, "-q"}, "/dev/null", wrapper);
    // Write permission comes back before the checks, because the file in the folder cannot be
    // deleted without it when the scratch folder is cleared away.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("writing it in place"), std::string::npos) << run.err;
    EXPECT_TRUE(is_scene(output));
    EXPECT_EQ(dir.entries().size(), 1u);
}

struct MessageCase {
    const char* what;
    std::vector<std::string> args;  // "DIR" stands for the scratch folder
    const char* expected;
    friend void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.what; }
};

class CadMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(CadMessages, StartWithTheProgramsNameAndSayWhy) {
    ScratchDir dir;
    // A folder with a model's extension, used both as an input and as an output, so that the
    // refusal must come from what it is and not from its name.
    fs::create_directory(dir.file("folder.step"));
    // Keeps the first 60000 bytes, so the file begins as a proper BREP file and the reader fails
    // partway through.
    write_text(dir.file("cut.brep"), read_text(occ_data("occ/bottle.brep")).substr(0, 60000));
    std::vector<std::string> args;
    for (std::string arg : GetParam().args) {
        if (arg.rfind("DIR/", 0) == 0) arg = dir.file(arg.substr(4));
        args.push_back(arg);
    }
    const ProgramRun run = run_program(args);
    // The cases fail for different reasons, some at the input and some at the output, so only
    // success is ruled out here and the message tells them apart.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".rdscene-"), std::string::npos) << run.err;  // no temporary name
    EXPECT_EQ(run.err.find(".part-"), std::string::npos) << run.err;
    expect_own_lines(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CadMessages,
    testing::Values(
        MessageCase{"missing",
                    {"DIR/absent.step"},
                    "absent.step: cannot be opened: No such file or directory"},
        MessageCase{"folder", {"DIR/folder.step"}, "folder.step: is a directory"},
        // The reader's own complaints ("Not a TShape table") come after the program's name too.
        MessageCase{"readercomplaints", {"DIR/cut.brep"}, "cut.brep: could not be read as BREP"},
        MessageCase{"nowhere",
                    {CAD_TEST_OCC_DATA "/step/screw.step", "-o", "/nonexistent/dir/x.rdscene"},
                    "cannot write /nonexistent/dir/x.rdscene: No such file or directory"},
        MessageCase{"outputfolder",
                    {CAD_TEST_OCC_DATA "/step/screw.step", "-o", "DIR/folder.step"},
                    "folder.step: is a directory"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.what; });

TEST(CadCommandLine, RefusesNumbersThatAreNotPlainFiniteDecimalsInRange) {
    // Swallows the messages of the refused values below. The capture ends before the accepted ones
    // run, so an unexpected error there still shows in the test's output.
    testing::internal::CaptureStderr();
    // Several of these would get past a plain strtod: it takes "inf", "nan" and "0x10", skips the
    // space in " 1" and stops before the "mm" of "2mm". "1e999" overflows a double and "1e-400"
    // underflows to zero, while "1e10" is a proper number that only the range refuses.
    for (const char* text :
         {"inf", "-inf", "nan", "0x10", "1e999", "1e-400", "-1", "0", "", "2mm", " 1", "1e10"})
        EXPECT_EQ(cad_export({"--linear-deflection", text, "a.step"}), cad::kExitUsage)
            << "'" << text << "'";
    EXPECT_EQ(cad_export({"--relative-deflection", "2", "a.step"}), cad::kExitUsage);
    EXPECT_EQ(cad_export({"--angular-deflection", "7", "a.step"}), cad::kExitUsage);
    testing::internal::GetCapturedStderr();
    // The other side of the rule: a leading plus sign and an exponent in either case are plain
    // decimals, so "+2.5E0" is accepted as 2.5.
    for (const char* text : {"0.05", "5", "1e-2", "+2.5E0"})
        EXPECT_EQ(cad_export({occ_data("step/screw.step"), "-o", "/dev/null", "--linear-deflection",
                              text}),
                  0)
            << text;
}

TEST(CadCommandLine, RefusesConflictingOptions) {
    const std::vector<std::vector<std::string>> conflicts = {
        {"--linear-deflection", "0.1", "--relative-deflection", "0.01", "a.step"},
        {"--linear-deflection", "0.1", "--linear-deflection", "0.2", "a.step"},
        {"-o", "a.rdscene", "--output", "b.rdscene", "a.step"},
    };
    // The message must name the option that came second: --relative-deflection in the first case,
    // the repeated --linear-deflection in the next, and --output in the last, where the same
    // option is given in its short and its long form.
    for (const auto& args : conflicts) {
        const ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, cad::kExitUsage) << run.err;
        EXPECT_NE(run.err.find(args[0] == "-o" ? "--output" : args[2]), std::string::npos)
            << run.err;
        expect_own_lines(run.err);
    }
}

}  // namespace
}  // namespace cad_test
