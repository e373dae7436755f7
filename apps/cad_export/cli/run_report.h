// The --report JSON of a run: report_version, the tool, the options, one record per input and a
// summary that follows from the records (the schema is report/cad_export-report.schema.json).
// Reports of shares of one batch merge by joining their files arrays and summing the summaries.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "file_result.h"

namespace cad {

constexpr int kReportVersion = 1;

struct RunFacts {
    unsigned workers = 1;    // the processes the conversions ran in
    double seconds = 0;      // the run's wall-clock time
    int interrupted_by = 0;  // the signal that stopped the run, or 0
};

// The graver of two statuses: a scene not written, then an input refused, then faces left out.
int graver(int a, int b);

// The exit status of a run whose inputs ended so: the gravest (1, then 4, then 3), or 128+N of an
// input interrupted by signal N.
int run_status(const std::vector<FileResult>& results);

std::string report_text(const std::vector<FileResult>& results, const Options& options,
                        const RunFacts& run);

}  // namespace cad
