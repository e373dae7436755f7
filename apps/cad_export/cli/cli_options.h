// The options of cad_export's command line, one row each that gives CLI11 its definition and
// --help its words; the messages for mistakes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cad_reader.h"
#include "model_prepare.h"
#include "shard.h"

namespace cad {

struct Options {
    std::vector<std::string> inputs;  // files and, with recursive, folders; "-": the standard input
    std::string output, live_model, output_dir, report;
    bool quiet = false;
    bool recursive = false;
    unsigned jobs = 0;    // 0: the machine's cores
    std::string preview;  // a PNG picture of the one scene written, when non-empty
    int preview_width = 800, preview_height = 600;
    ExportOptions exporting;
    ReadLimits limits;
    ShareSpec share;     // --shard K/N
    bool list = false;   // --list: print the inputs of the run, convert none
    std::string resume;  // --resume REPORT: convert the inputs it holds no finished record of
    bool merge_reports = false;  // the INPUTs are reports of shares, merged into -o
};

// The text of --help: the usage, the CAD files read and a line or more per option.
std::string usage_text();

// Every option name the parser takes ("-o", "--output", ...).
std::vector<std::string> option_names();

// Reads the arguments into options; an exit status when the run ends here (help, version, a
// mistake, said on the standard error stream).
std::optional<int> parse_options(const std::vector<std::string>& args, Options& options);

}  // namespace cad
