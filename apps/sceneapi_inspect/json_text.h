// Names for JSON (glTF, stats --json), which holds only UTF-8 text. The rule: a name that is
// UTF-8 is kept as it is; in one that is not, each ill-formed byte sequence becomes U+FFFD, the
// replacement character (as nlohmann::json's replacing dump does).
#pragma once

#include <string>

namespace inspect {

// The name under that rule; true when it had to change.
bool to_json_text(std::string& name);

}  // namespace inspect
