// The plug-in going away under an open scene, seen from a host that loads it at run time
// (tests/host/programs/unload_host.cpp): the scene file is complete, as if the host had ended its
// groups and called closeFile, without the mesh it never ended; calls that come after the
// plug-in's destructors do nothing.
#if defined(_WIN32)
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

// Runs the host in that mode on the scene; its exit code, or -1 when it did not exit normally.
int run_host(const std::string& mode, const fs::path& scene) {
    // Under Wine the build's Unix path becomes a drive path.
    std::string program = fs::absolute(fs::path(UNLOAD_HOST)).make_preferred().string();
    std::string scene_text = scene.string();
    char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), scene_text.data(), nullptr};
#if defined(_WIN32)
    // The C runtime joins the arguments into one command line: each is quoted.
    std::string quoted[3];
    const char* args[4] = {};
    for (int i = 0; i < 3; ++i) args[i] = (quoted[i] = "\"" + std::string(argv[i]) + "\"").c_str();
    const intptr_t code = _spawnv(_P_WAIT, program.c_str(), args);
    return code < 0 ? -1 : static_cast<int>(code);
#else
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
#endif
}

// The scene that a host that ends its groups and closes the file writes.
std::string closed_scene(const testing_support::ScratchDir& dir) {
    const fs::path scene = dir / "closed.rdscene";
    EXPECT_EQ(run_host("closed", scene), 0);
    return read_file(scene);
}

}  // namespace

TEST(Unload, ASceneLeftOpenAtExitIsCompleteWithoutTheMeshNeverEnded) {
    testing_support::ScratchDir dir;
    const std::string expected = closed_scene(dir);
    ASSERT_NE(expected.find("\"Plate\""), std::string::npos) << expected;
    const fs::path scene = dir / "exit.rdscene";
    EXPECT_EQ(run_host("exit", scene), 0);
    EXPECT_EQ(read_file(scene), expected);
}

TEST(Unload, UnloadingTheLibraryFinishesTheSceneAtOnce) {
    testing_support::ScratchDir dir;
    const std::string expected = closed_scene(dir);
    const fs::path scene = dir / "unload.rdscene";
    ASSERT_EQ(run_host("unload", scene), 0);
    EXPECT_EQ(read_file(scene.string() + ".at-unload"), expected);
    EXPECT_EQ(read_file(scene), expected);
}

#if !defined(_WIN32)
// On Windows a program's own static destructors run before its DLLs are unloaded.
TEST(Unload, CallsAfterThePluginsDestructorsDoNothing) {
    testing_support::ScratchDir dir;
    const std::string expected = closed_scene(dir);
    const fs::path scene = dir / "late.rdscene";
    ASSERT_EQ(run_host("late", scene), 0);
    EXPECT_EQ(read_file(scene), expected);
    EXPECT_EQ(read_file(scene.string() + ".late-result"), "late openFile: -1\n");
    EXPECT_FALSE(fs::exists(scene.string() + ".late")) << "a scene opened after the unload";
}
#endif
