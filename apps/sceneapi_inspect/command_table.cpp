// The rows of sceneapi_inspect's command line.
#include "command_table.h"

#include <cstdlib>
#include <sstream>

#include "commands.h"
#include "preview.h"

namespace inspect {
namespace {

// A tolerance option's number: finite, above 0 and at most limit.
bool tolerance(const std::string& text, double limit, double& value, std::string& error) {
    // strtod leaves end at the first character it could not use, so "0.5mm" stops at the m and is
    // refused. NaN fails both comparisons and infinity fails the limit. value is overwritten even
    // on failure, so the request must not be used after a false.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0' && value > 0 && value <= limit) return true;
    std::ostringstream reason;
    // Worded to follow the option's name, which run_inspect puts in front: "--relative-deflection
    // takes a number above 0, at most 1".
    reason << "takes a number above 0, at most " << limit;
    error = reason.str();
    return false;
}

// This and the next three adapt the commands to the one signature of CommandRow::run, picking from
// the request the fields each command needs and ignoring the stream argument.
int check(const Request& r, std::istream&, std::ostream& out, std::ostream& err) {
    return run_check(r.scene, out, err);
}
int stats(const Request& r, std::istream&, std::ostream& out, std::ostream& err) {
    return run_stats(r.scene, r.json, out, err);
}
int gltf(const Request& r, std::istream&, std::ostream& out, std::ostream& err) {
    return run_gltf(r.scene, r.output, out, err, r.tessellation);
}
int preview(const Request& r, std::istream&, std::ostream& out, std::ostream& err) {
    return run_preview(r.scene, r.output, r.width, r.height, out, err, "sceneapi_inspect",
                       r.tessellation);
}

}  // namespace

// Row order is the order in the help and usage. Each bit must be distinct, as option rows select
// commands by it. The true or false is needs_output, which run_inspect enforces before calling
// run, so gltf and preview get a non-empty output.
const CommandRow kCommands[] = {
    {"check", kCheck, "SCENE",
     "one line per problem with its line and column; exit status 0 only for a clean scene", false,
     check},
    {"stats", kStats, "SCENE [--json]",
     "counts of the scene's objects, triangles, surfaces, materials, lights and cameras, and its "
     "bounds",
     false, stats},
    {"gltf", kGltf, "SCENE -o OUT.glb|OUT.gltf|- [TOLERANCE]",
     "the scene as glTF 2.0, binary (.glb) or text (.gltf) by the output's name", true, gltf},
    {"preview", kPreview, "SCENE -o OUT.png|- [--size WxH] [TOLERANCE]",
     "a shaded picture of the scene from its first camera, as PNG", true, preview},
};
// Counted here, where the array's size is known; the header declares it without one, so other
// files need this constant.
const std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// The lambdas capture nothing, which is what lets them convert to the plain function pointer take.
// A nullptr value marks a flag, and run_inspect then consumes no further argument.
const OptionRow kOptions[] = {
    {"-o", "FILE", kGltf | kPreview, "the file to write; - writes to the standard output",
     [](const std::string& v, Request& r, std::string&) {
         // Plain assignment, so when -o is repeated the last one counts.
         r.output = v;
         return true;
     }},
    {"--json", nullptr, kStats, "the counts as one JSON object",
     [](const std::string&, Request& r, std::string&) {
         r.json = true;
         return true;
     }},
    {"--size", "WxH", kPreview,
     "the picture's size in pixels, each from 16 to 8192 (default 800x600)",
     [](const std::string& v, Request& r, std::string& error) {
         // On success the size replaces the 800 and 600 that Request starts with.
         if (parse_preview_size(v, r.width, r.height)) return true;
         error = "takes WxH, each from 16 to 8192";
         return false;
     }},
    {"--linear-deflection", "D", kGltf | kPreview,
     "largest distance of a NURBS face's triangles from the surface, in the scene's units",
     [](const std::string& v, Request& r, std::string& error) {
         return tolerance(v, 1e30, r.tessellation.chord, error);
     }},
    {"--relative-deflection", "R", kGltf | kPreview,
     "that distance as a share of the part's diagonal (default 0.001)",
     [](const std::string& v, Request& r, std::string& error) {
         // The limit of 1 is the whole diagonal, as the value is a share of it.
         return tolerance(v, 1, r.tessellation.relative_chord, error);
     }},
    {"--angular-deflection", "A", kGltf | kPreview,
     "largest turn across a triangle in radians (default 0.5)",
     [](const std::string& v, Request& r, std::string& error) {
         // The limit lies just under pi, so a turn of at most about half a circle is accepted.
         return tolerance(v, 3.14159, r.tessellation.angle, error);
     }},
};
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

}  // namespace inspect
