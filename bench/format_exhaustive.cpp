// Checks format_g(float) against snprintf("%g") of the float widened to double, on all cores.
//
//   format_exhaustive [COUNT | all | ints] [SEED]
//
// Without "all": every float of several whole binades (both signs), then COUNT random bit
// patterns (default 300000000) from SEED. With "all": every one of the 2^32 bit patterns.
// With "ints": format_uint against "%u" and format_int against "%d" for every 32-bit value.
// Prints each mismatch (the first 100), a line per phase and a final line with the count checked;
// the exit status is 1 when anything differed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivnumber_format.h"

namespace {

// Compares the formatters with snprintf by giving each phase a range of indices and a pure rule
// that turns an index into a 32-bit pattern. main lists the phases and runs them one after another
// on a single Checker, whose workers claim chunks of indices from a shared counter, derive the
// bits, format them both ways and compare the texts. As a pattern depends on nothing but its phase
// and index, the set of values tested is the same for every thread count and schedule. The
// mismatch total runs on across phases, so main subtracts the value from before a phase to get
// that phase's share.
enum class Kind { every, binade, random, every_uint, every_int };

// Covers the indices 0 to count - 1. The exponent is read for a binade only and the seed for the
// random kind only; the other kinds leave both at 0.
struct Phase {
    Kind kind;
    std::uint64_t count;
    std::uint32_t exponent = 0;  // the biased exponent of a binade
    std::uint64_t seed = 0;
};

// The arithmetic relies on unsigned wrap-around modulo 2^64. It keeps no state, so threads can
// call it for different indices without sharing a generator.
std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

std::uint32_t bits_at(const Phase& phase, std::uint64_t i) {
    switch (phase.kind) {
        case Kind::every:
        case Kind::every_uint:
        case Kind::every_int:
            return static_cast<std::uint32_t>(i);
        case Kind::binade:
            // Bit 23 of the index becomes the sign and the low 23 bits the mantissa, so 2^24
            // indices cover both signs of a binade. With exponent 127, index 0 gives 0x3F800000
            // (1.0) and index 0x800000 gives 0xBF800000 (-1.0).
            return static_cast<std::uint32_t>((i >> 23) << 31 | phase.exponent << 23 |
                                              (i & 0x7FFFFF));
        case Kind::random:
            break;
    }
    // Seed and index are added, so seeds 1 and 2 walk the same sequence shifted by one place.
    // Patterns may repeat within a phase: the count is of checks, not of distinct floats.
    return static_cast<std::uint32_t>(splitmix64(phase.seed + i) >> 32);
}

std::string describe(const Phase& phase) {
    char text[96];
    switch (phase.kind) {
        case Kind::every:
            return "every bit pattern";
        case Kind::every_uint:
            return "every unsigned int";
        case Kind::every_int:
            return "every int";
        case Kind::binade:
            if (phase.exponent == 0) return "subnormals and zeros";
            if (phase.exponent == 255) return "infinities and nans";
            // The bias of 127 is taken off for the lower bound, and the upper bound is the next
            // power of two: exponent 130 prints as [8, 16).
            std::snprintf(text, sizeof text, "binade +-[%g, %g)",
                          std::ldexp(1.0, static_cast<int>(phase.exponent) - 127),
                          std::ldexp(1.0, static_cast<int>(phase.exponent) - 126));
            return text;
        case Kind::random:
            break;
    }
    std::snprintf(text, sizeof text, "random bit patterns (seed %llu)",
                  static_cast<unsigned long long>(phase.seed));
    return text;
}

class Checker {
  public:
    std::uint64_t mismatches() const { return mismatches_; }

