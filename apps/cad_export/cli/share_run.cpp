/*
 * Carries a batch through --shard and --resume. share_options_mistake names options that do not go
 * together, and take_share splits the batch into jobs to convert and records kept from an earlier
 * report. print_share_list shows that selection; share_results joins the kept records with the new
 * ones in batch order and fills in the RunFacts a report needs. The index vectors of ShareRun run
 * parallel to its jobs and kept records and carry each input's place in the batch from take_share
 * to share_results.
 */
#include "share_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "cli.h"
#include "shard.h"
#include "terminal_text.h"

namespace cad {

using nlohmann::json;

namespace {

// An input that is empty, "-" or of unreadable size counts as 0 bytes, so it still gets a share.
// The split follows these sizes, so the shares fit together only where each run sees the same
// ones.
std::uint64_t size_of(const std::string& input) {
    if (input.empty() || input == "-") return 0;
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(input), failed);
    return failed ? 0 : static_cast<std::uint64_t>(size);
}

// The options member without the workers' count, which a share or a resumed run may change.
json settings_of(json options) {
    if (options.is_object()) options.erase("jobs");
    return options;
}

bool read_report(const std::string& path, json& report, std::string& error) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The state of in shows a failed open; an empty file passes here and is refused below, as its
    // text does not parse.
    if (!in) return error = path + ": cannot be read", false;
    report = json::parse(text.str(), nullptr, false);
    if (!report.is_object() || report.value("report_version", 0) != kReportVersion ||
        !report.contains("files") || !report["files"].is_array() || !report.contains("options"))
        return error =
                   path + ": not a cad_export report of version " + std::to_string(kReportVersion),
               false;
    return true;
}

// The finished records of the report at path by their input's name: all but the interrupted.
bool finished_records(const std::string& path, const Options& options,
                      std::map<std::string, FileResult>& records, std::string& error) {
    json report;
    if (!read_report(path, report, error)) return false;
    // Its default worker count does not matter, as settings_of drops jobs on both sides.
    RunFacts run;
    if (settings_of(report["options"]) != settings_of(report_options(options, run)))
        return error = path + " was made with other options: resume with the options of that run",
               false;
    for (const json& record : report["files"]) {
        FileResult r;
        if (!from_json_text(record.dump(), r))
            return error = path + ": a record cannot be read", false;
        // A failed input counts as finished and is not converted again. The key is the name's
        // exact bytes, which from_json_text restores; when a name occurs twice, the later record
        // stays.
        if (r.status <= 128) records[r.input] = std::move(r);
    }
    return true;
}

}  // namespace

std::string share_options_mistake(const Options& options) {
    if (options.merge_reports) {
        if (options.inputs.empty()) return "--merge-reports needs the reports of the shares";
        if (options.output.empty())
            return "--merge-reports writes the merged report to -o FILE, which is not given";
        if (options.recursive || !options.live_model.empty() || !options.output_dir.empty() ||
            !options.report.empty() || !options.preview.empty() || options.share.count > 0 ||
            options.list || !options.resume.empty() || options.jobs > 0)
            return "--merge-reports takes the reports and -o only";
        return "";
    }
    // --shard and --resume have the same limits; when both are given, the messages that name one
    // option name --shard.
    const bool shared = options.share.count > 0;
    if ((shared || !options.resume.empty()) && !options.output.empty())
        return std::string(shared ? "--shard" : "--resume") +
               " works on a batch: not with -o, which names one scene";
    if ((shared || !options.resume.empty()) && !options.live_model.empty())
        return std::string(shared ? "--shard" : "--resume") + " and --live exclude each other";
    if ((shared || !options.resume.empty()) && !options.preview.empty())
        return "--preview draws one scene: not with --shard or --resume";
    return "";
}

bool take_share(const Options& options, const std::vector<Job>& batch, ShareRun& share,
                std::string& error) {
    std::vector<SizedInput> sized;
    for (const Job& job : batch) sized.push_back({job.input, size_of(job.input)});
    // Computed over the whole batch, also for a resumed run, so that the split does not depend on
    // what is finished. Without --shard the count is 0 and the loop below does not look at the
    // shares.
    const std::vector<unsigned> shares = assign_shares(sized, options.share.count);
    std::map<std::string, FileResult> finished;
    if (!options.resume.empty() && !finished_records(options.resume, options, finished, error))
        return false;
    // Cleared only after the report was read, so a failure leaves share as it was.
    share = ShareRun();
    share.batch_inputs = batch.size();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        share.batch_bytes += sized[i].size;
        // assign_shares counts from 0 and index from 1. With shares 0, 1, 1, 2, 0 and --shard 2/3,
        // places 1 and 2 stay; if the input at 1 is finished, kept_index is {1} and job_index {2}.
        if (options.share.count > 0 && shares[i] != options.share.index - 1) continue;
        const auto record = finished.find(batch[i].input);
        if (record != finished.end()) {
            share.kept.push_back(std::move(record->second));
            share.kept_index.push_back(i);
            // One record serves one input: a second job of the same name is converted.
            finished.erase(record);
            continue;
        }
        share.jobs.push_back(batch[i]);
        share.job_index.push_back(i);
        share.job_size.push_back(sized[i].size);
    }
    return true;
}

void print_share_list(const Options& options, const ShareRun& share) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < share.jobs.size(); ++i) {
        bytes += share.job_size[i];
        std::printf("%llu\t%s\n", static_cast<unsigned long long>(share.job_size[i]),
                    terminal_text::printable(share.jobs[i].input).c_str());
    }
    // Flushed before the summary goes to stderr, so the list comes first where both streams end up
    // in one place.
    std::fflush(stdout);
    std::string of = options.share.count > 0 ? "share " + std::to_string(options.share.index) +
                                                   "/" + std::to_string(options.share.count) + ": "
                                             : std::string();
    std::fprintf(stderr,
                 "cad_export: %s%zu inputs, %llu bytes, of the batch's %zu inputs, %llu bytes",
                 of.c_str(), share.jobs.size(), static_cast<unsigned long long>(bytes),
                 share.batch_inputs, static_cast<unsigned long long>(share.batch_bytes));
    if (!share.kept.empty())
        std::fprintf(stderr, " (%zu more finished in %s)", share.kept.size(),
                     terminal_text::printable(options.resume).c_str());
    std::fprintf(stderr, "\n");
}

// The converted results have to be in the order of share.jobs. The records are moved out of
// share.kept, so this can be done once for a share.
std::vector<FileResult> share_results(const Options& options, ShareRun& share,
                                      std::vector<FileResult> converted, RunFacts& run) {
    std::vector<std::pair<std::size_t, FileResult>> placed;
    for (std::size_t i = 0; i < converted.size() && i < share.job_index.size(); ++i)
        placed.emplace_back(share.job_index[i], std::move(converted[i]));
    for (std::size_t i = 0; i < share.kept.size(); ++i)
        placed.emplace_back(share.kept_index[i], std::move(share.kept[i]));
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileResult> results;
    run.share = options.share;
    run.batch_inputs = share.batch_inputs;
    run.batch_index.clear();
    // batch_index is filled in step with results, as report_text pairs them by position; for the
    // example in take_share it becomes {1, 2}.
    for (auto& [index, result] : placed) {
        run.batch_index.push_back(index);
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace cad
