/*
 * Joins the reports of a batch's shares into one. Each path is read into a ShareReport, and one
 * that cannot be used adds a line to the outcome instead. The readable ones must then agree on
 * count, inputs and options and must not overlap, or the merge stops with kExitInputRefused and no
 * text. Their finished records are sorted by place in the batch and handed to report_text with
 * whatever is missing, and the status and closing line are taken from the summary it wrote.
 */
#include "report_merge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli.h"
#include "file_result.h"
#include "run_report.h"

namespace cad {

using nlohmann::json;

namespace {

// One share's report, as read.
struct ShareReport {
    std::string path;
    unsigned index = 1, count = 1;
    std::size_t batch_inputs = 0, inputs = 0;
    json options;
    std::vector<FileResult> records;
    // Runs parallel to records: the place in the batch of each record, from 0.
    std::vector<std::size_t> batch_index;
    double seconds = 0;
};

std::string share_name(unsigned index, unsigned count) {
    return std::to_string(index) + "/" + std::to_string(count);
}

// False with why the file is no report of a share (it is then counted missing).
bool read_share(const std::string& path, ShareReport& share, std::string& why) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) return why = "cannot be read", false;
    std::ostringstream text;
    text << in.rdbuf();
    const json j = json::parse(text.str(), nullptr, false);
    if (!j.is_object()) return why = "not JSON (a report cut short?)", false;
    if (j.value("report_version", 0) != kReportVersion)
        return why = "not a cad_export report of version " + std::to_string(kReportVersion), false;
    try {
        share.path = path;
        share.options = j.at("options");
        const json& files = j.at("files");
        const json& of = j.at("share");
        if (of.is_null()) {
            // A run over the whole batch has a null share: its record i is input i of the batch,
            // and index and count keep their default 1/1.
            share.batch_inputs = share.inputs = files.size();
        } else {
            share.index = of.at("index").get<unsigned>();
            share.count = of.at("count").get<unsigned>();
            share.batch_inputs = of.at("batch_inputs").get<std::size_t>();
            share.inputs = of.at("inputs").get<std::size_t>();
        }
        if (share.index < 1 || share.index > share.count) return why = "its share is no K/N", false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            FileResult r;
            if (!from_json_text(files[i].dump(), r))
                return why = "record " + std::to_string(i) + " cannot be read", false;
            const std::size_t index =
                of.is_null() ? i : files[i].at("batch_index").get<std::size_t>();
            // merge_reports uses this index on a vector of batch_inputs flags without a further
            // check, so one outside has to be refused here.
            if (index >= share.batch_inputs)
                return why = "record " + std::to_string(i) + " lies outside the batch", false;
            share.records.push_back(std::move(r));
            share.batch_index.push_back(index);
        }
        // A report that holds fewer or more records than it states is refused whole, and its
        // share's inputs then count as missing.
        if (share.records.size() != share.inputs)
            return why = "it holds " + std::to_string(share.records.size()) +
                         " records of its share's " + std::to_string(share.inputs) + " inputs",
                   false;
        const json& summary = j.at("summary");
        share.seconds = summary.at("seconds").get<double>();
    } catch (const std::exception&) {
        return why = "not a cad_export report: a member is missing or of the wrong type", false;
    }
    return true;
}

// jobs is left out because the number of workers may differ from share to share; a difference in
// another option makes the shares clash.
json settings_of(json options) {
    options.erase("jobs");
    return options;
}

}  // namespace

