#include "kivordered_blocks.h"

#include <algorithm>
#include <atomic>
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

// Apart, so that the writer's and the helpers' counters do not share a cache line.
constexpr std::size_t kCacheLine = 64;

// Block k lives in slot k % slots from its formatting until it is written. A helper claims the
// next block (in order, from `next_`) only once its slot is empty, so nobody holds a claim while
// asleep: the calling thread finds every block either ready, being formatted by a helper that is
// awake, or unclaimed, and then formats it itself.
//
// The calling thread is the bottleneck: it only writes, in order. Its hand-over of a block takes
// no lock and, while the helpers keep ahead, makes no system call; when they sleep for want of
// empty slots it wakes one of them for every batch of emptied slots, and each helper that wakes
// to more room than one block wakes the next, so the waking is shared out.
class BlockPipeline {
  public:
    // The slots' memory, one block_room each, comes from `room`; throws std::bad_alloc when
    // there is none.
    BlockPipeline(std::size_t blocks, std::size_t block_room, unsigned helpers,
                  const FormatBlock& format, BlockRoom& room, BlockRunTiming* timing)
        : blocks_(blocks),
          format_(format),
          timing_(timing),
          slots_(slots_for(blocks, helpers)),
          wake_batch_(std::max<std::size_t>(1, slots_.size() / 2)) {
        char* text = room.get(slots_.size() * block_room);
        if (!text) throw std::bad_alloc();
        for (Slot& s : slots_) {
            s.text = text;
            text += block_room;
        }
        if (timing_) timing_->blocks.resize(blocks);
        try {
            for (unsigned i = 0; i < helpers; ++i)
                helpers_.emplace_back([this, i] { help(i + 1); });
        } catch (const std::system_error&) {
            // Fewer helpers, possibly none: the calling thread formats what they do not.
        } catch (const std::bad_alloc&) {
        }
        if (timing_) timing_->started = BlockClock::now();
    }

