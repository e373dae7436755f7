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
    int signal = 0;  // the signal that ended it, or 0
};

// Runs work(i) for every i below count, in at most workers child processes at once; done(i, end)
// is called in this process as each ends, in the order they end. False with error when no child
// could be started at all (the items not yet done are then reported with an empty text).
bool run_in_workers(std::size_t count, unsigned workers,
                    const std::function<std::string(std::size_t)>& work,
                    const std::function<void(std::size_t, const WorkerEnd&)>& done,
                    std::string& error);

}  // namespace cad
