#include "kivordered_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kiv {

namespace {

constexpr std::size_t kNoBlock = ~std::size_t{0};

// Blocks are claimed in order from `next_`; block k lives in slot k % slots until it is written,
// so a helper may only claim a block whose slot the writer has already emptied.
class BlockPipeline {
public:
    BlockPipeline(std::size_t blocks, std::size_t block_room, unsigned helpers,
                  const FormatBlock& format)
        : blocks_(blocks), format_(format) {
        const std::size_t slots = std::min<std::size_t>(2 * (std::size_t{helpers} + 1), blocks);
        slots_.resize(slots);
        for (Slot& s : slots_) s.text.reset(new char[block_room]);
        try {
            for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { help(); });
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
                    slot.size = static_cast<std::size_t>(format_(k, slot.text.get()) - slot.text.get());
                } else {
                    changed_.wait(hold, [&] { return slot.ready == k; });
                }
            }
            emit(slot.text.get(), slot.size);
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

    void help() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] {
                return stop_ || next_ >= blocks_ || next_ < written_ + slots_.size();
            });
            if (stop_ || next_ >= blocks_) return;
            const std::size_t k = next_++;
            Slot& slot = slots_[k % slots_.size()];
            hold.unlock();
            char* const end = format_(k, slot.text.get());
            hold.lock();
            slot.size = static_cast<std::size_t>(end - slot.text.get());
            slot.ready = k;
            changed_.notify_all();
        }
    }

    const std::size_t blocks_;
    const FormatBlock& format_;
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
    std::unique_ptr<BlockPipeline> pipeline;
    try {
        pipeline = std::make_unique<BlockPipeline>(blocks, block_room, helpers, format);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pipeline->run(emit);
    return true;
}

unsigned block_format_helpers() {
    // Asked once: the standard library may read a system file for it.
    static const unsigned helpers = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores <= 1 ? 0 : std::min(cores - 1, 3u);
    }();
    return helpers;
}

}  // namespace kiv
