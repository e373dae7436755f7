// Opening the scene file (part of the platform seam).
#pragma once

#include <cstdio>
#include <string>

namespace kiv {

// Opens (and truncates) the file of that UTF-8 path for writing in binary mode; null on failure.
std::FILE* open_scene_file(const std::string& utf8_path);

// A new stream on a duplicate of the standard output, in binary mode. Afterwards the process's
// standard output descriptor is a duplicate of the standard error, so that other prints of the
// process do not land in the scene. Null when the duplicate cannot be made.
std::FILE* open_scene_stdout();

}  // namespace kiv
