// sceneapi_inspect check and stats.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <iomanip>

#include "commands.h"
#include "json_text.h"
#include "scene_check.h"
#include "scene_source.h"
#include "scene_stats.h"
#include "terminal_text.h"

namespace inspect {

using terminal_text::printable;

// Returns 0 when no problem was found, 1 when there are some, and 2 when the scene could not be
// opened or read. Problems go to out as results; only the failures behind a 2 go to err.
int run_check(const std::string& scene, std::ostream& out, std::ostream& err) {
    SceneSource source(scene);
    if (!source.ok()) {
        err << "sceneapi_inspect: " << printable(source.error()) << "\n";
        return 2;
    }
    // The check has to run first: a read error shows up only while the input is being consumed.
    // The problems are held back until that is known, so a failed read prints none of them.
    std::vector<scene_reader::Problem> problems =
        scene_reader::check_scene_with_header(source.input());
    // A folder, or a disk that fails: what was read says nothing about the scene.
    if (!source.read_error().empty()) {
        err << "sceneapi_inspect: " << printable(source.read_error()) << "\n";
        return 2;
    }
    for (const scene_reader::Problem& p : problems)
        out << printable(scene) << ": " << printable(scene_reader::format_problem(p)) << "\n";
    if (problems.empty()) out << printable(scene) << ": clean\n";
    return problems.empty() ? 0 : 1;
}

namespace {

// Six significant digits, with trailing zeros dropped: 1234.5678 gives "1234.57" and 2.0 gives
// "2". A very large or small value turns to exponent form, which keeps the text well within the 32
// bytes.
std::string metres(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

// Returns 0, 1 for a syntax error, or 2 when the scene could not be opened or read. A syntax error
// does not stop the report: the figures gathered are still printed, and the error follows on err.
int run_stats(const std::string& scene, bool json, std::ostream& out, std::ostream& err) {
    SceneSource source(scene);
    if (!source.ok()) {
        err << "sceneapi_inspect: " << printable(source.error()) << "\n";
        return 2;
    }
    scene_reader::SceneStats s;
    scene_reader::SyntaxError error;
    // Kept until the end, as the read error is looked at first: a read that broke off can look
    // like a syntax error.
    bool ok = scene_reader::scene_stats(source.input(), s, error);
    if (!source.read_error().empty()) {
        err << "sceneapi_inspect: " << source.read_error() << "\n";
        return 2;
    }
    std::error_code ec;
    // With ec given, file_size does not throw where there is no size to be had, as for a pipe; it
    // returns the largest value instead, which the next line turns into 0.
    auto size = scene == "-" ? 0 : std::filesystem::file_size(scene, ec);
    if (ec) size = 0;
    if (json) {
        // The ordered kind keeps keys in the order they are assigned, so the order of the
        // statements below is the order in the output.
        nlohmann::ordered_json j;
        std::string file = scene;
        if (to_json_text(file))
            err << "sceneapi_inspect: the file name is not UTF-8: \"file\" has U+FFFD in place of "
                   "its bad bytes\n";
        j["file"] = file;
        if (scene == "-")
            j["file_size"] = nullptr;  // the standard input's size is not known
        else
            j["file_size"] = size;
        j["meshes"] = s.meshes;
        j["triangles"] = {{"unique", s.triangles}, {"placed", s.placed_triangles}};
        j["nurbs"] = {{"surfaces", s.nurbs_surfaces},
                      {"placed", s.placed_nurbs},
                      {"trim_loops", s.trim_loops},
                      {"trim_curves", s.trim_curves}};
        j["definitions"] = s.definitions;
        j["placed_objects"] = s.placed_objects;
        j["instances"] = s.instances;
        j["groups"] = {{"count", s.groups}, {"depth", s.group_depth}};
        j["materials"] = s.materials;
        j["inline_materials"] = s.inline_materials;
        j["lights"] = s.lights;
        j["animations"] = {{"rigid", s.animations}, {"deformable", s.deformable_animations}};
        // Cleaned in a copy, so s keeps the names as they were read. Unlike the file name, a
        // changed camera name brings no message.
        std::vector<std::string> cameras = s.cameras;
        for (std::string& name : cameras) to_json_text(name);
        j["cameras"] = cameras;
        j["meter_scale"] = s.meter_scale;
        // The key is there in both cases, null when there are no bounds, so that a consumer need
        // not test for it. "syntax_error" below differs: it appears only when there is one.
        if (s.has_bounds)
            j["bounds_m"] = {{"min", s.min}, {"max", s.max}};
        else
            j["bounds_m"] = nullptr;
        j["error_lines"] = s.errors;
        if (!ok)
            j["syntax_error"] = {{"line", error.position.line},
                                 {"column", error.position.column},
                                 {"message", error.message}};
        // The last guard: a text not UTF-8 (a syntax error's message quotes the file) is replaced.
        out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        if (scene == "-")
            out << "file            - (the standard input)\n";
        else
            out << "file            " << printable(scene) << " (" << size << " bytes)\n";
        out << "meshes          " << s.meshes << " (" << s.triangles << " triangles; "
            << s.placed_triangles << " placed)\n";
        out << "NURBS surfaces  " << s.nurbs_surfaces << " (" << s.placed_nurbs << " placed; "
            << s.trim_loops << " trim loops, " << s.trim_curves << " trim curves)\n";
        out << "objects         " << s.definitions << " definitions, " << s.placed_objects
            << " placed, " << s.instances << " of them instances\n";
        out << "groups          " << s.groups << " (depth " << s.group_depth << ")\n";
        out << "materials       ";
        // first does two jobs: it leaves out the comma before the first entry, and if it is still
        // true after the loop the list was empty and "none" is printed. Two kinds with counts 3
        // and 1 come out as "3 kind, 1 kind".
        bool first = true;
        for (const auto& [kind, n] : s.materials) {
            out << (first ? "" : ", ") << n << " " << printable(kind);
            first = false;
        }
        out << (first ? "none" : "") << " (" << s.inline_materials
            << " placed objects with their own)\n";
        out << "lights          ";
        // Set again because the materials loop may have cleared it; without this the first light
        // would get a comma and an empty list no "none".
        first = true;
        for (const auto& [kind, n] : s.lights) {
            out << (first ? "" : ", ") << n << " " << printable(kind);
            first = false;
        }
        out << (first ? "none" : "") << "\n";
        out << "animations      " << s.animations << " rigid, " << s.deformable_animations
            << " deformable\n";
        out << "cameras         " << s.cameras.size();
        for (const std::string& name : s.cameras) out << " \"" << printable(name) << "\"";
        out << "\n";
        out << "bounds          ";
        if (s.has_bounds)
            out << metres(s.min[0]) << " " << metres(s.min[1]) << " " << metres(s.min[2]) << " .. "
                << metres(s.max[0]) << " " << metres(s.max[1]) << " " << metres(s.max[2])
                << " m (size " << metres(s.max[0] - s.min[0]) << " x "
                << metres(s.max[1] - s.min[1]) << " x " << metres(s.max[2] - s.min[2])
                << " m, meter_scale " << s.meter_scale << ")\n";
        else
            out << "none\n";
        // Shown only when there are such lines, while the JSON form always gives the count.
        if (s.errors) out << "#error lines    " << s.errors << "\n";
    }
    // Common to both forms: the message goes to err, so out holds nothing but the report and the
    // JSON stays parseable.
    if (!ok) {
        err << printable(source.name()) << ": line " << error.position.line << ", column "
            << error.position.column << ": " << printable(error.message) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace inspect
