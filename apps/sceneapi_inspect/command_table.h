// What sceneapi_inspect knows on its command line, one row per command and per option: the
// parser, the help, the usage lines and the manual page's synopsis are all made from these rows.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "scene_model.h"

namespace inspect {

// What the command line asks for, filled by the option rows.
struct Request {
    std::string scene;
    std::string output;
    bool json = false;
    int width = 800;
    int height = 600;
    TessellationOptions tessellation;
};

// The commands as bits, for the options that belong to some of them.
enum CommandBit : unsigned { kCheck = 1, kStats = 2, kGltf = 4, kPreview = 8 };

struct OptionRow {
    const char* name;   // "--size"
    const char* value;  // the value's name in the help ("WxH"), nullptr for a flag
    unsigned commands;  // the commands that take it
    const char* help;
    // Takes the option's value into the request; false with the reason when the value is bad.
    bool (*take)(const std::string& value, Request& request, std::string& error);
};

struct CommandRow {
    const char* name;
    CommandBit bit;
    const char* synopsis;  // what follows the command on its usage line
    const char* help;
    bool needs_output;  // -o is required
    int (*run)(const Request& request, std::istream& in, std::ostream& out, std::ostream& err);
};

extern const CommandRow kCommands[];
extern const std::size_t kCommandCount;
extern const OptionRow kOptions[];
extern const std::size_t kOptionCount;

}  // namespace inspect
