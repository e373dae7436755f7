// The tools' messages quote outside input (file names, names read from scenes and models, texts of
// a trace): shown raw, an escape sequence in one could retitle or reprogram the user's terminal, or
// hide the rest of the line.
#pragma once

#include <string>
#include <string_view>

namespace terminal_text {

// The text with every control character (C0, DEL and C1) as its "\u" escape, and every byte that
// is not part of well-formed UTF-8 as "\x" and two hexadecimal digits; other characters as they
// are.
std::string printable(std::string_view text);

}  // namespace terminal_text
