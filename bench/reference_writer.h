// The yardstick: the benchmark's scene written the straightforward way, every number through
// fprintf. Its file must equal the library's byte for byte.
#pragma once

#include <string>

#include "scene_mesh.h"

namespace scene_bench {

// The scene of one placed mesh named "mesh" with the default material, opened with up axis 1,
// scale 0.001 and no camera. `build_stamp` is the library's, which its banner shows. False when
// the file cannot be written.
bool write_reference(const std::string& path, const MeshArrays& mesh, const char* build_stamp);

}  // namespace scene_bench
