// The --report JSON of a run: report_version, the tool, the options, one record per input and a
// summary that follows from the records (the schema is report/cad_export-report.schema.json).
// Reports of shares of one batch merge by joining their files arrays and summing the summaries.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cli_options.h"
#include "file_result.h"
#include "shard.h"

namespace cad {

// 2: the share of a batch a report holds, and the inputs of a merged batch that no record covers.
constexpr int kReportVersion = 2;

struct RunFacts {
    unsigned workers = 1;                  // the processes the conversions ran in
    double seconds = 0;                    // the run's wall-clock time
    int interrupted_by = 0;                // the signal that stopped the run, or 0
    ShareSpec share;                       // count 0: the whole batch
    std::size_t batch_inputs = 0;          // with a share: the whole batch's inputs
    std::vector<std::size_t> batch_index;  // with a share: each record's place in the batch
};

// The inputs of a batch that no record covers: a merge's shares that were not given or could
// not be read.
struct MissingInputs {
    long long inputs = 0;
    std::vector<unsigned> shares;  // 1 to N
};

// The graver of two statuses: a scene not written, then an input refused, then faces left out.
int graver(int a, int b);

// The exit status of a run whose inputs ended so: the gravest (1, then 4, then 3), or 128+N of an
// input interrupted by signal N.
int run_status(const std::vector<FileResult>& results);

std::string report_text(const std::vector<FileResult>& results, const Options& options,
                        const RunFacts& run);
// The same with the options as the report's member, and inputs without a record.
std::string report_text(const std::vector<FileResult>& results, const nlohmann::json& options,
                        const RunFacts& run, const MissingInputs& missing);
// The report's options member for a run of these options.
nlohmann::json report_options(const Options& options, const RunFacts& run);

}  // namespace cad
