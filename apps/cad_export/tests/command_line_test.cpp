// The command line's usual forms: option=value, -- before the inputs, - for a STEP model on the
// standard input, and its refusals of counts out of range, of settings the mesher cannot take and
// of options that exclude each other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "cad_files.h"
#include "cli.h"
#include "cli_options.h"
#include "scene_text.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// Runs the program with its standard input read from the file.
ProgramRun run_with_stdin(const std::string& file, const std::vector<std::string>& args) {
    // With sh -c, the words after the script become $0 and $@, so the program and its arguments
    // pass through without being split again. exec puts the program in the shell's place, so the
    // exit status and any signal are the program's own. The path stands in single quotes and so
    // must not contain one.
    return run_program(args, "/dev/null", {"/bin/sh", "-c", "exec \"$0\" \"$@\" < '" + file + "'"});
}

// All the forms write the same a.rdscene, and each run has to succeed and leave a scene there.
TEST(CadCommandLine, TakesOptionEqualsValueAndInputsAfterDoubleDash) {
    ScratchDir dir;
    const std::string screw = occ_data("step/screw.step");
    const std::vector<std::vector<std::string>> forms = {
        {"--output=" + dir.file("a.rdscene"), "--linear-deflection=0.05", screw},
        {"-q", "-o", dir.file("a.rdscene"), "--", screw},
        {"--surfaces=nurbs", "--no-camera", "--output", dir.file("a.rdscene"), screw},
    };
    for (const auto& args : forms) {
        const ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.err;
        EXPECT_TRUE(is_scene(dir.file("a.rdscene"))) << args[0];
        // Without the removal, a later form that wrote nothing would still pass on this form's
        // scene.
        fs::remove(dir.file("a.rdscene"));
    }
    // After -- a name that looks like an option is an input.
    const ProgramRun run = run_program({"--", "--bogus.step"});
    // The status for a refused input, not the one for wrong usage, shows that the name got past
    // the option parser and was tried as a file.
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_NE(run.err.find("--bogus.step: cannot be opened"), std::string::npos) << run.err;
}

TEST(CadCommandLine, ReadsAStepModelFromTheStandardInput) {
    ScratchDir dir;
    const std::string screw = occ_data("step/screw.step");
    ProgramRun run = run_with_stdin(screw, {"-o", dir.file("in.rdscene"), "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_scene(dir.file("in.rdscene")));
    // A stream has no file name to call the model by, so the scene's group is named stdin.
    EXPECT_NE(read_text(dir.file("in.rdscene")).find("group \"stdin\""), std::string::npos);

    // The same model compressed, and then text that is no STEP model.
    ASSERT_EQ(std::system(("gzip -c '" + screw + "' > '" + dir.file("s.gz") + "'").c_str()), 0);
    // The program is given only "-", with no .gz ending to go by, so the compression has to be
    // recognised from the bytes.
    run = run_with_stdin(dir.file("s.gz"), {"-o", dir.file("gz.rdscene"), "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_scene(dir.file("gz.rdscene")));

    write_text(dir.file("notes.txt"), "not a model\n");
    run = run_with_stdin(dir.file("notes.txt"), {"-o", dir.file("no.rdscene"), "-"});
    EXPECT_EQ(run.status, cad::kExitInputRefused);
    EXPECT_NE(run.err.find("cad_export: the standard input: is not a STEP file"), std::string::npos)
        << run.err;
    // A refused input must not leave an empty or partial scene behind.
    EXPECT_FALSE(fs::exists(dir.file("no.rdscene")));
}

// The test creates none of the inputs it names, so a usage error here also shows that the options
// are judged before the inputs are opened.
TEST(CadCommandLine, RefusesBadCountsAndOptionsThatExcludeEachOther) {
    struct Case {
        // Each case gives the whole argument list and a fragment that the message must contain.
        // The fragment is enough to tell which rule refused the arguments, as the exit status is
        // the same for all of them.
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"-j", "0", "a.step"}, "-j needs a whole number from 1 to 4096, not \"0\""},
        {{"-j", "1.5", "a.step"}, "not \"1.5\""},
        {{"--jobs=99999", "a.step"}, "not \"99999\""},
        {{"-j", "2", "-j", "3", "a.step"}, "--jobs is given twice"},
        {{"--output-dir", "x", "-o", "y.rdscene", "a.step"}, "-o and --output-dir exclude"},
        {{"-r", "-o", "y.rdscene", "folder"}, "-r may find many inputs"},
        {{"-r", "--output-dir", "x"}, "-r walks the folders among the INPUTs, and none is given"},
        {{"--live", "m", "--output-dir", "x", "a.step"}, "--live and --output-dir exclude"},
        {{"--live", "m", "-j", "2", "a.step"}, "not with -j above 1"},
        {{"-o", "y.rdscene", "-", "a.step"}, "-o names one scene"},
        {{"--live", "m", "-", "a.step"}, "the only INPUT"},
        {{"-"}, "- (the standard input) needs -o FILE or --live"},
        {{"--output-dir=", "a.step"}, "--output-dir needs a folder name"},
        {{"--surfaces=triangles", "a.step"}, "--surfaces takes mesh or nurbs"},
        {{"--frobnicate=1", "a.step"}, "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, cad::kExitUsage) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the program's name.
        EXPECT_EQ(run.err.rfind("cad_export: ", 0), 0u) << run.err;
    }
}

// Each refused before any work: a setting the mesher would refuse face by face, and a preview of a
// scene that cannot be read back (a pipe would be written and then waited on for ever).
TEST(CadCommandLine, RefusesWhatTheMesherOrThePreviewCannotTake) {
    ScratchDir dir;
    const std::string screw = occ_data("step/screw.step");
    ASSERT_EQ(mkfifo(dir.file("scene.pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--linear-deflection", "2e9", screw},
         "--linear-deflection needs a plain decimal number of at least 1e-07 and at most "
         "1000000000, not \"2e9\""},
        {{"--linear-deflection", "1e-12", screw}, "at least 1e-07 and at most 1000000000"},
        {{"--linear-deflection", "9.9e-8", screw}, "not \"9.9e-8\""},
        {{"--angular-deflection", "1e-13", screw}, "at least 1e-12 and at most 3.14159"},
        {{"--angular-deflection", "4", screw}, "at most 3.14159, not \"4\""},
        {{"--relative-deflection", "1.5", screw}, "above 0 and at most 1, not \"1.5\""},
        {{"-o", dir.file("scene.pipe"), "--preview", dir.file("p.png"), screw},
         "is not a regular file"},
        {{"-o", "/dev/null", "--preview", dir.file("p.png"), screw}, "is not a regular file"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_program(c.args, "/dev/null", {"/usr/bin/timeout", "30"});
        EXPECT_EQ(run.status, cad::kExitUsage) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("cad_export: ", 0), 0u) << run.err;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"scene.pipe"});
}

// The help lists every name the parser takes at the start of an option's line.
TEST(CadCommandLine, TheHelpNamesEveryOptionTheParserTakes) {
    ScratchDir dir;
    ASSERT_EQ(run_program({"--help"}, dir.file("help.txt")).status, cad::kExitComplete);
    std::istringstream help(read_text(dir.file("help.txt")));
    std::set<std::string> listed;
    for (std::string line; std::getline(help, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream words(line.substr(0, line.find("  ", 2)));
        for (std::string word; words >> word;)
            if (word[0] == '-') listed.insert(word.substr(0, word.find(',')));
    }
    const std::vector<std::string> names = cad::option_names();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) EXPECT_EQ(listed.count(name), 1u) << name;
}

}  // namespace
}  // namespace cad_test
