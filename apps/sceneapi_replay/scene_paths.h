// Where the replay writes the scene of a recorded openFile. A trace is outside input (users attach
// traces to reports), so its paths never choose a folder nor the kind of file: without --out a
// scene goes into the current folder under the recorded path's file name made a scene's name, and
// never over a file already there unless the user asks for it.
#pragma once

#include <string>
#include <string_view>

namespace sceneapi::replay {

// UTF-8 of a host text; an unpaired surrogate becomes U+FFFD, as the library makes of it.
std::string utf8_of(std::u16string_view units);

// The file name of a path recorded on any platform: what follows its last '/' or '\', without a
// drive ("C:"). Empty when there is none ("", "a/", ".", "..").
std::u16string recorded_file_name(std::u16string_view recorded);

// A recorded file name as a scene's name: without leading dots (no hidden file), and with the
// scene's extension ".rdscene" added unless it has it or its short form ".rds" (no file of another
// kind, such as a script).
// Empty when nothing is left.
std::u16string safe_scene_name(std::u16string_view name);

struct ScenePath {
    std::u16string path;  // the path to give openFile; empty when refused
    std::string note;     // what was changed, for the user; empty when the recorded path is used
    std::string refusal;  // why the scene is not written; empty when it is
};

// The path for a recorded openFile path when no --out is given: its safe scene name in the current
// folder.
ScenePath scene_path_in_current_folder(std::u16string_view recorded, bool overwrite);

}  // namespace sceneapi::replay