MergedReport merge_reports(const std::vector<std::string>& paths) {
    MergedReport merged;
    std::vector<ShareReport> shares;
    for (const std::string& path : paths) {
        ShareReport share;
        std::string why;
        if (read_share(path, share, why))
            shares.push_back(std::move(share));
        else
            merged.lines.push_back(path + ": " + why + "; its share is counted missing");
    }
    if (shares.empty()) {
        merged.lines.push_back("no report of a share could be read: nothing merged");
        merged.status = kExitInputRefused;
        return merged;
    }
    // The shares of one batch: the same count, inputs and settings, each share once.
    const ShareReport& first = shares.front();
    // Points into shares, which must not grow from here on. Being ordered, it also yields the
    // shares by index.
    std::map<unsigned, const ShareReport*> by_index;
    for (const ShareReport& share : shares) {
        // A share enters by_index only once count, inputs and options match; emplace fails when
        // its index is held already, and the entry then still names the earlier report for the
        // message.
        std::string clash;
        if (share.count != first.count || share.batch_inputs != first.batch_inputs)
            clash = " is share " + share_name(share.index, share.count) + " of a batch of " +
                    std::to_string(share.batch_inputs) + " inputs, and " + first.path + " share " +
                    share_name(first.index, first.count) + " of " +
                    std::to_string(first.batch_inputs);
        else if (settings_of(share.options) != settings_of(first.options))
            clash = " was made with other options than " + first.path;
        else if (!by_index.emplace(share.index, &share).second)
            clash = " is share " + share_name(share.index, share.count) + " again, as is " +
                    by_index[share.index]->path;
        if (!clash.empty()) {
            merged.lines.push_back(share.path + clash + ": not one batch, nothing merged");
            merged.status = kExitInputRefused;
            return merged;
        }
    }
    std::vector<std::pair<std::size_t, FileResult>> placed;
    std::vector<bool> covered(first.batch_inputs, false);
    std::map<unsigned, std::size_t> stopped;  // the interrupted inputs of each share
    RunFacts run;
    // RunFacts starts at one worker; the sum below needs to start at none.
    run.workers = 0;
    for (const auto& [index, share] : by_index) {
        for (std::size_t i = 0; i < share->records.size(); ++i) {
            const std::size_t at = share->batch_index[i];
            if (covered[at]) {
                merged.lines.push_back(share->path + ": its input " + share->records[i].input +
                                       " is another share's too: not one batch, nothing merged");
                merged.status = kExitInputRefused;
                return merged;
            }
            // Set for interrupted inputs too, so that another share's record of the same input
            // still counts as an overlap.
            covered[at] = true;
            // A share stopped before its end has no result for these: they are missing, for a
            // --resume of the share to convert.
            if (share->records[i].status > 128)
                stopped[index] += 1;
            else
                placed.emplace_back(at, share->records[i]);
        }
        // Workers add up and times do not: shares of 60 s and 90 s with 4 workers each merge to 8
        // workers and 90 s.
        run.workers += share->options.value("jobs", 1u);
        run.seconds = std::max(run.seconds, share->seconds);
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FileResult> results;
    for (auto& item : placed) results.push_back(std::move(item.second));

    MissingInputs missing;
    // Cannot go below zero, as each result has a place of its own within the batch. Of 10 inputs
    // in 3 shares, with share 2 (3 inputs) not given and 1 of share 1's 4 interrupted, 6 results
    // remain: missing.inputs is 4 and missing.shares holds 1 and 2.
    missing.inputs = static_cast<long long>(first.batch_inputs - results.size());
    for (unsigned index = 1; index <= first.count; ++index)
        if (!by_index.count(index) || stopped.count(index)) missing.shares.push_back(index);
    json options = first.options;
    options["jobs"] = std::max(1u, run.workers);
    // run.share keeps its count of 0, so the merged report has a null share, like that of one run
    // over the whole batch.
    merged.text = report_text(results, options, run, missing);
    // Read back from the text, so that the status and the line for the user agree with the report.
    const json summary = json::parse(merged.text)["summary"];
    merged.status = summary["exit_status"].get<int>();
    // With the numbers above this becomes " (share 1/3: 1 inputs interrupted, 2/3)".
    std::string missing_text;
    for (unsigned index : missing.shares)
        missing_text +=
            (missing_text.empty() ? " (share " : ", ") + share_name(index, first.count) +
            (stopped.count(index) ? ": " + std::to_string(stopped[index]) + " inputs interrupted"
                                  : std::string());
    if (!missing_text.empty()) missing_text += ")";
    merged.lines.push_back(
        "merged " + std::to_string(by_index.size()) + " of " + std::to_string(first.count) +
        " shares: " + std::to_string(first.batch_inputs) +
        " inputs: " + std::to_string(summary["scenes"].get<long long>()) + " scenes written (" +
        std::to_string(summary["statuses"]["faces_left_out"].get<long long>()) +
        " with faces left out), " +
        std::to_string(summary["statuses"]["not_written"].get<long long>() +
                       summary["statuses"]["input_refused"].get<long long>()) +
        " failed, " + std::to_string(missing.inputs) + " missing" + missing_text);
    return merged;
}

}  // namespace cad
