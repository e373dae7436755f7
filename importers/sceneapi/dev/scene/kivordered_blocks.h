// Long texts made of independent blocks (the lines of a large array): helper threads format the
// blocks ahead while the calling thread writes them out in order, so formatting and the system's
// writes overlap and the formatting itself is shared. The text is the same as one thread's.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kiv {

// Writes block `index` into `out` (room for the block size given below) and returns its end.
using FormatBlock = std::function<char*(std::size_t index, char* out)>;
// Takes the finished text of the next block in order.
using EmitBlock = std::function<void(const char* text, std::size_t size)>;

// Memory for the blocks in flight, kept from one call to the next: a writer of many long arrays
// has it allocated, and mapped and unmapped by the system, once.
class BlockRoom {
  public:
    // `bytes` of memory, or null when there is none; what it held before is lost.
    char* get(std::size_t bytes);

  private:
    std::unique_ptr<char[]> memory_;
    std::size_t bytes_ = 0;
};

// Formats blocks 0 to `blocks` - 1 with up to `helpers` helper threads and hands each to `emit`
// on the calling thread, in order. The calling thread formats the next block itself whenever no
// helper has taken it, so with no helpers (none asked for, or the system refuses a thread) it
// does everything alone. No thread outlives the call. The blocks are kept in `room`, or in
// memory of the call's own without it. False, with nothing emitted, when there is no memory for
// the blocks.
bool format_blocks_in_order(std::size_t blocks, std::size_t block_room, unsigned helpers,
                            const FormatBlock& format, const EmitBlock& emit,
                            BlockRoom* room = nullptr);

// The helper threads worth starting here: none on one core, at most three. Three already format
// faster than the system takes the text in (the calling thread's writes are the bottleneck);
// more would only cost memory for blocks in flight and wake-ups.
unsigned block_format_helpers();

}  // namespace kiv
