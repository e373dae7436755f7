#include <windows.h>

#include "kiv_clock.h"

namespace kiv {

// The user's default locale, no flags, and a format whose colons are literal.
bool local_time_text(std::string& text) {
    char buffer[200];
    const int n = GetTimeFormatA(0x400, 0, nullptr, "HH':'mm':'ss", buffer, sizeof buffer);
    if (n == 0) return false;
    text.assign(buffer);
    return true;
}

std::uint32_t tick_count_ms() { return GetTickCount(); }

}  // namespace kiv
