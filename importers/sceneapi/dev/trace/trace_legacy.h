// Texts of format 1, whose writer kept a host text's unpaired surrogates as their \u escapes,
// which JSON parsers refuse. Before such a line is parsed, every backslash of a text is doubled
// so that the escapes lose their meaning to the parser; its texts are then unescaped here.
#pragma once

#include <string>
#include <string_view>

namespace sceneapi::trace {

// Whether the line holds an escape of a surrogate, which may be unpaired.
bool has_lone_surrogate_escape(std::string_view line);
std::string protect_surrogates(std::string_view line);

// A text of a protected line: each returns null, or what is wrong with it.
const char* read_legacy_wide(std::string_view text, std::u16string& out);
const char* read_legacy_narrow(std::string_view text, std::string& out);

}  // namespace sceneapi::trace
