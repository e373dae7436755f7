/*
 * Forks a child for each item and collects its text through a pipe. The parent loop tops up the
 * running children, polls their pipes, appends what arrives, and at end of file reaps the child
 * and reports it. Only the parent touches the list of running children; a child's copy serves just
 * to close inherited pipes.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cad {

namespace {

struct Running {
    std::size_t item;
    pid_t pid;
    int fd;
    std::string text;
};

void write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

// Starts a child for the item; false with the reason when it cannot.
bool start(std::size_t item, const std::function<std::string(std::size_t)>& work,
           std::vector<Running>& running, std::string& error) {
    // The child writes to fds[1], the parent reads fds[0]. The parent closes its write end right
    // after the fork, so later children do not inherit it and end of file comes when this child
    // ends.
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
        // Close-on-exec does nothing here, as the child forks without an exec.
        for (const Running& other : running) ::close(other.fd);
        const std::string text = work(item);
        write_all(fds[1], text);
        // _exit flushes no stdio buffers, so output printed by work is flushed first.
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    running.push_back({item, pid, fds[0], {}});
    return true;
}

WorkerEnd reap(Running& child) {
    ::close(child.fd);
    int status = 0;
    // Called after the pipe has ended; waiting earlier could hang on a child blocked on a full
    // pipe.
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    WorkerEnd end;
    end.text = std::move(child.text);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    return end;
}

}  // namespace

bool run_in_workers(std::size_t count, unsigned workers,
                    const std::function<std::string(std::size_t)>& work,
                    const std::function<void(std::size_t, const WorkerEnd&)>& done,
                    std::string& error) {
    std::vector<Running> running;
    std::size_t next = 0;
    bool started_any = false;
    while (next < count || !running.empty()) {
        while (next < count && running.size() < workers) {
            if (!start(next, work, running, error)) break;
            started_any = true;
            ++next;
        }
        if (running.empty()) {  // no child could be started: what is left stays undone
            for (; next < count; ++next) done(next, WorkerEnd{});
            return started_any;
        }
        std::vector<pollfd> watched;
        // revents starts at 0, so after an interrupted poll the loop below skips every child.
        for (const Running& child : running) watched.push_back({child.fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            return error = std::strerror(errno), false;
        // Backwards, so that erasing entry i leaves the lower indices of running and watched in
        // step.
        for (std::size_t i = running.size(); i-- > 0;) {
            if (!watched[i].revents) continue;
            char block[1 << 14];
            const ssize_t got = ::read(running[i].fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                running[i].text.append(block, static_cast<std::size_t>(got));
                continue;
            }
            // Reached at end of file, and also when read fails for good.
            const std::size_t item = running[i].item;
            const WorkerEnd end = reap(running[i]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(item, end);
        }
    }
    return true;
}

}  // namespace cad
