/*
 * Starts, watches and ends other processes through POSIX and Linux calls, and changes this
 * process's own environment. An ended child keeps its id until it is waited for, so end_child and
 * reap_ended_children both collect with waitpid, and whichever comes first takes it. Calling
 * adopt_orphaned_descendants beforehand lets them collect orphaned grandchildren too.
 */
#include "standin_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace standin {

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

std::int64_t parent_process_id() { return static_cast<std::int64_t>(::getppid()); }

std::int64_t spawn(const std::string& program, const Environment& extra) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        const std::string name(*e,
                               equals ? static_cast<std::size_t>(equals - *e) : std::strlen(*e));
        bool overridden = false;
        for (const auto& [key, value] : extra) overridden = overridden || key == name;
        if (!overridden) entries.emplace_back(*e);
    }
    for (const auto& [key, value] : extra) entries.push_back(key + "=" + value);
    // Built only once entries is complete: another push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only descriptors 0 to 2, so it cannot hold this process's sockets or pipes
    // open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? static_cast<std::int64_t>(pid) : -1;
}

void end_child(std::int64_t pid, int grace_ms) {
    if (pid <= 0) return;
    const auto p = static_cast<pid_t>(pid);
    // Only a live child of ours is signalled: 0 means it runs; p that it has just been reaped;
    // -1 that it is no child of this process, which must never be signalled.
    if (::waitpid(p, nullptr, WNOHANG) != 0) return;
    ::kill(p, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    // Polls every 10 ms, since waitpid has no timeout. With a grace_ms of 0 the loop is skipped
    // and SIGKILL follows at once. ECHILD means the child was collected elsewhere, so its id must
    // not be signalled again.
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t r = ::waitpid(p, nullptr, WNOHANG);
        if (r == p || (r < 0 && errno == ECHILD)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
}

int reap_ended_children() {
    int reaped = 0;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) ++reaped;
    return reaped;
}

void set_environment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

// The process's mappings name the files it has loaded.
bool library_loaded(const std::filesystem::path& file) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    return text.find(file.string()) != std::string::npos;
}

bool process_exists(std::int64_t pid) {
    // Signal 0 delivers nothing and only checks the id; EPERM still proves that the process
    // exists. An ended child counts as existing until it is reaped.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void adopt_orphaned_descendants() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace standin
