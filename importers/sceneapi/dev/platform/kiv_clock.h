// The wall clock and the tick count behind the log's time stamps (part of the platform seam).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The current local time as "HH:MM:SS" (24-hour, two digits each, colons whatever the locale).
// False, with `text` untouched, when the time cannot be formatted.
bool local_time_text(std::string& text);
// Milliseconds since an arbitrary start, wrapping at 32 bits like the system's tick count.
std::uint32_t tick_count_ms();

}  // namespace kiv
