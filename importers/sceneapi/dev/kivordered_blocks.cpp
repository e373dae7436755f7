#include "kivordered_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "kivblock_timing.h"

namespace kiv {

namespace {

constexpr std::size_t kNoBlock = ~std::size_t{0};

// Blocks are claimed in order from `next_`; block k lives in slot k % slots until it is written,
// so a helper may only claim a block whose slot the writer has already emptied.
class BlockPipeline {
public:
    BlockPipeline(std::size_t blocks, std::size_t block_room, unsigned helpers,
                  const FormatBlock& format, BlockRunTiming* timing)
        : blocks_(blocks), format_(format), timing_(timing) {
        const std::size_t slots = std::min<std::size_t>(2 * (std::size_t{helpers} + 1), blocks);
        slots_.resize(slots);
        for (Slot& s : slots_) s.text.reset(new char[block_room]);
        if (timing_) timing_->blocks.resize(blocks);
        try {
            for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this, i] { help(i + 1); });
        } catch (const std::system_error&) {
            // Fewer helpers, possibly none: the calling thread formats what they do not.
        } catch (const std::bad_alloc&) {
        }
    }

    ~BlockPipeline() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }

    unsigned helpers() const { return static_cast<unsigned>(helpers_.size()); }

    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    void run(const EmitBlock& emit) {
        for (std::size_t k = 0; k < blocks_; ++k) {
            Slot& slot = slots_[k % slots_.size()];
            {
                std::unique_lock<std::mutex> hold(lock_);
                bool mine = k == 0;
                if (!mine && next_ == k) {
                    // Nobody has it yet: its slot is free, since block k - slots is written.
                    ++next_;
                    mine = true;
                }
                if (mine) {
                    hold.unlock();
                    slot.size = format(k, slot.text.get(), 0);
                } else {
                    if (timing_) timing_->blocks[k].wait_start = BlockClock::now();
                    changed_.wait(hold, [&] { return slot.ready == k; });
                    if (timing_) timing_->blocks[k].wait_end = BlockClock::now();
                }
            }
            if (timing_) timing_->blocks[k].write_start = BlockClock::now();
            emit(slot.text.get(), slot.size);
            if (timing_) timing_->blocks[k].write_end = BlockClock::now();
            {
                std::lock_guard<std::mutex> hold(lock_);
                slot.ready = kNoBlock;
                ++written_;
            }
            changed_.notify_all();
        }
    }

private:
    struct Slot {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::size_t ready = kNoBlock;  // the block whose text the slot holds, once formatted
    };

    // Formats block k into `out` and returns its size; `formatter` names the thread for the timing.
    std::size_t format(std::size_t k, char* out, unsigned formatter) {
        if (!timing_) return static_cast<std::size_t>(format_(k, out) - out);
        BlockTiming& t = timing_->blocks[k];
        t.formatter = formatter;
        t.format_start = BlockClock::now();
        t.size = static_cast<std::size_t>(format_(k, out) - out);
        t.format_end = BlockClock::now();
        return t.size;
    }

    void help(unsigned formatter) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] {
                return stop_ || next_ >= blocks_ || next_ < written_ + slots_.size();
            });
            if (stop_ || next_ >= blocks_) return;
            const std::size_t k = next_++;
            Slot& slot = slots_[k % slots_.size()];
            hold.unlock();
            const std::size_t size = format(k, slot.text.get(), formatter);
            hold.lock();
            slot.size = size;
            slot.ready = k;
            changed_.notify_all();
        }
    }

    const std::size_t blocks_;
    const FormatBlock& format_;
    BlockRunTiming* const timing_;
    std::vector<Slot> slots_;
    std::mutex lock_;
    std::condition_variable changed_;
    // The first block nobody has claimed. Block 0 is the caller's: it would only wait for it
    // while the helpers start.
    std::size_t next_ = 1;
    std::size_t written_ = 0;  // blocks handed to emit
    bool stop_ = false;
    std::vector<std::thread> helpers_;  // last: they start once everything they use exists
};

}  // namespace

bool format_blocks_in_order(std::size_t blocks, std::size_t block_room, unsigned helpers,
                            const FormatBlock& format, const EmitBlock& emit) {
    if (blocks == 0) return true;
    helpers = static_cast<unsigned>(std::min<std::size_t>(helpers, blocks - 1));
    std::vector<BlockRunTiming>* const log = block_timing_log();
    BlockRunTiming timing;
    if (log) timing.start = BlockClock::now();
    {
        std::unique_ptr<BlockPipeline> pipeline;
        try {
            pipeline = std::make_unique<BlockPipeline>(blocks, block_room, helpers, format,
                                                       log ? &timing : nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pipeline->run(emit);
        timing.helpers = pipeline->helpers();
    }
    if (log) {
        timing.end = BlockClock::now();
        log->push_back(std::move(timing));
    }
    return true;
}

unsigned block_format_helpers() {
    if (block_helpers_override() >= 0) return static_cast<unsigned>(block_helpers_override());
    // Asked once: the standard library may read a system file for it.
    static const unsigned helpers = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores <= 1 ? 0 : std::min(cores - 1, 3u);
    }();
    return helpers;
}

}  // namespace kiv
