/*
 * Turns a FileResult into a JSON record and back, and its status into words or a report token.
 * put_name and get_name are a pair: the first adds a hexadecimal twin for a name that JSON text
 * cannot carry exactly, the second prefers that twin, so a file name survives the trip byte for
 * byte. Messages go through json_text, which replaces stray bytes instead of throwing. A member
 * that from_json_text reads has to stay in to_json under the same key and type, or the whole
 * record is refused.
 */
#include "file_result.h"

#include <nlohmann/json.hpp>

#include "exit_status.h"

namespace cad {

using nlohmann::json;

std::string status_word(int status) {
    switch (status) {
        case kExitComplete:
            return "written";
        case kExitNotWritten:
            return "not written";
        case kExitFacesLeftOut:
            return "faces left out";
        case kExitInputRefused:
            return "input refused";
        default:
            return status > 128 ? "interrupted" : "failed";
    }
}

// Unlike status_word, this has no separate token for an unknown status: above 128 it is
// interrupted, as 130 (128 + 2, SIGINT) is, and otherwise not_written. report_text counts under
// these tokens, so a new one needs its entry in the statuses object there.
std::string status_token(int status) {
    switch (status) {
        case kExitComplete:
            return "complete";
        case kExitFacesLeftOut:
            return "faces_left_out";
        case kExitInputRefused:
            return "input_refused";
        default:
            return status > 128 ? "interrupted" : "not_written";
    }
}

namespace {

// A trial dump decides: in its default strict mode nlohmann's dump throws type_error on a string
// that is not UTF-8.
bool valid_utf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that a byte from 0x80 up does not turn negative before the shift: 0xe9 gives
    // digits[14] and digits[9], "e9".
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// The bytes of a name put_name wrote: from its hexadecimal form when there is one.
bool get_name(const json& object, const std::string& key, std::string& name) {
    const auto hex = object.find(key + "_hex");
    if (hex == object.end()) return name = object.at(key).get<std::string>(), true;
    const std::string digits = hex->get<std::string>();
    if (digits.size() % 2 != 0) return false;
    name.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2)
        name += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return true;
}

}  // namespace

void put_name(json& object, const std::string& key, const std::string& name) {
    object[key] = name;
    if (!valid_utf8(name)) {
        object[key] = json::parse(json_text(name));  // each stray byte as U+FFFD
        object[key + "_hex"] = hex_of(name);
    }
}

std::string json_text(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

json to_json(const FileResult& r) {
    json counts = {{"parts", r.parts},         {"placements", r.placements},
                   {"faces", r.faces},         {"materials", r.materials},
                   {"surfaces", r.surfaces},   {"faces_meshed", r.faces_meshed},
                   {"triangles", r.triangles}, {"faces_left_out", r.faces_left_out}};
    json record = json::object();
    put_name(record, "input", r.input);
    put_name(record, "output", r.output);
    // update adds to the names already in the record. A result that was not exported gets null
    // counts rather than zeros, which is how from_json_text tells the two apart.
    record.update(json{{"status", status_token(r.status)},
                       {"exit_status", r.status},
                       {"counts", r.exported ? counts : json(nullptr)},
                       {"seconds",
                        {{"read", r.seconds.read},
                         {"convert", r.seconds.convert},
                         {"mesh", r.seconds.mesh},
                         {"write", r.seconds.write},
                         {"total", r.seconds.total}}},
                       {"messages", json::parse(json_text(r.messages))}});
    return record;
}

std::string to_json_text(const FileResult& result) { return json_text(to_json(result)); }

// The result is filled member by member, so after false it may be half set and is not to be used.
bool from_json_text(const std::string& text, FileResult& r) {
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    try {
        if (!get_name(j, "input", r.input) || !get_name(j, "output", r.output)) return false;
        // The number is what is read back; the status token is derived from it and ignored here.
        r.status = j.at("exit_status").get<int>();
        const json& counts = j.at("counts");
        r.exported = counts.is_object();
        if (r.exported) {
            r.parts = counts.at("parts").get<int>();
            r.placements = counts.at("placements").get<int>();
            r.faces = counts.at("faces").get<int>();
            r.materials = counts.at("materials").get<int>();
            r.surfaces = counts.at("surfaces").get<int>();
            r.faces_meshed = counts.at("faces_meshed").get<int>();
            r.triangles = counts.at("triangles").get<long long>();
            r.faces_left_out = counts.at("faces_left_out").get<int>();
        }
        const json& s = j.at("seconds");
        r.seconds = {s.at("read").get<double>(), s.at("convert").get<double>(),
                     s.at("mesh").get<double>(), s.at("write").get<double>(),
                     s.at("total").get<double>()};
        r.messages = j.at("messages").get<std::vector<std::string>>();
    } catch (const std::exception&) {  // json's, and std::stoi's on a digit that is not one
        return false;
    }
    return true;
}

}  // namespace cad
