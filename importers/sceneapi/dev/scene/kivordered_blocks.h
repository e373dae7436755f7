// Long texts made of independent blocks (the lines of a large array): helper threads format the
// blocks ahead while the calling thread writes them out in order, so formatting and the system's
// writes overlap and the formatting itself is shared. The text is the same as one thread's.
#pragma once

#include <cstddef>
#include <functional>

namespace kiv {

// Writes block `index` into `out` (room for the block size given below) and returns its end.
using FormatBlock = std::function<char*(std::size_t index, char* out)>;
// Takes the finished text of the next block in order.
using EmitBlock = std::function<void(const char* text, std::size_t size)>;

// Formats blocks 0 to `blocks` - 1 with up to `helpers` helper threads and hands each to `emit`
// on the calling thread, in order. The calling thread formats the next block itself whenever no
// helper has taken it, so with no helpers (none asked for, or the system refuses a thread) it
// does everything alone. No thread outlives the call. False, with nothing emitted, when there is
// no memory for the blocks.
bool format_blocks_in_order(std::size_t blocks, std::size_t block_room, unsigned helpers,
                            const FormatBlock& format, const EmitBlock& emit);

// The helper threads worth starting here: none on one core, at most three.
unsigned block_format_helpers();

}  // namespace kiv
