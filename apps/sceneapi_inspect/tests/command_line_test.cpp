// The command line's help against what the parser takes: each option of the table is in --help
// and in the help of each command that takes it, and taken by those commands alone.
#include <gtest/gtest.h>

#include <sstream>

#include "command_table.h"
#include "commands.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs the tool in-process. The input stream is empty, so a command given "-" here finds no bytes
// to read.
Outcome inspect(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int status = inspect::run_inspect(args, in, out, err);
    return {status, out.str(), err.str()};
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(InspectCommandLine, VersionAndEachCommandsHelp) {
    const Outcome version = inspect({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("sceneapi_inspect ") + SCENEAPI_TOOL_VERSION + "\n");
    // These names are written out by hand, so a new command is covered here only once it is added;
    // the table test below picks it up by itself.
    for (const char* command : {"check", "stats", "gltf", "preview"}) {
        const Outcome help = inspect({command, "--help"});
        EXPECT_EQ(help.status, 0) << command << ": " << help.err;
        EXPECT_TRUE(holds(help.out, std::string("usage: sceneapi_inspect ") + command + " SCENE"))
            << help.out;
    }
    const Outcome all = inspect({"--help"});
    EXPECT_EQ(all.status, 0);
    for (const char* part : {"--help", "--version", "TOLERANCE"})
        EXPECT_TRUE(holds(all.out, part)) << part;
}

TEST(InspectCommandLine, EveryOptionOfTheTableIsInTheHelpOfTheCommandsThatTakeIt) {
    const std::string all = inspect({"--help"}).out;
    for (std::size_t i = 0; i < inspect::kOptionCount; ++i) {
        const inspect::OptionRow& option = inspect::kOptions[i];
        // The option as help prints it: the name alone for a flag, or the name, a space and the
        // value's placeholder when it takes one.
        const std::string names =
            std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // The two spaces before and the one after are part of the match, so an option whose name
        // merely begins with this one, or a mention within a sentence after a single space, does
        // not count.
        EXPECT_TRUE(holds(all, "  " + names + " ")) << names << " is not in --help";
        for (std::size_t c = 0; c < inspect::kCommandCount; ++c) {
            const inspect::CommandRow& command = inspect::kCommands[c];
            // commands is a bit mask with one bit for each command that takes the option; any
            // nonzero result becomes true.
            const bool takes = option.commands & command.bit;
            // Comparing for equality checks both directions: a missing option fails, and so does
            // one listed under a command that does not take it.
            EXPECT_EQ(holds(inspect({command.name, "--help"}).out, "  " + names + " "), takes)
                << command.name << " --help and " << option.name;
            // A command that does not take an option refuses it as a usage error.
            std::vector<std::string> args{command.name, "-", option.name};
            // With a value supplied, a status of 2 cannot come from the value being absent.
            if (option.value) args.push_back("1");
            // Only refusals are run, since a command that takes the option may still fail for
            // other reasons, such as gltf without -o.
            if (!takes) {
                EXPECT_EQ(inspect(args).status, 2) << command.name << ' ' << option.name;
            }
        }
    }
}

TEST(InspectCommandLine, UsageErrorsExitTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "usage: sceneapi_inspect check SCENE"},
        {{"frobnicate", "x"}, "unknown command frobnicate"},
        {{"check"}, "no scene file given"},
        {{"gltf", "x"}, "gltf needs -o FILE"},
        {{"preview", "x", "-o"}, "-o needs FILE"},
        {{"preview", "x", "-o", "y.png", "--size", "10x"}, "--size takes WxH"},
        {{"gltf", "x", "-o", "y.glb", "--relative-deflection", "2"}, "at most 1"},
        {{"stats", "x", "y"}, "unexpected argument y"},
    };
    // The message is sought as a part of the error stream, so the text around it may change. For
    // example, "10x" has no height, and 2 is above the limit of 1.
    for (const Case& c : cases) {
        const Outcome r = inspect(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(holds(r.err, c.message)) << r.err;
    }
}

}  // namespace
