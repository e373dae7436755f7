/*
 * Carries the result of one export to JSON and back, and gathers many results into a report. A
 * single record layout serves both the text for one result and the entries of the report, so a key
 * changed in record must also be changed in from_json_text. The reader takes the numeric exit
 * status and ignores the word beside it, which is derived from that number.
 */
#include "file_result.h"

#include <nlohmann/json.hpp>

#include "cli.h"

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
            // By the shell convention, a process ended by a signal reports 128 plus the signal's
            // number, so 130 stands for signal 2, an interrupt from the keyboard.
            return status > 128 ? "interrupted" : "failed";
    }
}

namespace {

// The counts become null when nothing was exported, so that a reader can tell this from an export
// whose counts are zero. from_json_text restores the exported flag from the same distinction.
json record(const FileResult& r) {
    json counts = {{"parts", r.parts},         {"placements", r.placements},
                   {"faces", r.faces},         {"materials", r.materials},
                   {"surfaces", r.surfaces},   {"faces_meshed", r.faces_meshed},
                   {"triangles", r.triangles}, {"faces_left_out", r.faces_left_out}};
    return {{"input", r.input},
            {"output", r.output},
            {"status", status_word(r.status)},
            {"exit_status", r.status},
            {"counts", r.exported ? counts : json(nullptr)},
            {"seconds",
             {{"read", r.seconds.read},
              {"convert", r.seconds.convert},
              {"mesh", r.seconds.mesh},
              {"write", r.seconds.write},
              {"total", r.seconds.total}}},
            {"messages", r.messages}};
}

}  // namespace

std::string to_json_text(const FileResult& result) { return record(result).dump(); }

bool from_json_text(const std::string& text, FileResult& r) {
    // With exceptions turned off here, text that does not parse gives a discarded value, which is
    // not an object and fails the next test.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    // A missing key or a value of the wrong type throws and ends in false. Fields read before that
    // point are already overwritten, so after a false result r may be a mixture of old and new
    // values.
    try {
        r.input = j.at("input").get<std::string>();
        r.output = j.at("output").get<std::string>();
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
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

std::string report_text(const std::vector<FileResult>& results, double seconds) {
    json files = json::array();
    int written = 0, failed = 0;
    long long left_out = 0;
    for (const FileResult& r : results) {
        files.push_back(record(r));
        // A scene with faces left out still counts as written, so each result adds to exactly one
        // of the two sums. One complete, one with 4 faces left out and one refused give 2 scenes,
        // 1 failure and 4 faces left out.
        written += r.status == kExitComplete || r.status == kExitFacesLeftOut;
        failed += !(r.status == kExitComplete || r.status == kExitFacesLeftOut);
        left_out += r.faces_left_out;
    }
    const json report = {{"files", files},
                         {"summary",
                          {{"files", results.size()},
                           {"scenes", written},
                           {"failures", failed},
                           {"faces_left_out", left_out},
                           {"seconds", seconds}}}};
    return report.dump(1) + "\n";
}

}  // namespace cad
