// A host process that ends with its live scene still open: the library's unloading at exit ends
// the groups the host began and disconnects, so the renderer stores the same scene as from a host
// that ended them itself, without the mesh that was never ended.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "live_harness.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

using standin::Installation;
using standin::LiveWorld;
using testing_support::Wide;

namespace {

void mesh(const char* name, bool end) {
    beginTriangleObject(Wide(name));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
    unsigned id = 0;
    if (end) endTriangleObject(&id, true);
}

// A child process streams a scene with two groups open; `careful` ends them and disconnects, the
// other exits without. The child's exit status.
int stream_in_child(bool careful) {
    const pid_t child = ::fork();
    if (child == 0) {
        char error[256] = "";
        if (connectToRaydeck(Wide("Bracket"), error, sizeof error, 1, 0.001f, 7, 20, true,
                             Wide("Front"), 5, "2022") != 0)
            ::_exit(3);
        beginGroup(Wide("Assembly"));
        beginGroup(Wide("Bracket"));
        mesh("Plate", true);
        if (careful) {
            endGroup();
            endGroup();
            disconnect();
        } else {
            mesh("Pending", false);
        }
        // Static destructors and exit handlers run, as when a host ends.
        std::exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// The recording without its "process identifier" attribute, which names each child.
std::string without_process_identifier(std::string text) {
    const std::size_t at = text.find("attribute \"process identifier\"");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

}  // namespace

TEST(LiveUnload, AHostThatExitsWithItsSceneOpenLeavesTheRendererACompleteScene) {
    LiveWorld world;
    world.install({Installation{}});
    const auto recording = world.root() / "received.rds";
    ASSERT_GT(world.start_renderer({{"STANDIN_OUTPUT", recording.string()}}), 0);

    ASSERT_EQ(stream_in_child(true), 0);
    ASSERT_EQ(stream_in_child(false), 0);
    // Each disconnect waits until the renderer has stored its connection's scene.
    const std::string careful = without_process_identifier(testing_support::read_file(recording));
    ASSERT_NE(careful.find("\"Plate\""), std::string::npos) << careful;
    EXPECT_EQ(without_process_identifier(testing_support::read_file(recording.string() + ".2")),
              careful);
}
