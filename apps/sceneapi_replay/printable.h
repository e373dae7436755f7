// The replay's messages quote texts of the trace, which is outside input: shown raw, an escape
// sequence in one could retitle or reprogram the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace sceneapi::replay {

// The text with every control character (C0, DEL and C1) as its "\u" escape, and every byte that
// is not part of well-formed UTF-8 as "\x" and two hexadecimal digits; other characters as they
// are.
std::string printable(std::string_view text);

}  // namespace sceneapi::replay
