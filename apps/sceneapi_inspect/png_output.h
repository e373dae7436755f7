// The preview's picture written as PNG by libpng to its output place (output_place.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace inspect {

// Writes width x height RGB pixels to output ("-": standard_output), never over scene; false
// with error (the system's reason for a failed write). note: how it was written, or empty.
bool save_png(const std::string& output, const std::string& scene, std::ostream& standard_output,
              int width, int height, const std::vector<unsigned char>& rgb, std::string& error,
              std::string& note);

}  // namespace inspect
