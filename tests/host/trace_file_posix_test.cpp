// The trace file holds the user's model: owner-only, never through a symbolic link, and a
// failure to open or write it is reported once while the export goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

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

// The lines of a trace after the one that names its format.
std::string calls_of(const std::filesystem::path& trace) {
    const std::string text = read_file(trace);
    const auto first_end = text.find('\n');
    EXPECT_EQ(text.rfind("{\"trace_format\":", 0), 0u) << text;
    return first_end == std::string::npos ? std::string() : text.substr(first_end + 1);
}

// Runs `body` in a child process and gives its exit status, or -1 when it had not ended after a
// minute (then it is killed): a call that blocks for good must fail the test, not hang it.
template <typename Body>
int in_child_with_watchdog(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    for (int tenths = 0; tenths < 600; ++tenths) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

}  // namespace

TEST(TraceFile, ANewTraceIsANewFileSoAReaderOfTheEarlierOneKeepsReadingIt) {
    ScratchDir dir;
    testing_support::write_file(dir / "t.jsonl", "an earlier trace\n");
    const int reader = ::open((dir / "t.jsonl").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    endGroup();
    sceneapi::trace::stop();
    char text[64] = {};
    EXPECT_EQ(::read(reader, text, sizeof text - 1), 17);
    ::close(reader);
    EXPECT_STREQ(text, "an earlier trace\n");
    EXPECT_EQ(calls_of(dir / "t.jsonl"), "{\"call\":\"endGroup\"}\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TraceFile, AFifoAtThePathIsRefusedWithoutBlocking) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "t.jsonl").c_str(), 0600), 0);
    const int status = in_child_with_watchdog([&] {
        StreamRedirect err(2, dir / "stderr.txt");
        return sceneapi::trace::start((dir / "t.jsonl").string()) ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "-1: blocked in opening the trace file";
    EXPECT_NE(read_file(dir / "stderr.txt").find("not a regular file"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "t.jsonl").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(TraceFile, ASecondProcessGivenTheSamePathRecordsBesideTheFirstAndSaysSo) {
    ScratchDir dir;
    const auto path = dir / "t.jsonl";
    EXPECT_TRUE(sceneapi::trace::start(path.string()));
    endGroup();  // written out: the child starts from an empty buffer
    pid_t second = 0;
    const int status = in_child_with_watchdog([&] {
        StreamRedirect err(2, dir / "stderr.txt");
        if (!sceneapi::trace::start(path.string())) return 1;
        endInstanceObject();
        sceneapi::trace::stop();
        return 0;
    });
    // The child's process id names its file; it is the only other file besides the report.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("t-", 0) == 0) second = std::stoi(name.substr(2));
    }
    endCamera();
    sceneapi::trace::stop();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls_of(path), "{\"call\":\"endGroup\"}\n{\"call\":\"endCamera\"}\n");
    ASSERT_NE(second, 0) << "no file of the second process";
    const auto beside = dir / ("t-" + std::to_string(second) + ".jsonl");
    EXPECT_EQ(calls_of(beside), "{\"call\":\"endInstanceObject\"}\n");
    const std::string report = read_file(dir / "stderr.txt");
    EXPECT_EQ(occurrences(report, "SCENEAPI_TRACE"), 1u) << report;
    EXPECT_NE(report.find(beside.filename().string()), std::string::npos) << report;
}

// Processes started together under one name: each keeps its own trace, under the name or beside
// it, and one that records beside it says where in its first line on the standard error stream;
// also when some have ended before others open their traces. (Half the rounds hold every process
// until all have recorded.)
TEST(TraceFile, ProcessesStartingTogetherUnderOneNameEachKeepTheirTrace) {
    constexpr int kProcesses = 6;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        ScratchDir dir;
        const auto path = dir / "t.jsonl";
        if (round % 2) testing_support::write_file(path, "an earlier trace\n");
        int go[2], recorded[2], end[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(recorded), 0);
        ASSERT_EQ(::pipe(end), 0);
        pid_t children[kProcesses];
        for (int i = 0; i < kProcesses; ++i) {
            children[i] = ::fork();
            if (children[i] == 0) {
                ::close(go[1]);
                ::close(end[1]);
                char byte = 0;
                [[maybe_unused]] ssize_t n = ::read(go[0], &byte, 1);  // all start at once
                StreamRedirect err(2, dir / ("err-" + std::to_string(::getpid()) + ".txt"));
                if (!sceneapi::trace::start(path.string())) ::_exit(1);
                beginGroup(Wide("p" + std::to_string(::getpid())));
                n = ::write(recorded[1], &byte, 1);
                if (round % 4 < 2) n = ::read(end[0], &byte, 1);  // end when all have recorded
                sceneapi::trace::stop();
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // every child's read returns now
        ::close(recorded[1]);
        for (int i = 0; i < kProcesses; ++i) {
            char byte = 0;
            if (::read(recorded[0], &byte, 1) != 1) break;
        }
        ::close(recorded[0]);
        ::close(end[0]);
        ::close(end[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (pid_t child : children) {
            const std::string id = std::to_string(child);
            const std::string line = "{\"call\":\"beginGroup\",\"name\":\"p" + id + "\"}\n";
            const auto beside = dir / ("t-" + id + ".jsonl");
            const bool here = std::filesystem::exists(beside);
            const std::string text = calls_of(here ? beside : path);
            EXPECT_NE(text.find(line), std::string::npos)
                << "round " << round << ": the trace of process " << id << " is lost";
            const std::string report = read_file(dir / ("err-" + id + ".txt"));
            if (here) {
                EXPECT_EQ(report.rfind("sceneapi_wrapper: SCENEAPI_TRACE: ", 0), 0u) << report;
                EXPECT_NE(report.substr(0, report.find('\n')).find(beside.filename().string()),
                          std::string::npos)
                    << report;
            }
        }
        if (HasFailure()) return;
    }
}

// The temporary file beside the trace has a short name of its own: any name the file system
// takes is a name the trace can have.
TEST(TraceFile, ANameOfUpTo255BytesIsTaken) {
    for (const std::size_t length : {246u, 250u, 255u}) {
        ScratchDir dir;
        const std::string name = std::string(length - 6, 'n') + ".jsonl";
        ASSERT_EQ(name.size(), length);
        std::string error;
        {
            StreamRedirect err(2, dir / "stderr.txt");
            EXPECT_TRUE(sceneapi::trace::start((dir / name).string()));
            endGroup();
            sceneapi::trace::stop();
        }
        EXPECT_EQ(read_file(dir / "stderr.txt"), "") << length;
        EXPECT_EQ(calls_of(dir / name), "{\"call\":\"endGroup\"}\n") << length;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string left = entry.path().filename().string();
            EXPECT_TRUE(left == name || left == "stderr.txt") << "left behind: " << left;
        }
    }
}

// A disk that fills up in the middle of a line: the cut line is taken back, so that the trace
// ends with whole lines (the calls before it replay); the failure is reported once.
TEST(TraceFile, AWriteCutShortTakesItsCutLineBack) {
    for (const rlim_t limit : {100u, 70000u}) {
        ScratchDir dir;
        const auto path = dir / "t.jsonl";
        EXPECT_TRUE(sceneapi::trace::start(path.string()));
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit tight = old_limit;
        tight.rlim_cur = limit;
        {
            StreamRedirect err(2, dir / "stderr.txt");
            ::setrlimit(RLIMIT_FSIZE, &tight);
            // Short lines written one by one, then element lines buffered and written together.
            for (int i = 0; i < 10; ++i)
                beginGroup(Wide("a group of a long name " + std::to_string(i)));
            beginTriangleObject(Wide("m"));
            for (int i = 0; i < 4000; ++i) addVertex(float(i), 0.25f, 1e-7f);
            endTriangleObject(nullptr, false);
            ::setrlimit(RLIMIT_FSIZE, &old_limit);
        }
        std::signal(SIGXFSZ, old_handler);
        sceneapi::trace::stop();
        const std::string text = read_file(path);
        SCOPED_TRACE(limit);
        ASSERT_FALSE(text.empty());
        EXPECT_LE(text.size(), limit);
        EXPECT_EQ(text.back(), '\n')
            << "the trace ends in a cut line: ..." << text.substr(text.size() - 20);
        // (The report itself is cut by the limit of 100 bytes.)
        if (limit > 1000) {
            EXPECT_NE(read_file(dir / "stderr.txt").find("could not be written"),
                      std::string::npos);
        }
    }
}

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
