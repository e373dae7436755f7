#include "json_text.h"

#include <nlohmann/json.hpp>

namespace inspect {

bool to_json_text(std::string& name) {
    // nlohmann's own UTF-8 reading, with its replacing handler: the same rule as its dump.
    const std::string dumped =
        nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string text = nlohmann::json::parse(dumped).get<std::string>();
    if (text == name) return false;
    name = std::move(text);
    return true;
}

}  // namespace inspect
