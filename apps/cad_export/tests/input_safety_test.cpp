// Hostile and damaged inputs: judged from their first bytes, inflated within a limit, assemblies
// that contain themselves or nest too deep refused before the reader recurses, lists and counts
// beyond what the readers take in reasonable time refused before reading, faces the file
// declares but the reader lost reported, and interrupts that end the run cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cad_files.h"
#include "cli.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, and a read error ends the loop with what was
// inflated so far. Callers see either only through the text.
std::string inflated(const std::string& gz_path) {
    std::string text;
    gzFile in = gzopen(gz_path.c_str(), "rb");
    char block[1 << 16];
    for (int got; in && (got = gzread(in, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    if (in) gzclose(in);
    return text;
}

// The ASSERT macros need a function that returns void. When one fails it leaves only this
// function, and the calling test goes on.
void write_gzip(const std::string& path, const std::string& text) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    gzclose(out);
}

// The STEP text with entities added at the end of its data section.
std::string with_entities(const std::string& step, const std::string& entities) {
    // The header section has an ENDSEC of its own, so the search runs from the end of the text to
    // find the one that closes the data.
    const std::size_t end = step.rfind("ENDSEC;");
    return step.substr(0, end) + entities + step.substr(end);
}

TEST(CadInputSafety, AnEndlessInputIsJudgedByItsFirstBytes) {
    ScratchDir dir;
    for (const char* name : {"zeros.step", "zeros.stp.gz", "zeros.iges", "zeros.brep"}) {
        // The link gives each reader an input with its own file ending that never ends, so a
        // program that read the whole file before judging it would not return.
        fs::create_symlink("/dev/zero", dir.file(name));
        testing::internal::CaptureStderr();
        EXPECT_EQ(cad_export({dir.file(name)}), cad::kExitInputRefused) << name;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("is not a"), std::string::npos) << message;
    }
}

TEST(CadInputSafety, AGzipFileIsInflatedUpToTheLimitOnly) {
    ScratchDir dir;
    const std::string bomb = dir.file("bomb.stp.gz");
    // The spaces are 3 MiB, above the limit of 2, but compress to very little. They sit inside a
    // STEP comment, so the text is refused for its size and not for a syntax error.
    write_gzip(bomb, "ISO-10303-21;\nHEADER;\n/*" + std::string(3 << 20, ' ') + "*/\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cad_export({bomb, "--gzip-limit", "2"}), cad::kExitInputRefused);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("more than 2 MiB"), std::string::npos) << message;
    // A real compressed model passes under the same limit, so it is the inflated size that counts
    // and not the compression.
    EXPECT_EQ(cad_export({gmsh_demo("as1-tu-203.stp.gz"), "-o", dir.file("as1.rdscene"),
                          "--gzip-limit", "2"}),
              0);
}

// entities is added to the demo model's data section, and expected is a fragment of the refusal.
// PrintTo has gtest show the name alone in place of the object's raw bytes.
struct AssemblyCase {
    const char* name;
    std::string entities;
    const char* expected;
    friend void PrintTo(const AssemblyCase& c, std::ostream* out) { *out << c.name; }
};

// Assemblies nested depth deep around the rod assembly (product definition #33, shape #496 with
// its placement #495 in context #491), each placing the one before.
std::string nested_assemblies(int depth) {
    std::string levels;
    // part and part_shape name what the next level will hold, at first the rod assembly. The new
    // numbers start at a million to stay clear of the model's own.
    long id = 1000000, part = 33, part_shape = 496;
    // A level uses the offsets 0 to 10, hence the step of 11: level 0 takes #1000000 to #1000010
    // and level 1 starts at #1000011.
    for (int level = 0; level < depth; ++level, id += 11) {
        auto ref = [&](int offset) { return "#" + std::to_string(id + offset); };
        const std::string name = "'level" + std::to_string(level) + "'";
        // Offsets 0 to 5 make a product with its own shape, 6 and 7 record that it uses the part
        // before, and 8 to 10 place that part's shape in the new one. The transformation goes from
        // #495 to #495, so nothing moves.
        levels += ref(0) + "=PRODUCT(" + name + "," + name + ",$,(#8));\n" + ref(1) +
                  "=PRODUCT_DEFINITION_FORMATION('',''," + ref(0) + ");\n" + ref(2) +
                  "=PRODUCT_DEFINITION('design',$," + ref(1) + ",#9);\n" + ref(3) +
                  "=PRODUCT_DEFINITION_SHAPE('',''," + ref(2) + ");\n" + ref(4) +
                  "=SHAPE_REPRESENTATION('',(#495),#491);\n" + ref(5) +
                  "=SHAPE_DEFINITION_REPRESENTATION(" + ref(3) + "," + ref(4) + ");\n" + ref(6) +
                  "=NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + name + ",''," + name + "," + ref(2) + ",#" +
                  std::to_string(part) + ",$);\n" + ref(7) + "=PRODUCT_DEFINITION_SHAPE('',''," +
                  ref(6) + ");\n" + ref(8) + "=ITEM_DEFINED_TRANSFORMATION('','',#495,#495);\n" +
                  ref(9) + "=(REPRESENTATION_RELATIONSHIP('','',#" + std::to_string(part_shape) +
                  "," + ref(4) + ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + ref(8) +
                  ")SHAPE_REPRESENTATION_RELATIONSHIP());\n" + ref(10) +
                  "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + ref(9) + "," + ref(7) + ");\n";
        // The product definition at offset 2 and the shape at offset 4 become the next level's
        // child: after level 0 these are #1000002 and #1000004.
        part = id + 2;
        part_shape = id + 4;
    }
    return levels;
}

class CadHostileAssemblies : public testing::TestWithParam<AssemblyCase> {};

TEST_P(CadHostileAssemblies, AreRefusedBeforeTheReaderRecurses) {
    ScratchDir dir;
    const std::string input = dir.file(std::string(GetParam().name) + ".step");
    // The added entities refer to numbers of this one model, such as #33 and #496, so they cannot
    // be used with another file.
    write_text(input, with_entities(inflated(gmsh_demo("as1-tu-203.stp.gz")), GetParam().entities));
    // The program runs in a process of its own, so a stack overflow would show as signalled and
    // not take the test program down with it.
    const ProgramRun run = run_program({input, "-q"});
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_FALSE(run.signalled);
    EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
    // Only the input is left in the folder, so the refusal wrote no scene and no temporary file
    // there.
    EXPECT_EQ(dir.entries().size(), 1u);
}

// The first case closes a loop through a single added use. The second is no loop at all, but its
// 10000 levels are ten times the limit in the message.
INSTANTIATE_TEST_SUITE_P(
    Files, CadHostileAssemblies,
    testing::Values(
        // The nut (#21) made to hold the rod assembly (#33, shape #496) that holds it.
        AssemblyCase{"selfcontained",
                     "#990001=NEXT_ASSEMBLY_USAGE_OCCURRENCE('back','','back',#21,#33,$);\n"
                     "#990002=PRODUCT_DEFINITION_SHAPE('back',$,#990001);\n"
                     "#990003=(REPRESENTATION_RELATIONSHIP('#990003','nut : rod-assembly',#496,"
                     "#302)\nREPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#342)\n"
                     "SHAPE_REPRESENTATION_RELATIONSHIP());\n"
                     "#990004=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#990003,#990002);\n",
                     "contains itself"},
        // Deep enough to exhaust the reader's stack.
        AssemblyCase{"deep", nested_assemblies(10000), "nested more than 1000 deep"}),
    [](const testing::TestParamInfo<AssemblyCase>& info) { return info.param.name; });

// The text with the count of the first line that begins with `section` set to `count`.
std::string with_count(const std::string& text, const std::string& section, const char* count) {
    const std::size_t at = text.find("\n" + section + " ") + 1;
    const std::size_t end = text.find('\n', at);
    return text.substr(0, at) + section + " " + count + text.substr(end);
}

std::string long_list(long items) {
    std::string list = "#990001=GEOMETRIC_SET('many',(#496";
    for (long i = 1; i < items; ++i) list += ",#496";
    return list + "));\n";
}

struct CountCase {
    const char* name;  // of the file written
    std::string text;
    const char* expected;
    friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
};

// Counts that the readers loop over, or lists they take in quadratic time, far beyond any real
// model's: refused by the scan before the reader starts.
class CadHostileCounts : public testing::TestWithParam<CountCase> {};

TEST_P(CadHostileCounts, AreRefusedBeforeReading) {
    ScratchDir dir;
    const std::string input = dir.file(GetParam().name);
    write_text(input, GetParam().text);
    const ProgramRun run = run_program({input, "-q"});
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
    EXPECT_EQ(dir.entries().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CadHostileCounts,
    testing::Values(
        CountCase{"longlist.step",
                  with_entities(inflated(gmsh_demo("as1-tu-203.stp.gz")), long_list(100001)),
                  "has a list of more than 100000 items (in entity #990001)"},
        CountCase{"curves.brep",
                  with_count(read_text(occ_data("occ/Ball.brep")), "Curve2ds", "2000000000"),
                  "claims 2000000000 2D curves, more than its"},
        CountCase{"locations.brep",
                  with_count(read_text(occ_data("occ/Ball.brep")), "Locations", "2000000000"),
                  "claims 2000000000 locations, more than its"}),
    [](const testing::TestParamInfo<CountCase>& info) { return test_name(info.param.name); });

TEST(CadInputSafety, FacesTheFileDeclaresButTheReaderLostAreReportedAsLeftOut) {
    ScratchDir dir;
    const std::string whole = read_text(occ_data("step/linkrods.step"));
    // The search goes back from the middle to the end of an entity, and the 2 keeps its semicolon
    // and line break. The text thus stays well formed once the closing lines are added, and what
    // goes missing is entities that the kept ones refer to.
    const std::size_t cut = whole.rfind(";\n", whole.size() / 2) + 2;
    const std::string input = dir.file("half.step");
    write_text(input, whole.substr(0, cut) + "ENDSEC;\nEND-ISO-10303-21;\n");
    const ProgramRun run = run_program({input, "-q"});
    EXPECT_EQ(run.status, cad::kExitFacesLeftOut) << run.err;
    EXPECT_NE(run.err.find("faces left out"), std::string::npos) << run.err;
}

// The parameter is the number of the signal to send.
class CadInterrupts : public testing::TestWithParam<int> {};

// The program waits on a pipe for the rest of its input when the signal comes.
TEST_P(CadInterrupts, EndTheRunAndRemoveTheTemporaryFile) {
    ScratchDir dir;
    const std::string input = dir.file("slow.step");
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const StartedProgram program = start_program({input, "-o", dir.file("slow.rdscene")});
    const int pipe = open(input.c_str(), O_WRONLY);  // waits for the program to open it
    ASSERT_GE(pipe, 0);
    // These are the opening lines of a real STEP file, so the program has no reason to refuse the
    // input and goes on waiting for the rest.
    const std::string head = "ISO-10303-21;\nHEADER;\n";
    ASSERT_EQ(write(pipe, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // The pause gives the program time to take in these lines and block on the pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(program.pid, GetParam());
    // A program that ignored the signal ends when its input does.
    for (int waited = 0; waited < 100; ++waited) {
        // WNOWAIT leaves the ended process to be collected by finish_program, which still needs
        // its status. With WNOHANG the call also returns 0 while the program runs, so si_pid, zero
        // beforehand, tells the two apart. The loop gives up after 100 waits of 50 ms, about 5
        // seconds.
        siginfo_t ended{};
        if (waitid(P_PID, program.pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == program.pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The pipe has to be closed before finish_program, which would otherwise wait forever for a
    // program still reading from it.
    close(pipe);
    const ProgramRun run = finish_program(program);
    // The sum is the same whether the program exits with that status or dies by the signal:
    // SIGINT, number 2, gives 130 either way.
    EXPECT_EQ(run.status, 128 + GetParam()) << run.err;
    const bool aborted = GetParam() == SIGABRT;  // ends by the signal, after the cleaning up
    EXPECT_EQ(run.signalled, aborted);
    if (!aborted) {
        EXPECT_NE(run.err.find("cad_export: interrupted"), std::string::npos) << run.err;
    }
    // The pipe itself is all that remains, with neither a scene nor a temporary file beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"slow.step"});
}

INSTANTIATE_TEST_SUITE_P(Signals, CadInterrupts,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT),
                         [](const testing::TestParamInfo<int>& info) {
                             // The name comes without its prefix, so SIGINT gives a test ending in
                             // INT.
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace cad_test
