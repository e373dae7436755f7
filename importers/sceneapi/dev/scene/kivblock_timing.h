// What a benchmark can see and set of the ordered block formatting (kivordered_blocks.h): the
// time line of every call, and the number of helper threads in place of the machine's choice.
// Both are process-wide settings for a benchmark that writes from one thread; the scene writer
// never sets them, and while they are unset they cost one test per call.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace kiv {

using BlockClock = std::chrono::steady_clock;

struct BlockTiming {
    unsigned formatter = 0;  // 0: the calling thread; 1 to n: helper n
    std::size_t size = 0;    // bytes of text
    BlockClock::time_point format_start, format_end;
    // The calling thread's wait for a helper to finish the block (empty when it did not wait).
    BlockClock::time_point wait_start, wait_end;
    BlockClock::time_point write_start, write_end;
};

struct BlockRunTiming {
    BlockClock::time_point start, end;  // the whole call, helpers started and joined
    BlockClock::time_point started;     // the helpers were started
    BlockClock::time_point joined;      // the helpers had ended (the blocks' memory not yet freed)
    unsigned helpers = 0;               // helper threads that ran
    std::vector<BlockTiming> blocks;
};

// Every call appends its time line to `log` while it is set; null (the start) records nothing.
void set_block_timing_log(std::vector<BlockRunTiming>* log);
std::vector<BlockRunTiming>* block_timing_log();

// Helper threads for every call from now on; a negative count (the start) lets the machine
// choose again.
void set_block_helpers_override(int helpers);
int block_helpers_override();

}  // namespace kiv
