// Reads STEP (.step, .stp, gzip-compressed .stp.gz), IGES (.igs, .iges) and BREP (.brep) files
// into an XCAF document with names, colours and the assembly structure.
#pragma once

#include <string>

#include "cad_model.h"

namespace cad {

// The model of the file, or false with a message naming the file and what is wrong.
bool read_cad_file(const std::string& path, CadModel& model, std::string& error);

}  // namespace cad
