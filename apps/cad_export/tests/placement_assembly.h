// A STEP assembly that places one box many times: the fixture for the time the reader and the
// assembly walk take per placement.
#pragma once

#include <string>

namespace cad_test {

// Writes an assembly of `count` placements of one unit box, in rows of a hundred; false when
// OpenCASCADE's writer fails.
bool write_placement_assembly(const std::string& path, int count);

}  // namespace cad_test
