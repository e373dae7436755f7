// The part of a planned batch that this run converts: its share (--shard K/N), less the inputs a
// report already holds a finished record of (--resume), and the report's records joined again in
// the batch's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch_inputs.h"
#include "cli_options.h"
#include "file_result.h"
#include "run_report.h"

namespace cad {

struct ShareRun {
    std::vector<Job> jobs;               // to convert
    std::vector<std::size_t> job_index;  // each one's place in the whole batch
    std::vector<std::uint64_t> job_size;
    std::vector<FileResult> kept;  // finished records of --resume, not converted again
    std::vector<std::size_t> kept_index;
    std::size_t batch_inputs = 0;
    std::uint64_t batch_bytes = 0;
};

// Why the share options do not go with the others (for a usage error); empty when they do.
std::string share_options_mistake(const Options& options);

// The run's part of the batch's jobs; false with error when the report of --resume cannot be
// read or was made with other options.
bool take_share(const Options& options, const std::vector<Job>& batch, ShareRun& share,
                std::string& error);

// --list: each input to convert with its size on the standard output, a total on the standard
// error stream.
void print_share_list(const Options& options, const ShareRun& share);

// The records of the run, from the converted jobs' results in their order: the kept records
// joined in, all in the batch's order; the share's facts set in run.
std::vector<FileResult> share_results(const Options& options, ShareRun& share,
                                      std::vector<FileResult> converted, RunFacts& run);

}  // namespace cad
