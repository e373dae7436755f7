// Work items run in processes of their own, a few at once: each child does one item and hands a
// text back; its memory goes with it. OpenCASCADE and the scene library keep per-process state,
// so a process per item is what lets items run side by side.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cad {

struct WorkerEnd {
    std::string text;  // what the child handed back; empty if it ended before
    int exit_status = 0;
    int signal = 0;        // the signal that ended it, or 0
    bool started = true;   // false: the item was never started (no child, or an interrupt)
    bool stopped = false;  // ended by the pool on an interrupt
    double seconds = 0;    // from its start to its end
};

struct PoolEnd {
    bool started_any = true;  // false with error when no child could be started at all
    std::string error;
    int interrupted_by = 0;  // the interrupt that stopped the pool, or 0
};

// Runs work(i) for every i below count, in at most workers child processes at once; done(i, end)
// is called in this process as each ends, in the order they end, and for each item left undone.
// An interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) meanwhile is told to interrupted(signal), starts
// no further item and ends the running children (SIGTERM, then SIGKILL if one still runs after a
// few seconds) before it returns. The temporary file a child leaves when it is killed is removed.
PoolEnd run_in_workers(std::size_t count, unsigned workers,
                       const std::function<std::string(std::size_t)>& work,
                       const std::function<void(std::size_t, const WorkerEnd&)>& done,
                       const std::function<void(int)>& interrupted);

}  // namespace cad
