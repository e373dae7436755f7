// A launched program is no child of the host: the host never has to reap it, and it starts with
// the signal state of a fresh process, not the host's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "kiv_process.h"
#include "kiv_text.h"
#include "registry_fixture.h"
#include "test_files.h"

namespace {

// The lines of /proc/<pid>/status that start with the field name and a colon, the value only.
std::string status_field(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

// A signal's bit in a status mask such as SigIgn (hexadecimal, bit n-1 for signal n).
bool has_signal(const std::string& mask, int signal) {
    return (std::stoull(mask, nullptr, 16) >> (signal - 1)) & 1u;
}

}  // namespace

TEST(StartProgram, LeavesNoChildToReap) {
    ASSERT_TRUE(kiv::start_program(u"/bin/true"));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProgram, ProgramStartsWithDefaultSignals) {
    testing_support::ScratchDir dir;
    const std::filesystem::path status = dir / "status.txt";
    const std::filesystem::path script = dir / "report.sh";
    testing_support::write_file(script,
                                "#!/bin/sh\nexec cat /proc/self/status > \"$KIVTEST_STATUS\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const testing_support::ScopedEnv env("KIVTEST_STATUS", status.string());

    // The host blocks one signal and ignores another while it launches.
    sigset_t blocked, saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask), 0);
    struct sigaction ignore {
    }, saved_action{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &saved_action), 0);
    const bool started = kiv::start_program(kiv::utf8_to_utf16(script.string()));
    ::sigaction(SIGUSR2, &saved_action, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ASSERT_TRUE(started);

    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (status_field(text, "SigIgn").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = testing_support::read_file(status);
    }
    ASSERT_FALSE(status_field(text, "SigIgn").empty()) << text;
    EXPECT_FALSE(has_signal(status_field(text, "SigBlk"), SIGUSR1)) << text;
    EXPECT_FALSE(has_signal(status_field(text, "SigIgn"), SIGUSR2)) << text;
    EXPECT_NE(status_field(text, "PPid"), std::to_string(::getpid())) << text;
}
