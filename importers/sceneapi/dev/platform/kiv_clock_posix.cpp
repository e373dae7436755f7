/*
 * Implements both clocks on POSIX calls: the time text follows the system's calendar clock, while
 * the tick count reads a monotonic clock that setting the time does not turn back.
 */
#include <time.h>

#include <ctime>

#include "kiv_clock.h"

namespace kiv {

bool local_time_text(std::string& text) {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (now == static_cast<std::time_t>(-1) || !::localtime_r(&now, &local)) return false;
    char buffer[200];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    if (n == 0) return false;
    text.assign(buffer, n);
    return true;
}

std::uint32_t tick_count_ms() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 12 s and 345678901 ns give 12345 ms.
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

}  // namespace kiv
