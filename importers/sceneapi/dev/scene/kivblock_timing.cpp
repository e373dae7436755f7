/*
 * Holds two process-wide settings in plain variables, without locking.
 */
#include "kivblock_timing.h"

namespace kiv {

namespace {

// Not owned: the vector must outlive its time as the log.
std::vector<BlockRunTiming>* timing_log = nullptr;
// Zero is a real count, so unset is negative.
int helpers_override = -1;

}  // namespace

void set_block_timing_log(std::vector<BlockRunTiming>* log) { timing_log = log; }
std::vector<BlockRunTiming>* block_timing_log() { return timing_log; }

void set_block_helpers_override(int helpers) { helpers_override = helpers; }
int block_helpers_override() { return helpers_override; }

}  // namespace kiv
