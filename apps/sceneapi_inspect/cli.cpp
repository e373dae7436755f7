// The command line of sceneapi_inspect.
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "scene_source.h"
#include "terminal_text.h"

namespace inspect {
namespace {

const char* kUsage =
    "usage: sceneapi_inspect check SCENE\n"
    "       sceneapi_inspect stats SCENE [--json]\n"
    "       sceneapi_inspect gltf SCENE -o OUT.glb|OUT.gltf|- [TOLERANCE]\n"
    "       sceneapi_inspect preview SCENE -o OUT.png|- [--size WxH] [TOLERANCE]\n"
    "check: one line per problem with its line number; exit status 0 only for a clean scene.\n"
    "SCENE - reads the standard input; -o - writes to the standard output (a glTF as .glb).\n"
    "TOLERANCE, how finely NURBS faces become triangles:\n"
    "  --linear-deflection D    largest distance from the surface, in the scene's units\n"
    "  --relative-deflection R  that distance as a share of the part's diagonal (default 0.001)\n"
    "  --angular-deflection A   largest turn across a triangle in radians (default 0.5)\n";

// A tolerance option's number: finite, above 0 and at most limit.
bool tolerance_value(const std::string& text, double limit, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value > 0 && value <= limit;
}

}  // namespace

int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run_inspect(args, std::cin, out, err);
}

int run_inspect(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
    const StandardInputFor standard_input(in);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    std::string scene, output;
    bool json = false;
    int width = 800, height = 600;
    TessellationOptions tessellation;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json" && command == "stats") {
            json = true;
        } else if (a == "-o" && i + 1 < args.size() &&
                   (command == "gltf" || command == "preview")) {
            output = args[++i];
        } else if (a == "--size" && i + 1 < args.size() && command == "preview") {
            if (!parse_preview_size(args[++i], width, height)) {
                err << "sceneapi_inspect: --size takes WxH, each from 16 to 8192\n";
                return 2;
            }
        } else if ((a == "--linear-deflection" || a == "--relative-deflection" ||
                    a == "--angular-deflection") &&
                   i + 1 < args.size() && (command == "gltf" || command == "preview")) {
            double limit = a == "--linear-deflection"     ? 1e30
                           : a == "--relative-deflection" ? 1
                                                          : 3.14159;
            double value = 0;
            if (!tolerance_value(args[++i], limit, value)) {
                err << "sceneapi_inspect: " << a << " takes a number above 0, at most " << limit
                    << "\n";
                return 2;
            }
            (a == "--linear-deflection"     ? tessellation.chord
             : a == "--relative-deflection" ? tessellation.relative_chord
                                            : tessellation.angle) = value;
        } else if (!a.empty() && (a[0] != '-' || a == "-") && scene.empty()) {
            scene = a;
        } else {
            err << "sceneapi_inspect: unexpected argument " << terminal_text::printable(a) << "\n"
                << kUsage;
            return 2;
        }
    }
    if (scene.empty()) {
        err << "sceneapi_inspect: no scene file given\n" << kUsage;
        return 2;
    }
    if (command == "check") return run_check(scene, out, err);
    if (command == "stats") return run_stats(scene, json, out, err);
    if ((command == "gltf" || command == "preview") && output.empty()) {
        err << "sceneapi_inspect: " << command << " needs -o FILE\n";
        return 2;
    }
    if (command == "gltf") return run_gltf(scene, output, out, err, tessellation);
    if (command == "preview")
        return run_preview(scene, output, width, height, out, err, "sceneapi_inspect",
                           tessellation);
    err << "sceneapi_inspect: unknown command " << terminal_text::printable(command) << "\n"
        << kUsage;
    return 2;
}

}  // namespace inspect
