// sceneapi_replay's command line: every option of its table is in --help and is taken, and each
// mistake is a usage error (exit status 2) that says what is wrong.
#include <gtest/gtest.h>

#include <sstream>

#include "replay_options.h"

namespace {

using sceneapi::replay::Request;

struct Outcome {
    // -1 when the arguments were taken and the replay can go on, 0 when --help or --version was
    // answered, 2 for a usage error.
    int status;
    std::string out, err;
    Request request;
};

// Parses only: the streams are captured as strings and no trace or library is opened here.
Outcome replay(const std::vector<std::string>& args) {
    Outcome o;
    std::ostringstream out, err;
    o.status = sceneapi::replay::read_command_line(args, o.request, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

TEST(ReplayCommandLine, EveryOptionIsInTheHelpAndTaken) {
    const Outcome help = replay({"--help"});
    EXPECT_EQ(help.status, 0);
    // Checked apart from the table, since these end with status 0 where the loop below expects -1.
    for (const char* name : {"--help", "--version"})
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
    for (std::size_t i = 0; i < sceneapi::replay::kOptionCount; ++i) {
        const auto& option = sceneapi::replay::kOptions[i];
        const std::string names =
            std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // The spaces around the names tie the match to the option's own entry, so a longer option
        // starting with the same letters does not satisfy it; the brackets below match the usage
        // line.
        EXPECT_NE(help.out.find("  " + names + " "), std::string::npos) << names;
        EXPECT_NE(help.out.find("[" + names + "]"), std::string::npos) << names;
        // The trace is there so that a missing one cannot cause the error; each option is then
        // tried alone.
        std::vector<std::string> args{"t.jsonl", option.name};
        if (option.value) args.push_back("v");
        EXPECT_EQ(replay(args).status, -1) << names;
    }
    // Options stand on both sides of the trace, which shows that their order does not matter.
    const Outcome run =
        replay({"--out", "s.rdscene", "t.jsonl", "--library", "l.so", "--overwrite"});
    EXPECT_EQ(run.status, -1) << run.err;
    EXPECT_EQ(run.request.trace, "t.jsonl");
    EXPECT_EQ(run.request.out, "s.rdscene");
    EXPECT_EQ(run.request.library, "l.so");
    EXPECT_TRUE(run.request.overwrite);
    const Outcome version = replay({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("sceneapi_replay ") + SCENEAPI_REPLAY_VERSION + "\n");
}

TEST(ReplayCommandLine, MistakesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no trace given"},
        {{"--bogus", "t.jsonl"}, "unexpected argument --bogus"},
        {{"t.jsonl", "--out"}, "--out needs FILE"},
        {{"a.jsonl", "b.jsonl"}, "unexpected argument b.jsonl"},
    };
    // Each message must name the argument at fault, and the usage line must follow on the error
    // stream as well.
    for (const Case& c : cases) {
        const Outcome r = replay(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: sceneapi_replay TRACE"), std::string::npos) << r.err;
    }
}

}  // namespace
