// sceneapi_replay's command line: one row per option gives the parser, the help and the usage.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace sceneapi {
namespace replay {

struct Request {
    std::string trace;
    std::string library;  // the library to load
    std::string out;      // where the scenes go; empty for the current folder
    bool overwrite = false;
};

struct OptionRow {
    const char* name;   // "--out"
    const char* value;  // the value's name in the help, nullptr for a flag
    const char* help;
    void (*take)(const std::string& value, Request& request);
};

extern const OptionRow kOptions[];
extern const std::size_t kOptionCount;

// The exit status of a mistake on the command line.
constexpr int kUsageError = 2;

// Reads the arguments after the program's name into request (its library set to the default
// beforehand). -1 when the replay is to run; otherwise the exit status, after the help or the
// version on out or the reason for a usage error on err.
int read_command_line(const std::vector<std::string>& args, Request& request, std::ostream& out,
                      std::ostream& err);

}  // namespace replay
}  // namespace sceneapi
