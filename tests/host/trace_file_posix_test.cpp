// The trace file holds the user's model: owner-only, never through a symbolic link, and a
// failure to open or write it is reported once while the export goes on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::StreamRedirect;
using testing_support::Wide;

namespace {

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// A scene written while the trace has failed: the export must be whole.
void export_small_scene(const std::filesystem::path& scene) {
    ASSERT_EQ(openFile(Wide(scene.string()), nullptr, 1, 1.0f, nullptr, 0), 0);
    beginGroup(Wide("g"));
    endGroup();
    endGroup();
    closeFile();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TraceFile, IsOwnerOnlyAlsoWhenItExisted) {
    ScratchDir dir;
    const auto old_mask = ::umask(0);
    EXPECT_TRUE(sceneapi::trace::start((dir / "new.jsonl").string()));
    EXPECT_EQ(mode_of(dir / "new.jsonl"), 0600u);

    testing_support::write_file(dir / "old.jsonl", "an earlier trace\n");
    ::chmod((dir / "old.jsonl").c_str(), 0644);
    EXPECT_TRUE(sceneapi::trace::start((dir / "old.jsonl").string()));
    sceneapi::trace::stop();
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir / "old.jsonl"), 0600u);
}

TEST(TraceFile, SymbolicLinkIsRefusedReportedOnceAndTheExportGoesOn) {
    ScratchDir dir;
    testing_support::write_file(dir / "target", "not to be touched\n");
    std::filesystem::create_symlink(dir / "target", dir / "link.jsonl");
    {
        StreamRedirect err(2, dir / "stderr.txt");
        EXPECT_FALSE(sceneapi::trace::start((dir / "link.jsonl").string()));
        export_small_scene(dir / "scene.rds");
    }
    EXPECT_EQ(read_file(dir / "target"), "not to be touched\n");
    const std::string report = read_file(dir / "stderr.txt");
    EXPECT_EQ(occurrences(report, "SCENEAPI_TRACE"), 1u) << report;
    EXPECT_NE(report.find("symbolic link"), std::string::npos) << report;
    EXPECT_NE(read_file(dir / "scene.rds").find("version 9"), std::string::npos);
}

TEST(TraceFile, WriteFailureIsReportedOnceAndTheExportGoesOn) {
    ScratchDir dir;
    EXPECT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    // A file size limit of 0 makes the trace's writes fail (the signal it raises is ignored);
    // the report goes to a pipe, which the limit does not touch, and the scene is written after
    // the limit is lifted again.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    int report_pipe[2];
    ASSERT_EQ(::pipe(report_pipe), 0);
    const int saved_stderr = ::dup(2);
    ::dup2(report_pipe[1], 2);
    rlimit tight = old_limit;
    tight.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    endGroup();
    endGroup();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    ::close(report_pipe[1]);
    std::signal(SIGXFSZ, old_handler);
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(report_pipe[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
    ::close(report_pipe[0]);

    export_small_scene(dir / "scene.rds");
    sceneapi::trace::stop();
    EXPECT_EQ(occurrences(report, "SCENEAPI_TRACE"), 1u) << report;
    EXPECT_NE(report.find("could not be written"), std::string::npos) << report;
    EXPECT_EQ(read_file(dir / "t.jsonl"), "");
    EXPECT_NE(read_file(dir / "scene.rds").find("version 9"), std::string::npos);
}
