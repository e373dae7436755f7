// What the export of one input came to: its status, counts, times per phase and messages; the
// record of the JSON report and the text a worker process hands back.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace cad {

struct PhaseTimes {
    double read = 0, convert = 0, mesh = 0, write = 0, total = 0;  // seconds
};

struct FileResult {
    std::string input, output;
    int status = 0;         // the exit status this input alone would give
    bool exported = false;  // the counts below hold
    int parts = 0, placements = 0, faces = 0, materials = 0, surfaces = 0, faces_meshed = 0;
    int faces_left_out = 0;
    long long triangles = 0;
    PhaseTimes seconds;
    std::vector<std::string> messages;  // the problems and the failure, as printed
};

// The status in words, for people: "written", "faces left out", "not written", ...
std::string status_word(int status);
// The status as the report's token: "complete", "faces_left_out", "not_written", "input_refused"
// or "interrupted" (128 + a signal).
std::string status_token(int status);

// Sets member key to the name. A name that is valid UTF-8 goes as it is; else each byte outside
// valid UTF-8 becomes U+FFFD there, and key + "_hex" holds the name's exact bytes (two lowercase
// hexadecimal digits each), so that the file can be found again.
void put_name(nlohmann::json& object, const std::string& key, const std::string& name);
// The report's record of one input.
nlohmann::json to_json(const FileResult& result);
// JSON as text, any byte outside valid UTF-8 written as U+FFFD (never a failure).
std::string json_text(const nlohmann::json& value, int indent = -1);

// The record as the text a worker hands back.
std::string to_json_text(const FileResult& result);
// False when the text is no record (a worker that ended before handing one back).
bool from_json_text(const std::string& text, FileResult& result);

}  // namespace cad
