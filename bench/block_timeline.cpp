#include "block_timeline.h"

#include <algorithm>

namespace scene_bench {

namespace {

using kiv::BlockClock;

double ms(BlockClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the calling thread did during one call, and what the helpers did.
struct Account {
    double call = 0;          // the whole call
    double before_first = 0;  // from the call's start to its first write
    double writing = 0;       // inside the write of finished blocks
    double waiting = 0;       // waiting for a helper's block
    double own_format = 0;    // formatting blocks itself
    double after_last = 0;    // from the last write's end to the call's return (joining)
    double helper_format = 0; // formatting on helper threads, all helpers together
    std::size_t bytes = 0;
    std::size_t blocks = 0;
    std::size_t own_blocks = 0;

    void add(const Account& a) {
        call += a.call;
        before_first += a.before_first;
        writing += a.writing;
        waiting += a.waiting;
        own_format += a.own_format;
        after_last += a.after_last;
        helper_format += a.helper_format;
        bytes += a.bytes;
        blocks += a.blocks;
        own_blocks += a.own_blocks;
    }
};

Account account_of(const kiv::BlockRunTiming& run) {
    Account a;
    a.call = ms(run.end - run.start);
    a.blocks = run.blocks.size();
    if (run.blocks.empty()) return a;
    a.before_first = ms(run.blocks.front().write_start - run.start);
    a.after_last = ms(run.end - run.blocks.back().write_end);
    for (const kiv::BlockTiming& b : run.blocks) {
        a.bytes += b.size;
        a.writing += ms(b.write_end - b.write_start);
        a.waiting += ms(b.wait_end - b.wait_start);
        const double format = ms(b.format_end - b.format_start);
        if (b.formatter == 0) {
            a.own_format += format;
            ++a.own_blocks;
        } else {
            a.helper_format += format;
        }
    }
    return a;
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void print_account(const char* what, const Account& a) {
    const std::size_t helper_blocks = a.blocks - a.own_blocks;
    std::printf("%-10s %6.1f MiB %4zu blocks %7.2f ms: before first write %5.2f, writing %6.2f "
                "(%4.0f MiB/s), waiting %5.2f, own formatting %5.2f (%zu blocks), after last "
                "write %4.2f; helpers formatted %zu blocks in %6.2f ms of threads\n",
                what, mib(a.bytes), a.blocks, a.call, a.before_first, a.writing,
                a.writing > 0 ? mib(a.bytes) / a.writing * 1000 : 0.0, a.waiting, a.own_format,
                a.own_blocks, a.after_last, helper_blocks, a.helper_format);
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
        helpers = std::max(helpers, runs[r].helpers);
    }
    print_account("arrays", total);
    const double whole = ms(end - start);
    std::printf("timeline   the write %.2f ms: %zu long arrays %.2f ms on up to %u helpers, the "
                "rest %.2f ms\n",
                whole, runs.size(), total.call, helpers, whole - total.call);
    if (!blocks_out) return;
    std::fprintf(blocks_out, "array\tblock\tformatter\tbytes\tformat_start\tformat_end\twait_start\t"
                             "wait_end\twrite_start\twrite_end\n");
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t k = 0; k < runs[r].blocks.size(); ++k) {
            const kiv::BlockTiming& b = runs[r].blocks[k];
            const bool waited = b.wait_end != b.wait_start;
            std::fprintf(blocks_out, "%zu\t%zu\t%u\t%zu\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", r, k,
                         b.formatter, b.size, ms(b.format_start - start), ms(b.format_end - start),
                         waited ? ms(b.wait_start - start) : 0.0,
                         waited ? ms(b.wait_end - start) : 0.0, ms(b.write_start - start),
                         ms(b.write_end - start));
        }
    }
}

}  // namespace scene_bench
