// Reads back what cad_export wrote: definitions with their arrays, placed objects, the group tree
// and the materials, from the scene text.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace cad_test {

struct Definition {
    std::string name, geometry;  // geometry: "triangles" or "nurbs"
    unsigned id = 0;
    std::map<std::string, std::vector<double>> values;  // arrays and numbers by parameter name
};

struct Placement {
    std::string name, material;
    unsigned instance_of = 0;         // 0: written with its own data
    std::vector<std::string> groups;  // the enclosing groups, outermost first
};

struct Group {
    std::string name;
    std::vector<Group> children;
};

struct SceneText {
    std::vector<Definition> definitions;
    std::vector<Placement> placements;
    std::vector<Group> groups;           // top-level groups
    std::vector<std::string> materials;  // defined material names in order
    bool has_camera = false;
    std::map<std::string, std::string> import_options;  // of the kivrtopt.so load block, as written
};

// Reads a scene that the scene checker finds clean; throws with the checker's problems listed
// otherwise, so every test that reads a scene back also checks it.
SceneText read_scene(const std::string& path);

// The checker's problems in the scene file, one per line; empty for a clean scene.
std::string scene_problems(const std::string& path);

// The file is a whole scene: it starts as cad_export's scenes do and the checker finds it clean.
testing::AssertionResult is_scene(const std::string& path);

}  // namespace cad_test