    ~BlockPipeline() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& t : helpers_) t.join();
        if (timing_) timing_->joined = BlockClock::now();
    }

    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    unsigned helpers() const { return static_cast<unsigned>(helpers_.size()); }

    // Slots for each thread that formats: enough that the helpers, woken for half of them, refill
    // them before the writer has written the other half. Alone, the calling thread reuses one.
    static std::size_t slots_for(std::size_t blocks, unsigned helpers) {
        if (helpers == 0) return 1;
        return std::min<std::size_t>(4 * (std::size_t{helpers} + 1), blocks);
    }

    void run(const EmitBlock& emit) {
        for (std::size_t k = 0; k < blocks_; ++k) {
            Slot& slot = slot_of(k);
            if (slot.ready.load(std::memory_order_acquire) != k) {
                // Block 0 is the caller's; a later one when nobody has claimed it yet.
                std::size_t unclaimed = k;
                if (k == 0 || next_.compare_exchange_strong(unclaimed, k + 1)) {
                    slot.size = format(k, slot.text, 0);
                } else {
                    wait_for(slot, k);
                }
            }
            if (timing_) timing_->blocks[k].write_start = BlockClock::now();
            emit(slot.text, slot.size);
            if (timing_) timing_->blocks[k].write_end = BlockClock::now();
            written_.store(k + 1);
            if (helpers_asleep_.load() > 0 && empty_slots() >= wake_batch_) wake_one_helper();
        }
    }

  private:
    struct alignas(kCacheLine) Slot {
        char* text = nullptr;
        std::size_t size = 0;
        std::atomic<std::size_t> ready{kNoBlock};  // the block whose text the slot holds
    };

    Slot& slot_of(std::size_t k) { return slots_[k % slots_.size()]; }

    // Slots whose block is written and whose next block nobody has claimed.
    std::size_t empty_slots() const {
        const std::size_t limit = written_.load() + slots_.size();
        const std::size_t next = next_.load();
        return next < limit ? limit - next : 0;
    }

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

    // The calling thread's wait for block k, which an awake helper is formatting.
    void wait_for(Slot& slot, std::size_t k) {
        if (timing_) timing_->blocks[k].wait_start = BlockClock::now();
        std::unique_lock<std::mutex> hold(lock_);
        awaited_.store(k);
        done_.wait(hold, [&] { return slot.ready.load() == k; });
        awaited_.store(kNoBlock);
        hold.unlock();
        if (timing_) timing_->blocks[k].wait_end = BlockClock::now();
    }

    void wake_one_helper() {
        { std::lock_guard<std::mutex> hold(lock_); }
        room_.notify_one();
    }

    // The next block for a helper, once its slot is empty; blocks_ when there is none left or
    // the pipeline stops.
    std::size_t claim() {
        std::size_t k = next_.load();
        for (;;) {
            if (k >= blocks_) return blocks_;
            if (k >= written_.load() + slots_.size()) {
                std::unique_lock<std::mutex> hold(lock_);
                helpers_asleep_.fetch_add(1);
                room_.wait(hold, [&] {
                    k = next_.load();
                    return stop_ || k >= blocks_ || k < written_.load() + slots_.size();
                });
                helpers_asleep_.fetch_sub(1);
                if (stop_) return blocks_;
                continue;
            }
            if (next_.compare_exchange_weak(k, k + 1)) break;
        }
        // More room than this block: another sleeping helper can take the next one.
        if (helpers_asleep_.load() > 0 && empty_slots() > 0) wake_one_helper();
        return k;
    }

    void help(unsigned formatter) {
        for (;;) {
            const std::size_t k = claim();
            if (k >= blocks_) return;
            Slot& slot = slot_of(k);
            slot.size = format(k, slot.text, formatter);
            slot.ready.store(k);
            if (awaited_.load() == k) {
                { std::lock_guard<std::mutex> hold(lock_); }
                done_.notify_one();
            }
        }
    }

    const std::size_t blocks_;
    const FormatBlock& format_;
    BlockRunTiming* const timing_;
    std::vector<Slot> slots_;
    // The writer wakes a sleeping helper once this many slots are empty.
    const std::size_t wake_batch_;
    // The first block nobody has claimed. Block 0 is the caller's: it would only wait for it
    // while the helpers start.
    alignas(kCacheLine) std::atomic<std::size_t> next_{1};
    alignas(kCacheLine) std::atomic<std::size_t> written_{0};  // blocks handed to emit
    std::atomic<unsigned> helpers_asleep_{0};
    std::atomic<std::size_t> awaited_{kNoBlock};  // the block the writer sleeps for
    std::mutex lock_;                             // only for sleeping and waking
    std::condition_variable room_;                // helpers: slots were emptied
    std::condition_variable done_;                // the writer: its block is ready
    bool stop_ = false;
    std::vector<std::thread> helpers_;  // last: they start once everything they use exists
};

}  // namespace

char* BlockRoom::get(std::size_t bytes) {
    if (bytes > bytes_) {
        memory_.reset();
        bytes_ = 0;
        memory_.reset(new (std::nothrow) char[bytes]);
        if (!memory_) return nullptr;
        bytes_ = bytes;
    }
    return memory_.get();
}

bool format_blocks_in_order(std::size_t blocks, std::size_t block_room, unsigned helpers,
                            const FormatBlock& format, const EmitBlock& emit, BlockRoom* room) {
    if (blocks == 0) return true;
    helpers = static_cast<unsigned>(std::min<std::size_t>(helpers, blocks - 1));
    std::vector<BlockRunTiming>* const log = block_timing_log();
    BlockRunTiming timing;
    if (log) timing.start = BlockClock::now();
    BlockRoom own_room;
    {
        std::unique_ptr<BlockPipeline> pipeline;
        try {
            pipeline =
                std::make_unique<BlockPipeline>(blocks, block_room, helpers, format,
                                                room ? *room : own_room, log ? &timing : nullptr);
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