    // Joins every worker before returning, which keeps the phase and the counter alive for the
    // lambdas that hold them by reference and makes the mismatch count final for this phase.
    void run(const Phase& phase, unsigned threads) {
        std::atomic<std::uint64_t> next{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back([&] { check(phase, next); });
        for (std::thread& w : workers) w.join();
    }

  private:
    static constexpr std::uint64_t kChunk = std::uint64_t{1} << 16;
    static constexpr std::uint64_t kMaxPrinted = 100;

    void check(const Phase& phase, std::atomic<std::uint64_t>& next) {
        char ours[kiv::numfmt::kMaxG];
        char expected[64];
        for (;;) {
            // Each worker runs past the end once and then leaves, so the counter finishes above
            // the count. A count of 0 ends every worker on its first claim.
            const std::uint64_t begin = next.fetch_add(kChunk);
            if (begin >= phase.count) return;
            // The last chunk may be short: of 300000000 indices, 4577 full chunks take 299958272
            // and the last one holds 41728.
            const std::uint64_t end = std::min(begin + kChunk, phase.count);
            for (std::uint64_t i = begin; i < end; ++i) {
                const std::uint32_t bits = bits_at(phase, i);
                std::size_t n;
                int m;
                if (phase.kind == Kind::every_uint) {
                    // The formatter returns the end of its text, so the length comes from the
                    // pointer difference and not from a terminator.
                    n = static_cast<std::size_t>(kiv::numfmt::format_uint(ours, bits) - ours);
                    m = std::snprintf(expected, sizeof expected, "%u", bits);
                } else if (phase.kind == Kind::every_int) {
                    const auto value = static_cast<std::int32_t>(bits);
                    n = static_cast<std::size_t>(kiv::numfmt::format_int(ours, value) - ours);
                    m = std::snprintf(expected, sizeof expected, "%d", value);
                } else {
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    n = static_cast<std::size_t>(kiv::numfmt::format_g(ours, value) - ours);
                    // Every float has an exact double, so widening does not change the number that
                    // snprintf rounds.
                    m = std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
                }
                // Lengths are compared first, so memcmp never looks beyond the text of either
                // buffer.
                if (n == static_cast<std::size_t>(m) && std::memcmp(ours, expected, n) == 0)
                    continue;
                report(bits, std::string(ours, n), expected);
            }
        }
    }

    void report(std::uint32_t bits, const std::string& ours, const char* expected) {
        // Counts before the limit is tested, so the total stays exact after printing stops. The
        // atomic increment hands each mismatch its own number, so no more than 100 get through
        // even when several threads report at once.
        if (++mismatches_ > kMaxPrinted) return;
        const std::lock_guard<std::mutex> lock(print_mutex_);
        std::printf("mismatch 0x%08x: ours \"%s\", snprintf \"%s\"\n", bits, ours.c_str(),
                    expected);
    }

    std::atomic<std::uint64_t> mismatches_{0};
    std::mutex print_mutex_;
};

// Accepts the text only when digits were read and nothing follows them: "12x" and an empty
// argument are refused. The count is overwritten even then.
bool parse_count(const char* text, std::uint64_t& count) {
    char* end = nullptr;
    count = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t random_count = 300000000;
    std::uint64_t seed = 1;
    const bool every = argc > 1 && std::strcmp(argv[1], "all") == 0;
    const bool ints = argc > 1 && std::strcmp(argv[1], "ints") == 0;
    // The order matters: "all" and "ints" short-circuit before parse_count would refuse them as
    // numbers.
    const bool usable = argc <= 3 &&
                        (argc < 2 || every || ints || parse_count(argv[1], random_count)) &&
                        (argc < 3 || parse_count(argv[2], seed));
    if (!usable) {
        std::fprintf(stderr, "usage: %s [COUNT | all] [SEED]\n", argv[0]);
        // Differs from the 1 that stands for mismatches, so a script can tell bad usage from a
        // failed check.
        return 2;
    }

    std::vector<Phase> phases;
    if (ints) {
        phases.push_back({Kind::every_uint, std::uint64_t{1} << 32});
        phases.push_back({Kind::every_int, std::uint64_t{1} << 32});
    } else if (every) {
        phases.push_back({Kind::every, std::uint64_t{1} << 32});
    } else {
        // Subnormals, the binades holding 1e-5, 1e-4, 10 and 1e6, [1, 2), the integers of
        // [2^23, 2^24), the top binade and the non-finite values.
        for (std::uint32_t e : {0u, 110u, 113u, 127u, 130u, 146u, 150u, 254u, 255u})
            phases.push_back({Kind::binade, std::uint64_t{1} << 24, e});
        phases.push_back({Kind::random, random_count, 0, seed});
    }

    // hardware_concurrency may return 0 when the number is unknown; one worker is then used, as
    // with none nothing would be checked.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    Checker checker;
    std::uint64_t checked = 0;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    for (const Phase& phase : phases) {
        const auto phase_started = Clock::now();
        const std::uint64_t before = checker.mismatches();
        checker.run(phase, threads);
        checked += phase.count;
        const std::chrono::duration<double> took = Clock::now() - phase_started;
        std::printf("%s: %llu checked, %llu mismatches, %.1f s\n", describe(phase).c_str(),
                    static_cast<unsigned long long>(phase.count),
                    static_cast<unsigned long long>(checker.mismatches() - before), took.count());
        // Shows each phase as it ends even when the output goes to a pipe or a file, where stdout
        // is usually fully buffered.
        std::fflush(stdout);
    }
    const std::chrono::duration<double> took = Clock::now() - started;
    std::printf("checked %llu %s against snprintf: %llu mismatches, %.1f s on %u threads\n",
                static_cast<unsigned long long>(checked), ints ? "integers" : "floats",
                static_cast<unsigned long long>(checker.mismatches()), took.count(), threads);
    return checker.mismatches() == 0 ? 0 : 1;
}
