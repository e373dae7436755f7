/*
 * Breaks the time of a write down into parts and prints it. account_of turns the recorded time
 * points of one run into an Account of milliseconds, print_account prints one such line, and
 * print_block_account does this for each run, adds them up and sets the sum against the whole
 * write. With a second stream it also writes a tab-separated table of the blocks.
 */
#include "block_timeline.h"

#include <algorithm>

namespace scene_bench {

namespace {

using kiv::BlockClock;

double ms(BlockClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the calling thread did during one call, and what the helpers did, in ms.
enum Part {
    call,           // the whole call
    starting,       // from the call's start until the helpers were started
    before_first,   // from then until the first write
    writing,        // inside the write of finished blocks
    waiting,        // waiting for a helper's block
    own_format,     // formatting blocks itself
    handing_over,   // between blocks, neither waiting nor formatting: the hand-over
    joining,        // from the last write's end until the helpers had ended
    freeing,        // from then until the call's return
    helper_format,  // formatting on helper threads, all helpers together
    // Not a part but their number; it sizes Account::ms, so new parts go before it and into
    // print_account.
    kParts
};

struct Account {
    double ms[kParts] = {};
    std::size_t bytes = 0;
    std::size_t blocks = 0;
    std::size_t own_blocks = 0;

    void add(const Account& a) {
        for (int p = 0; p < kParts; ++p) ms[p] += a.ms[p];
        bytes += a.bytes;
        blocks += a.blocks;
        own_blocks += a.own_blocks;
    }
};

Account account_of(const kiv::BlockRunTiming& run) {
    Account a;
    a.ms[call] = ms(run.end - run.start);
    a.blocks = run.blocks.size();
    // front() and back() below need at least one block, so a run without blocks reports only its
    // whole time.
    if (run.blocks.empty()) return a;
    a.ms[starting] = ms(run.started - run.start);
    a.ms[before_first] = ms(run.blocks.front().write_start - run.started);
    a.ms[joining] = ms(run.joined - run.blocks.back().write_end);
    a.ms[freeing] = ms(run.end - run.joined);
    for (std::size_t k = 0; k < run.blocks.size(); ++k) {
        const kiv::BlockTiming& b = run.blocks[k];
        a.bytes += b.size;
        a.ms[writing] += ms(b.write_end - b.write_start);
        const double wait = ms(b.wait_end - b.wait_start);
        a.ms[waiting] += wait;
        const double format = ms(b.format_end - b.format_start);
        // Formatter 0 is the calling thread; other numbers are helpers, whose time runs beside the
        // calling thread's and is kept apart.
        if (b.formatter == 0) {
            a.ms[own_format] += format;
            ++a.own_blocks;
        } else {
            a.ms[helper_format] += format;
        }
        // The first block has no earlier write to measure from; the time up to its write is in
        // before_first.
        if (k > 0) {
            // From the last write's end to this write's start. If that is 5 ms with 2 ms of
            // waiting and 1 ms of own formatting, 2 ms are handing over. A helper's formatting is
            // not subtracted, as it did not occupy this thread.
            const double turn = ms(b.write_start - run.blocks[k - 1].write_end);
            a.ms[handing_over] += turn - wait - (b.formatter == 0 ? format : 0);
        }
    }
    return a;
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void print_account(const char* what, const Account& a) {
    const double* t = a.ms;
    // The rate is MiB per ms times 1000: 3 MiB in 2 ms print as 1500 MiB/s. Without any writing
    // time it prints 0 instead of dividing by zero.
    std::printf(
        "%-10s %6.1f MiB %4zu blocks %7.2f ms: starting helpers %4.2f, to the first "
        "write %4.2f, writing %6.2f (%4.0f MiB/s), waiting %5.2f, own formatting %5.2f "
        "(%zu blocks), handing over %5.2f, joining %4.2f, freeing %4.2f; helpers "
        "formatted %zu blocks in %6.2f ms of threads\n",
        what, mib(a.bytes), a.blocks, t[call], t[starting], t[before_first], t[writing],
        t[writing] > 0 ? mib(a.bytes) / t[writing] * 1000 : 0.0, t[waiting], t[own_format],
        a.own_blocks, t[handing_over], t[joining], t[freeing], a.blocks - a.own_blocks,
        t[helper_format]);
}

}  // namespace

void print_block_account(const std::vector<kiv::BlockRunTiming>& runs, BlockClock::time_point start,
                         BlockClock::time_point end, std::FILE* blocks_out) {
    Account total;
    unsigned helpers = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Account a = account_of(runs[r]);
        char what[32];
        std::snprintf(what, sizeof what, "array %zu", r);
        print_account(what, a);
        total.add(a);
        // Runs add up in time but not in helpers, so the largest number is kept.
        helpers = std::max(helpers, runs[r].helpers);
    }
    print_account("arrays", total);
    const double whole = ms(end - start);
    // The rest is what the write spent outside these runs.
    std::printf(
        "timeline   the write %.2f ms: %zu long arrays %.2f ms on up to %u helpers, the "
        "rest %.2f ms\n",
        whole, runs.size(), total.ms[call], helpers, whole - total.ms[call]);
    if (!blocks_out) return;
    std::fprintf(blocks_out,
                 "array\tblock\tformatter\tbytes\tformat_start\tformat_end\twait_start\t"
                 "wait_end\twrite_start\twrite_end\n");
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t k = 0; k < runs[r].blocks.size(); ++k) {
            const kiv::BlockTiming& b = runs[r].blocks[k];
            // Equal wait times mean no wait took place; both columns then show 0 instead of an
            // offset from the start.
            const bool waited = b.wait_end != b.wait_start;
            std::fprintf(blocks_out, "%zu\t%zu\t%u\t%zu\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", r,
                         k, b.formatter, b.size, ms(b.format_start - start),
                         ms(b.format_end - start), waited ? ms(b.wait_start - start) : 0.0,
                         waited ? ms(b.wait_end - start) : 0.0, ms(b.write_start - start),
                         ms(b.write_end - start));
        }
    }
}

}  // namespace scene_bench
