// cad_export --merge-reports: the reports of a batch's shares joined into the report one run over
// the whole batch would have written, its records in the batch's order. A share whose report is
// not given or cannot be read leaves its inputs missing in the summary, never successes.
#pragma once

#include <string>
#include <vector>

namespace cad {

struct MergedReport {
    std::string text;                // the report; empty when nothing could be merged
    int status = 0;                  // the merged summary's exit status, or the merge's failure
    std::vector<std::string> lines;  // what to tell the user, problems first
};

MergedReport merge_reports(const std::vector<std::string>& paths);

}  // namespace cad
