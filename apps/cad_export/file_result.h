// What the export of one input came to: its status, counts, times per phase and messages; the
// record of the JSON report and the text a worker process hands back.
#pragma once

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

// The status in a word: "written", "faces left out", "not written", "input refused", ...
std::string status_word(int status);

std::string to_json_text(const FileResult& result);
// False when the text is no record (a worker that ended before handing one back).
bool from_json_text(const std::string& text, FileResult& result);
// The report: {"files": [...], "summary": {...}}, as text.
std::string report_text(const std::vector<FileResult>& results, double seconds);

}  // namespace cad
