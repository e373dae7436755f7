// The plug-in going away under an open scene, seen from a host that loads it with dlopen
// (tests/host/programs/unload_host.cpp): the scene file is complete, as if the host had ended its
// groups and called closeFile, without the mesh it never ended; calls that come after the
// plug-in's destructors do nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

struct HostRun {
    int status = -1;
    std::string output;
};

// Runs the host in that mode on the scene path; its exit status and standard output.
HostRun run_host(const std::string& mode, const fs::path& scene) {
    const fs::path output = scene.string() + ".stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = UNLOAD_HOST;
    std::string scene_text = scene.string();
    char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), scene_text.data(), nullptr};
    pid_t pid = -1;
    HostRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid) run.status = status;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = read_file(output);
    return run;
}

// The scene that a host that ends its groups and closes the file writes.
std::string closed_scene(const testing_support::ScratchDir& dir) {
    const fs::path scene = dir / "closed.rdscene";
    const HostRun run = run_host("closed", scene);
    EXPECT_EQ(run.status, 0);
    return read_file(scene);
}

}  // namespace

TEST(Unload, ASceneLeftOpenAtExitIsCompleteWithoutTheMeshNeverEnded) {
    testing_support::ScratchDir dir;
    const std::string expected = closed_scene(dir);
    ASSERT_NE(expected.find("\"Plate\""), std::string::npos) << expected;
    for (const char* mode : {"exit", "late"}) {
        SCOPED_TRACE(mode);
        const fs::path scene = dir / (std::string(mode) + ".rdscene");
        const HostRun run = run_host(mode, scene);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << "status " << run.status << "\n"
            << run.output;
        EXPECT_EQ(read_file(scene), expected);
    }
}

TEST(Unload, CallsAfterThePluginsDestructorsDoNothing) {
    testing_support::ScratchDir dir;
    const fs::path scene = dir / "late.rdscene";
    const HostRun run = run_host("late", scene);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
    EXPECT_EQ(run.output, "late openFile: -1\n");
    EXPECT_FALSE(fs::exists(scene.string() + ".late")) << "a scene opened after the unload";
}

TEST(Unload, DlcloseFinishesTheSceneAtOnce) {
    testing_support::ScratchDir dir;
    const std::string expected = closed_scene(dir);
    const fs::path scene = dir / "dlclose.rdscene";
    ASSERT_EQ(run_host("dlclose", scene).status, 0);
    EXPECT_EQ(read_file(scene.string() + ".at-dlclose"), expected);
    EXPECT_EQ(read_file(scene), expected);
}
