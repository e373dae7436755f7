// The inputs of a run as a list of conversions: folders walked for CAD files, and each scene's
// place (beside its input, or under --output-dir at the input's relative path).
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace cad {

struct Job {
    std::string input;     // empty: the built-in sample assembly
    std::string output;    // the scene file; empty with -o - or --live
    std::string conflict;  // non-empty: why the job is not run (its scene is another's)
    // Non-empty for an input found by -r: the folder below which the scene's name comes from the
    // walked tree (the walked folder, or --output-dir), and so is no name the user chose.
    std::string walked_from;
};

// True for the names cad_export reads (cad_formats.h): those -r finds in a folder.
bool is_cad_name(const std::string& path);

// INPUT's name with the scene extension, beside it: "a/b.stp.gz" becomes "a/b.rdscene".
std::string scene_beside(const std::string& input);

// The jobs of the options; false with error when a folder cannot be walked.
bool plan_jobs(const Options& options, std::vector<Job>& jobs, std::string& error);

}  // namespace cad
