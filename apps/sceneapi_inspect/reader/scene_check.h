// Checks a scene's structure and references: blocks closed, materials, shaders and definitions
// defined before use, array lengths consistent with each other, numbers finite, #error lines.
#pragma once

#include <string>
#include <vector>

#include "scene_records.h"

namespace scene_reader {

struct Problem {
    Position position;
    std::string message;
    bool syntax = false;  // the text is not well formed here; reading stopped
};

// Every problem in file order; empty for a clean scene. A syntax error ends the list.
std::vector<Problem> check_scene(Input& input);
// check_scene on a whole file as the library writes it: empty, or without the scene header the
// library writes first, it is no scene, a problem at line 1 (the header's first line is the
// file's; reading goes on for the other problems).
std::vector<Problem> check_scene_with_header(Input& input);
// check_scene_with_header for a file; a file that cannot be read gives one problem at line 0. For
// tests that write scenes: EXPECT_TRUE(check_scene_file(path).empty()).
std::vector<Problem> check_scene_file(const std::string& path);
// "line L, column C: message"; "syntax error: " comes before the message of a syntax error.
std::string format_problem(const Problem& problem);

}  // namespace scene_reader
