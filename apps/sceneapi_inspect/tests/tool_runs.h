// The inspector run in the test's own process, on arguments and an optional standard input, and
// the one small scene several tests write out.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"

namespace inspect_test {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome inspect(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = inspect::run_inspect(args, out, err);
    return {status, out.str(), err.str()};
}

inline Outcome inspect(const std::vector<std::string>& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = inspect::run_inspect(args, in, out, err);
    return {status, out.str(), err.str()};
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One triangle with its material, as the library writes it.
inline const std::string kScene = R"(//---quorin:dal:7---
//---import:dal:1---
//---id:1---
// This is a RayDeck scene file

object "Triangle" {
 geometry "triangles" {
  "vertices" [ 0 0 0,1 0 0,0 1 0 ] ,
  "triangles" [ 0,1,2 ] ,
 }
 material "m" {
  surface  "kiv_diffuse" {
   "diffuse" 0.8 0.5 0.5,
  } 
 }
}
)";

}  // namespace inspect_test
