// A host killed inside an end call: its trace ends with that call, and the replay makes it last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::Wide;

namespace {

constexpr int kVertices = 12000;  // a mesh text far beyond what a pipe holds

// The host: a mesh whose end call writes into a FIFO that nobody empties, so that the call
// blocks inside the library until the test kills it.
[[noreturn]] void run_host(const std::string& trace, const std::string& scene) {
    if (!sceneapi::trace::start(trace)) ::_exit(3);
    if (openFile(Wide(scene), nullptr, 1, 1.0f, nullptr, 0) != 0) ::_exit(4);
    beginTriangleObject(Wide("m"));
    for (int i = 0; i < kVertices; ++i) addVertex(static_cast<float>(i) + 0.25f, 1.5f, -2.75f);
    for (unsigned i = 0; i + 2 < kVertices; i += 3) addTriangle(i, i + 1, i + 2);
    unsigned id = 0;
    endTriangleObject(&id, true);
    ::_exit(5);
}

std::string last_line(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

}  // namespace

TEST(TraceCrash, AHostKilledInsideAnEndCallLeavesATraceEndingWithThatCall) {
    ScratchDir dir;
    const std::string trace = (dir / "t.jsonl").string();
    const std::string scene = (dir / "scene.rds").string();
    ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0);
    const int fifo = ::open(scene.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);

    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) run_host(trace, scene);

    // The mesh's text comes only from inside endTriangleObject; once it shows, the host is in
    // that call, and it blocks there as soon as the FIFO is full.
    std::string seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find("#define object \"m\"") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up) {
        char buffer[4096];
        const ssize_t n = ::read(fifo, buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(seen.find("#define object \"m\""), std::string::npos) << "the end call never began";
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, WNOHANG), 0) << "the host ended on its own";
    ::kill(host, SIGKILL);
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ::close(fifo);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const std::string recorded = read_file(dir / "t.jsonl");
    EXPECT_EQ(last_line(recorded), R"({"call":"endTriangleObject","id":0,"place":true})");

    // The replay makes every call, the one that crashed last, and says where the trace ended.
    const std::string command = "cd '" + dir.path().string() +
                                "' && " SCENEAPI_BINARY_DIR
                                "/sceneapi_replay t.jsonl --out replayed.rds 2>&1";
    FILE* replay = ::popen(command.c_str(), "r");
    ASSERT_NE(replay, nullptr);
    std::string report;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, replay)) report += buffer;
    const int replay_status = ::pclose(replay);
    EXPECT_TRUE(WIFEXITED(replay_status) && WEXITSTATUS(replay_status) == 0) << report;
    const std::size_t lines =
        static_cast<std::size_t>(std::count(recorded.begin(), recorded.end(), '\n'));
    EXPECT_EQ(report,
              "t.jsonl:" + std::to_string(lines) +
                  ": note: the trace ends inside endTriangleObject, the call it made last\n");
    const std::string replayed = read_file(dir / "replayed.rds");
    EXPECT_NE(replayed.find("#define object \"m\""), std::string::npos);
    EXPECT_NE(replayed.find("11997,11998,11999 ]"), std::string::npos);
}
