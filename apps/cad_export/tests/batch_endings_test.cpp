// How a batch ends when it is stopped: a worker killed leaves no temporary file, and an interrupt
// of the run ends its workers, writes the summary and the report of what finished, and exits
// 128+N.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "cad_files.h"
#include "cli.h"

namespace cad_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The temporary scene files in a folder.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder, failed))
        if (entry.path().filename().string().rfind(".rdscene-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// The child process of parent that has path open: the worker reading that input.
pid_t reader_of(pid_t parent, const std::string& path) {
    for (const auto& proc : fs::directory_iterator("/proc")) {
        const std::string pid = proc.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(proc.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent)
            continue;
        std::error_code failed;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", failed))
            if (fs::read_symlink(fd.path(), failed) == path) return std::stoi(pid);
    }
    return -1;
}

bool eventually(const std::function<bool()>& seen) {
    for (int tries = 0; tries < 400; ++tries, std::this_thread::sleep_for(25ms))
        if (seen()) return true;
    return false;
}

// A batch whose slow.step is a pipe the test holds: its worker waits there with its temporary
// scene file made, until the test writes the model or closes the pipe.
struct SlowBatch {
    ScratchDir dir;
    std::string out = dir.file("out"), slow = dir.file("slow.step"), report = dir.file("r.json");
    int pipe = -1;
    SlowBatch() {
        fs::copy_file(occ_data("step/screw.step"), dir.file("screw.step"));
        fs::copy_file(occ_data("occ/Ball.brep"), dir.file("Ball.brep"));
        EXPECT_EQ(mkfifo(slow.c_str(), 0600), 0);
    }
    ~SlowBatch() {
        if (pipe >= 0) close(pipe);
    }
    // Opens the pipe once the worker does, and waits for its temporary file.
    void hold_slow_worker() {
        ASSERT_TRUE(eventually([&] {
            return (pipe = open(slow.c_str(), O_WRONLY | O_NONBLOCK)) >= 0;
        })) << "no worker opened "
            << slow;
        const std::string head = "ISO-10303-21;\nHEADER;\n";
        ASSERT_EQ(write(pipe, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_TRUE(eventually([&] { return !temporaries(out).empty(); }));
    }
    // True when nothing reads the pipe any more: the worker has ended.
    bool no_reader() const {
        const int probe = open(slow.c_str(), O_WRONLY | O_NONBLOCK);
        if (probe >= 0) close(probe);
        return probe < 0 && errno == ENXIO;
    }
    std::map<std::string, nlohmann::json> records() const {
        std::map<std::string, nlohmann::json> by_name;
        const nlohmann::json j = nlohmann::json::parse(read_text(report), nullptr, false);
        if (j.is_object())
            for (const nlohmann::json& file : j["files"])
                by_name[fs::path(file["input"].get<std::string>()).filename().string()] = file;
        return by_name;
    }
};

// The out-of-memory killer's way: the parent removes what the dead worker left.
TEST(CadBatchEndings, AWorkerKilledLeavesNoTemporaryFileAndItsInputFails) {
    SlowBatch batch;
    const StartedProgram program =
        start_program({batch.slow, batch.dir.file("screw.step"), "-j", "2", "--output-dir",
                       batch.out, "--report", batch.report});
    batch.hold_slow_worker();
    pid_t worker = -1;  // the reader may close the pipe and open it again, between its stages
    ASSERT_TRUE(eventually([&] { return (worker = reader_of(program.pid, batch.slow)) > 0; }));
    kill(worker, SIGKILL);
    const ProgramRun run = finish_program(program);
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    EXPECT_EQ(temporaries(batch.out), std::vector<std::string>{}) << run.err;
    EXPECT_TRUE(fs::exists(batch.out + "/screw.rdscene"));
    EXPECT_NE(run.err.find("slow.step: the worker was killed by signal 9"), std::string::npos)
        << run.err;
    expect_valid_report(batch.report);
    const auto records = batch.records();
    ASSERT_EQ(records.size(), 2u) << run.err;
    EXPECT_EQ(records.at("slow.step")["status"], "not_written");
    EXPECT_EQ(records.at("screw.step")["status"], "complete");
}

struct Stop {
    int signal;
    bool group;  // sent to the run's process group, as a terminal's Ctrl-C is; else to it alone
    const char* jobs;
};

class CadBatchInterrupts : public testing::TestWithParam<Stop> {};

// screw.step is done and slow.step is being read; with one job Ball.brep has not started, with
// two it is done.
TEST_P(CadBatchInterrupts, EndTheWorkersAndWriteTheReportOfWhatFinished) {
    const Stop stop = GetParam();
    SlowBatch batch;
    const std::string lines = batch.dir.file("lines.txt");
    const StartedProgram program =
        start_program({batch.dir.file("screw.step"), batch.slow, batch.dir.file("Ball.brep"), "-j",
                       stop.jobs, "--output-dir", batch.out, "--report", batch.report},
                      lines, {"/usr/bin/setsid"});
    batch.hold_slow_worker();
    const bool one_job = std::string(stop.jobs) == "1";
    // The line of a finished file comes once the run has its worker's result (the scene is in
    // place a moment before that, when the worker may still be sending it).
    ASSERT_TRUE(eventually([&] {
        const std::string done = read_text(lines);
        return done.find("screw.step: written") != std::string::npos &&
               (one_job || done.find("Ball.brep: written") != std::string::npos);
    }));
    kill(stop.group ? -program.pid : program.pid, stop.signal);
    // A run that left its worker behind ends when its input does.
    bool ended = eventually([&] {
        siginfo_t info{};
        return waitid(P_PID, program.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == program.pid;
    });
    const bool worker_ended = batch.no_reader();
    close(batch.pipe);
    batch.pipe = -1;
    const ProgramRun run = finish_program(program);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(worker_ended) << "the worker outlived the run";
    EXPECT_EQ(run.status, 128 + stop.signal) << run.err;
    EXPECT_EQ(temporaries(batch.out), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(batch.out + "/slow.rdscene"));
    EXPECT_EQ(fs::exists(batch.out + "/Ball.rdscene"), !one_job);
    const std::string name = "SIG" + std::string(sigabbrev_np(stop.signal));
    EXPECT_NE(run.err.find("cad_export: interrupted (" + name + ")"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("cad_export: 3 files: ") + (one_job ? "1" : "2") +
                           " scenes written (0 with faces left out, 0 faces in all), 0 failed, " +
                           (one_job ? "2" : "1") + " interrupted, in "),
              std::string::npos)
        << run.err;

    expect_valid_report(batch.report);
    const auto records = batch.records();
    ASSERT_EQ(records.size(), 3u) << run.err;
    EXPECT_EQ(records.at("screw.step")["status"], "complete");
    EXPECT_EQ(records.at("Ball.brep")["status"], one_job ? "interrupted" : "complete");
    EXPECT_EQ(records.at("slow.step")["status"], "interrupted");
    EXPECT_EQ(records.at("slow.step")["exit_status"], 128 + stop.signal);
    const nlohmann::json j = nlohmann::json::parse(read_text(batch.report));
    EXPECT_EQ(j["summary"]["interrupted_by"], name);
    EXPECT_EQ(j["summary"]["statuses"]["interrupted"], one_job ? 2 : 1);
    EXPECT_EQ(j["summary"]["exit_status"], 128 + stop.signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, CadBatchInterrupts,
                         testing::Values(Stop{SIGINT, true, "1"}, Stop{SIGINT, false, "2"},
                                         Stop{SIGTERM, false, "2"}, Stop{SIGHUP, false, "1"}),
                         [](const testing::TestParamInfo<Stop>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) +
                                    (info.param.group ? "ToTheGroup" : "ToTheRunAlone") + "j" +
                                    info.param.jobs;
                         });

}  // namespace
}  // namespace cad_test
