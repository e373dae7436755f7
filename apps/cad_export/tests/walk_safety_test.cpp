// Trees walked with -r hold names their owner chose, not the user: a link planted at a scene's
// name is never written through, a scene never goes over an input the walk found, and the batch
// goes on with the other files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "cad_files.h"
#include "cli.h"
#include "scene_text.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrecious = "precious\n";

struct TreeCase {
    const char* what;
    // Plants the hostile names in the scratch folder, which holds in/a.step, in/b.step,
    // outside.txt and an empty elsewhere/.
    std::function<void(const ScratchDir&)> plant;
    std::vector<std::string> extra_args;  // "DIR/" stands for the scratch folder
    int status;
    const char* says;                 // in the messages; empty for none
    std::vector<std::string> scenes;  // written as scenes
    std::vector<std::string> absent;  // never made
    friend void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.what; }
};

class CadHostileTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(CadHostileTrees, AreNeverWrittenThrough) {
    const TreeCase& c = GetParam();
    ScratchDir dir;
    const std::string screw = read_text(occ_data("step/screw.step"));
    fs::create_directories(dir.file("in"));
    fs::create_directories(dir.file("elsewhere"));
    write_text(dir.file("in/a.step"), screw);
    write_text(dir.file("in/b.step"), screw);
    write_text(dir.file("outside.txt"), kPrecious);
    c.plant(dir);
    std::vector<std::string> args = {"-q", "-j", "1", "-r", dir.file("in")};
    for (const std::string& arg : c.extra_args)
        args.push_back(arg.rfind("DIR/", 0) == 0 ? dir.file(arg.substr(4)) : arg);
    // A pipe at a scene's name would be waited on for ever.
    const ProgramRun run = run_program(args, "/dev/null", {"/usr/bin/timeout", "60"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.says) {
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
    }
    EXPECT_TRUE(read_text(dir.file("outside.txt")) == kPrecious) << "outside.txt was changed";
    for (const char* input : {"in/a.step", "in/b.step"})
        EXPECT_TRUE(read_text(dir.file(input)) == screw) << input << " was changed";
    for (const std::string& scene : c.scenes) EXPECT_TRUE(is_scene(dir.file(scene))) << scene;
    for (const std::string& name : c.absent)
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".rdscene-", 0), std::string::npos)
            << entry.path();
}

void symlink(const ScratchDir& dir, const char* target, const char* name) {
    fs::create_symlink(target, dir.file(name));
}
void hard_link(const ScratchDir& dir, const char* target, const char* name) {
    fs::create_hard_link(dir.file(target), dir.file(name));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CadHostileTrees,
    testing::Values(
        TreeCase{"symlinktooutside",
                 [](const ScratchDir& d) { symlink(d, "../outside.txt", "in/a.rdscene"); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene is a symbolic link",
                 {"in/b.rdscene"},
                 {}},
        TreeCase{"danglingsymlink",
                 [](const ScratchDir& d) { symlink(d, "../elsewhere/new.txt", "in/a.rdscene"); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene is a symbolic link",
                 {"in/b.rdscene"},
                 {"elsewhere/new.txt"}},
        TreeCase{"symlinktoinput",
                 [](const ScratchDir& d) { symlink(d, "b.step", "in/a.rdscene"); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene is the input ",
                 {"in/b.rdscene"},
                 {}},
        TreeCase{"hardlinktoinput",
                 [](const ScratchDir& d) { hard_link(d, "in/b.step", "in/a.rdscene"); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene is the input ",
                 {"in/b.rdscene"},
                 {}},
        TreeCase{"hardlinktooutside",
                 [](const ScratchDir& d) { hard_link(d, "outside.txt", "in/a.rdscene"); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene has other names (hard links)",
                 {"in/b.rdscene"},
                 {}},
        TreeCase{"pipe",
                 [](const ScratchDir& d) { mkfifo(d.file("in/a.rdscene").c_str(), 0600); },
                 {},
                 cad::kExitNotWritten,
                 "in/a.rdscene is not a regular file",
                 {"in/b.rdscene"},
                 {}},
        // The walk does not enter a linked folder: its models are not the tree's.
        TreeCase{"symlinkedfolder",
                 [](const ScratchDir& d) {
                     write_text(d.file("elsewhere/c.step"), read_text(d.file("in/a.step")));
                     symlink(d, "../elsewhere", "in/sub");
                 },
                 {},
                 cad::kExitComplete,
                 "",
                 {"in/a.rdscene", "in/b.rdscene"},
                 {"elsewhere/c.rdscene"}},
        // Under --output-dir the scenes keep the walked names, links planted there included.
        TreeCase{"outputdirsymlinktoinput",
                 [](const ScratchDir& d) {
                     fs::create_directory(d.file("out"));
                     symlink(d, "../in/b.step", "out/a.rdscene");
                 },
                 {"--output-dir", "DIR/out"},
                 cad::kExitNotWritten,
                 "out/a.rdscene is the input ",
                 {"out/b.rdscene"},
                 {}},
        TreeCase{"outputdirsymlinkedfolder",
                 [](const ScratchDir& d) {
                     fs::create_directories(d.file("in/sub"));
                     write_text(d.file("in/sub/c.step"), read_text(d.file("in/a.step")));
                     fs::create_directory(d.file("out"));
                     symlink(d, "../elsewhere", "out/sub");
                 },
                 {"--output-dir", "DIR/out/"},
                 cad::kExitNotWritten,
                 "out/sub is a symbolic link",
                 {"out/a.rdscene", "out/b.rdscene"},
                 {"elsewhere/c.rdscene"}}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.what; });

}  // namespace
}  // namespace cad_test
