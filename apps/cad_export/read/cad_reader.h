// Reads STEP, IGES and BREP files (cad_formats.h), gzip-compressed or not, into an XCAF document
// with names, colours and the assembly structure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cad_model.h"
#include "progress_stage.h"
#include "step_scan.h"

namespace cad {

struct ReadLimits {
    std::uint64_t max_inflated_bytes = std::uint64_t(1) << 30;  // of a compressed file
    AssemblyLimits assemblies;
    // STEP assemblies placing into one representation this many times or more are transferred
    // through the PlacementShortcut (0: never); the scene is the same either way. Below a
    // thousand it saves a tenth of a second at most, less than its two passes over the graph
    // take on a large board.
    int placement_shortcut_from = 1000;
};

// What the file declares but the reader did not transfer.
struct ReadReport {
    int faces_left_out = 0;
    int shortcut_placements = 0;  // placements transferred through the PlacementShortcut
    std::vector<std::string> problems;
};

// Told how far reading has come: the stage (scanning, reading, transferring) and its share done,
// from 0 to 1. Called on the reading thread; transfers may call it from OpenCASCADE's
// threads, one at a time.
using ReadProgress = std::function<void(Stage stage, double fraction)>;

// The model of the file, or false with a message naming the file and what is wrong. A STEP file
// is first scanned whole (format, end, assemblies), and what it declares is compared with what
// was transferred.
bool read_cad_file(const std::string& path, const ReadLimits& limits, CadModel& model,
                   ReadReport& report, std::string& error, const ReadProgress& progress = {});
// The same with the default limits, the report left aside.
bool read_cad_file(const std::string& path, CadModel& model, std::string& error);

}  // namespace cad
