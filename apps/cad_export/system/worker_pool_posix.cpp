#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "interrupts.h"

namespace cad {

// What a child writes on its pipe is a row of frames, each a kind byte, its bytes and a NUL: "T"
// the temporary file it now has (empty: none), "R" its result. A killed child may leave the last
// frame cut short.

namespace {

constexpr auto kGraceForWorkers = std::chrono::seconds(5);  // after SIGTERM, before SIGKILL

struct Running {
    std::size_t item;
    pid_t pid;
    int fd;
    std::chrono::steady_clock::time_point start;
    std::string received;
};

void write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

[[noreturn]] void run_child(int fd, std::size_t item,
                            const std::function<std::string(std::size_t)>& work) {
    interrupts_in_worker(fd);
    std::string text;
    try {
        text = work(item);
    } catch (const std::exception& e) {  // never back into the parent's code
        std::fprintf(stderr, "cad_export: %s\n", e.what());
    } catch (...) {
    }
    if (!text.empty()) write_all(fd, "R" + text + '\0');
    std::fflush(nullptr);
    ::_exit(0);
}

// Starts a child for the item; false with the reason when it cannot.
bool start(std::size_t item, const std::function<std::string(std::size_t)>& work,
           std::vector<Running>& running, std::string& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return error = std::strerror(errno), false;
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        for (const Running& other : running) ::close(other.fd);
        run_child(fds[1], item, work);
    }
    ::close(fds[1]);
    running.push_back({item, pid, fds[0], std::chrono::steady_clock::now(), {}});
    return true;
}

// The result and the temporary file last announced, from what the child wrote.
void read_frames(const std::string& received, std::string& result, std::string& temporary) {
    for (std::size_t at = 0; at < received.size();) {
        const std::size_t end = received.find('\0', at);
        if (end == std::string::npos) break;  // cut short
        const std::string body = received.substr(at + 1, end - at - 1);
        if (received[at] == 'R') result = body;
        if (received[at] == 'T') temporary = body;
        at = end + 1;
    }
}

WorkerEnd reap(Running& child) {
    ::close(child.fd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    WorkerEnd end;
    end.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start).count();
    std::string temporary;
    read_frames(child.received, end.text, temporary);
    // Its own removal on an interrupt has run, or it was killed before: the name is its alone.
    if (!temporary.empty()) ::unlink(temporary.c_str());
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    return end;
}

// Reads what is there; true when the child has closed its end.
bool drain(Running& child) {
    char block[1 << 14];
    const ssize_t got = ::read(child.fd, block, sizeof block);
    if (got < 0) return errno != EINTR && errno != EAGAIN;
    if (got > 0) child.received.append(block, static_cast<std::size_t>(got));
    return got == 0;
}

// Ends the children still running and reaps them, each reported as stopped.
void stop_all(std::vector<Running>& running, const InterruptsNoted& noted,
              const std::function<void(std::size_t, const WorkerEnd&)>& done) {
    for (const Running& child : running) ::kill(child.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kGraceForWorkers;
    bool killed = false;
    while (!running.empty()) {
        std::vector<pollfd> watched;
        for (const Running& child : running) watched.push_back({child.fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (!killed && left <= 0) {
            for (const Running& child : running) ::kill(child.pid, SIGKILL);
            killed = true;
        }
        noted.poll(watched.data(), watched.size(), killed ? -1 : static_cast<int>(left));
        for (std::size_t i = running.size(); i-- > 0;) {
            if (!watched[i].revents || !drain(running[i])) continue;
            const std::size_t item = running[i].item;
            WorkerEnd end = reap(running[i]);
            end.stopped = true;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(item, end);
        }
    }
}

}  // namespace

PoolEnd run_in_workers(std::size_t count, unsigned workers,
                       const std::function<std::string(std::size_t)>& work,
                       const std::function<void(std::size_t, const WorkerEnd&)>& done,
                       const std::function<void(int)>& interrupted) {
    const InterruptsNoted noted;
    PoolEnd pool;
    pool.started_any = false;
    std::vector<Running> running;
    std::size_t next = 0;
    WorkerEnd not_started;
    not_started.started = false;
    while (next < count || !running.empty()) {
        pollfd none{};
        noted.poll(&none, 0, 0);  // an interrupt waiting comes in before any further start
        if (noted.signal()) break;
        while (next < count && running.size() < workers) {
            if (!start(next, work, running, pool.error)) break;
            pool.started_any = true;
            ++next;
        }
        if (running.empty()) break;  // no child could be started: what is left stays undone
        std::vector<pollfd> watched;
        for (const Running& child : running) watched.push_back({child.fd, POLLIN, 0});
        if (noted.poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            pool.error = std::strerror(errno);
            break;
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (!watched[i].revents || !drain(running[i])) continue;
            const std::size_t item = running[i].item;
            const WorkerEnd end = reap(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(item, end);
        }
    }
    pool.interrupted_by = noted.signal();
    if (pool.interrupted_by) interrupted(pool.interrupted_by);
    stop_all(running, noted, done);
    for (; next < count; ++next) done(next, not_started);
    return pool;
}

}  // namespace cad
