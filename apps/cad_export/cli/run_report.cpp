/*
 * Builds the report text of a run and works out its exit status. The records come from to_json,
 * and the summary is counted over the same results in one pass, so the two agree. The Options
 * overload turns the options into JSON and calls the JSON overload, which merge_reports uses
 * directly because it has only the options of a report it read. report_options gives the same
 * member on its own, for a resumed run to compare with.
 */
#include "run_report.h"

#include <csignal>
#include <nlohmann/json.hpp>

#include "exit_status.h"

namespace cad {

using nlohmann::json;

// The order is by rank, not by number; on equal rank a stays. graver(kExitInputRefused,
// kExitFacesLeftOut) compares 2 with 1 and gives kExitInputRefused.
int graver(int a, int b) {
    auto rank = [](int status) {
        return status == kExitNotWritten     ? 3
               : status == kExitInputRefused ? 2
               : status == kExitFacesLeftOut ? 1
                                             : 0;
    };
    return rank(b) > rank(a) ? b : a;
}

namespace {

json signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return nullptr;
    }
}

json options_json(const Options& options, const RunFacts& run) {
    const ExportOptions& e = options.exporting;
    // A deflection of zero or less is written as null, and so is a relative one beside a positive
    // linear one: at most one of the two has a number.
    auto positive = [](double value) { return value > 0 ? json(value) : json(nullptr); };
    // The gzip limit is bytes >> 20, whole MiB rounded down: 268435456 gives 256.
    json o = {{"surfaces", e.surfaces == SurfaceMode::Nurbs ? "nurbs" : "mesh"},
              {"linear_deflection", positive(e.linear_deflection)},
              {"relative_deflection",
               e.linear_deflection > 0 ? json(nullptr) : positive(e.relative_deflection)},
              {"angular_deflection", e.angular_deflection},
              {"gzip_limit_mib", options.limits.max_inflated_bytes >> 20},
              {"serial", !e.parallel},
              {"camera", e.camera},
              {"recursive", options.recursive},
              {"output_dir", nullptr},
              {"live_model", nullptr},
              {"jobs", run.workers}};
    // Both keys exist as null beforehand, so they are present whether set or not; put_name
    // replaces the null and may add a _hex member.
    if (!options.output_dir.empty()) put_name(o, "output_dir", options.output_dir);
    if (!options.live_model.empty()) put_name(o, "live_model", options.live_model);
    return o;
}

}  // namespace

int run_status(const std::vector<FileResult>& results) {
    int status = kExitComplete;
    for (const FileResult& r : results)
        status = r.status > 128 ? r.status : graver(status, r.status);
    return status;
}

json report_options(const Options& options, const RunFacts& run) {
    return options_json(options, run);
}

std::string report_text(const std::vector<FileResult>& results, const Options& options,
                        const RunFacts& run) {
    return report_text(results, options_json(options, run), run, MissingInputs());
}

std::string report_text(const std::vector<FileResult>& results, const json& options,
                        const RunFacts& run, const MissingInputs& missing) {
    json files = json::array();
    // The keys are the tokens of status_token and start as numbers, since the loop reads the old
    // count with get before adding one.
    json statuses = {{"complete", 0},      {"faces_left_out", 0}, {"not_written", 0},
                     {"input_refused", 0}, {"interrupted", 0},    {"missing", missing.inputs}};
    long long scenes = 0, left_out = 0, triangles = 0;
    const bool shared = run.share.count > 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const FileResult& r = results[i];
        files.push_back(to_json(r));
        if (shared && i < run.batch_index.size()) files.back()["batch_index"] = run.batch_index[i];
        json& count = statuses[status_token(r.status)];
        count = count.get<long long>() + 1;
        // A scene with faces left out is still a scene. failures is inputs - scenes, so it takes
        // in refused, interrupted and missing inputs: 3 complete, 1 with faces left out, 1 not
        // written and 2 missing make 7 inputs, 4 scenes and 3 failures.
        scenes += r.status == kExitComplete || r.status == kExitFacesLeftOut;
        left_out += r.faces_left_out;
        triangles += r.triangles;
    }
    const long long inputs = static_cast<long long>(results.size()) + missing.inputs;
    int status = run_status(results);
    // An input without a record is never a success.
    if (missing.inputs > 0 && status < 128) status = graver(status, kExitNotWritten);
    // Comes last, as a signal to the run overrides what the inputs came to: SIGINT, 2, gives 130.
    if (run.interrupted_by) status = 128 + run.interrupted_by;
    const json share = shared ? json{{"index", run.share.index},
                                     {"count", run.share.count},
                                     {"batch_inputs", run.batch_inputs},
                                     {"inputs", results.size()}}
                              : json(nullptr);
    const json report = {{"report_version", kReportVersion},
                         {"tool", {{"name", "cad_export"}, {"version", CAD_EXPORT_VERSION}}},
                         {"options", options},
                         {"share", share},
                         {"files", files},
                         {"summary",
                          {{"inputs", inputs},
                           {"statuses", statuses},
                           {"scenes", scenes},
                           {"failures", inputs - scenes},
                           {"faces_left_out", left_out},
                           {"triangles", triangles},
                           {"exit_status", status},
                           {"seconds", run.seconds},
                           {"interrupted_by", signal_name(run.interrupted_by)},
                           {"missing_shares", missing.shares}}}};
    return json_text(report, 1) + "\n";
}

}  // namespace cad
