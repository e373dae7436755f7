// Opening the scene file (part of the platform seam).
#pragma once

#include <cstdio>
#include <string>

namespace kiv {

// Opens the file of that UTF-8 path for reading and writing in binary mode, creating it when it
// does not exist; an existing file is left as it is (see restart_scene_file). Null on failure.
std::FILE* open_scene_file(const std::string& utf8_path);

// Empties a regular file opened by open_scene_file and moves to its start; anything else (a
// device, a pipe) is left as it is. False when the file could not be emptied.
bool restart_scene_file(std::FILE* file);

// A new stream on a duplicate of the standard output, in binary mode. Afterwards the process's
// standard output descriptor is a duplicate of the standard error, so that other prints of the
// process do not land in the scene. Null when the duplicate cannot be made.
std::FILE* open_scene_stdout();

}  // namespace kiv
