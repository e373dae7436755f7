// The time line of one write through the library: for every long array, each block's formatting
// (when, and by which thread), its write and the calling thread's waits, and the account of where
// the write's time went.
#pragma once

#include <cstdio>
#include <vector>

#include "kivblock_timing.h"

namespace scene_bench {

// Prints the account of a write that ran from `start` to `end` and made the calls `runs`; with
// `blocks_out`, also one line per block there (times in ms from `start`).
void print_block_account(const std::vector<kiv::BlockRunTiming>& runs,
                         kiv::BlockClock::time_point start, kiv::BlockClock::time_point end,
                         std::FILE* blocks_out);

}  // namespace scene_bench
