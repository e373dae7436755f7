#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cad_reader.h"
#include "model_export.h"
#include "occ_guard.h"
#include "progress_bar.h"
#include "sample_assembly.h"
#include "scene_target.h"

namespace cad {

namespace {

constexpr const char* kSceneExtension = ".rdscene";
constexpr const char* kSampleOutput = "cad_sample.rdscene";

const char* const kUsage =
    "usage: cad_export [options] [INPUT...]\n"
    "\n"
    "Writes each STEP (.step, .stp, .stp.gz), IGES (.igs, .iges) or BREP (.brep) file as a "
    "RayDeck\n"
    "scene beside it (INPUT's name with .rdscene). Without INPUT it writes a built-in sample\n"
    "assembly to cad_sample.rdscene.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE          the scene file (one INPUT only); - for the standard output\n"
    "  --live MODEL               stream into a running RayDeck under the model name MODEL\n"
    "  --surfaces mesh|nurbs      faces as triangle meshes (default) or trimmed NURBS surfaces\n"
    "  --linear-deflection D      mesh chord tolerance in model units (default: 0.001 of the\n"
    "                             model's bounding-box diagonal)\n"
    "  --relative-deflection R    the chord tolerance as that share of the diagonal instead\n"
    "  --angular-deflection A     mesh angle tolerance in radians (default 0.5)\n"
    "  --serial                   mesh on one thread\n"
    "  --no-camera                write no camera\n"
    "  -q, --quiet                print problems only\n"
    "  -h, --help                 this text\n"
    "  --version                  the version\n"
    "\n"
    "The exit status is 0 only when every scene was written completely.\n";

struct Options {
    std::vector<std::string> inputs;
    std::string output, live_model;
    bool quiet = false;
    ExportOptions exporting;
};

bool parse_number(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0 && value > 0;
}

// The setting that a numeric option names, or null.
double* number_option(const std::string& arg, ExportOptions& exporting) {
    if (arg == "--linear-deflection") return &exporting.linear_deflection;
    if (arg == "--relative-deflection") return &exporting.relative_deflection;
    if (arg == "--angular-deflection") return &exporting.angular_deflection;
    return nullptr;
}

// Parses the arguments; returns an exit status when the run ends here (help, version, mistakes).
std::optional<int> parse(const std::vector<std::string>& args, Options& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        auto number = [&](double& into) {
            std::string text;
            return value(text) && parse_number(text, into);
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("cad_export %s\n", CAD_EXPORT_VERSION);
            return 0;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output))
                return std::fprintf(stderr, "cad_export: %s needs a file name\n", arg.c_str()), 2;
        } else if (arg == "--live") {
            if (!value(options.live_model) || options.live_model.empty())
                return std::fprintf(stderr, "cad_export: --live needs a model name\n"), 2;
        } else if (arg == "--surfaces") {
            if (!value(text) || (text != "mesh" && text != "nurbs"))
                return std::fprintf(stderr, "cad_export: --surfaces takes mesh or nurbs\n"), 2;
            options.exporting.surfaces = text == "mesh" ? SurfaceMode::Mesh : SurfaceMode::Nurbs;
        } else if (double* into = number_option(arg, options.exporting)) {
            if (!number(*into))
                return std::fprintf(stderr, "cad_export: %s needs a positive number\n",
                                    arg.c_str()),
                       2;
        } else if (arg == "--serial") {
            options.exporting.parallel = false;
        } else if (arg == "--no-camera") {
            options.exporting.camera = false;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return std::fprintf(stderr, "cad_export: unknown option %s (see --help)\n",
                                arg.c_str()),
                   2;
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (!options.output.empty() && options.inputs.size() > 1)
        return std::fprintf(stderr, "cad_export: -o names one scene, but %zu inputs were given\n",
                            options.inputs.size()),
               2;
    if (!options.output.empty() && !options.live_model.empty())
        return std::fprintf(stderr, "cad_export: -o and --live exclude each other\n"), 2;
    return std::nullopt;
}

// INPUT's name with the scene extension, beside it: "a/b.stp.gz" becomes "a/b.rdscene".
std::string default_output(const std::string& input) {
    std::filesystem::path path = std::filesystem::u8path(input);
    if (path.extension() == ".gz" || path.extension() == ".GZ") path.replace_extension();
    path.replace_extension(kSceneExtension);
    return path.u8string();
}

// Sends std::cout to the standard error stream while it lives.
class CoutToStderr {
  public:
    CoutToStderr() : saved_(std::cout.rdbuf(std::cerr.rdbuf())) {}
    ~CoutToStderr() { std::cout.rdbuf(saved_); }
    CoutToStderr(const CoutToStderr&) = delete;
    CoutToStderr& operator=(const CoutToStderr&) = delete;

  private:
    std::streambuf* saved_;
};

unsigned file_id(const std::string& name) {
    unsigned hash = 2166136261u;  // FNV-1a: a stable number per input for the scene header
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

void print_stats(std::FILE* to, const std::string& where, const ExportOptions& options,
                 const ExportStats& s) {
    std::fprintf(to, "cad_export: wrote %s: %d parts, %d placements, %d faces, %d materials",
                 where.c_str(), s.parts, s.placements, s.faces, s.materials);
    if (options.surfaces == SurfaceMode::Nurbs)
        std::fprintf(to,
                     ", %d NURBS surfaces with %d trim curves (%d control points pulled into the "
                     "domain), %d faces meshed",
                     s.surfaces, s.trim_curves, s.clamped_trim_poles, s.faces_meshed);
    std::fprintf(to, ", %lld triangles (%lld placed), %d faces left out\n", s.triangles,
                 s.placed_triangles, s.faces_left_out);
}

// Exports one model; true when its scene was written completely.
bool export_one(const std::string& input, const Options& options) {
    const bool sample = input.empty();
    const std::string name = sample ? std::string("sample assembly") : input;
    CadModel model;
    std::string error;
    if (sample) {
        if (!occ_guarded(error, [&] { model = make_sample_assembly(); }))
            return std::fprintf(stderr, "cad_export: the sample assembly could not be built: %s\n",
                                error.c_str()),
                   false;
    } else if (!read_cad_file(input, model, error)) {
        return std::fprintf(stderr, "cad_export: %s\n", error.c_str()), false;
    }

    auto bar = std::make_unique<ProgressBar>(
        sample ? "sample" : std::filesystem::u8path(input).filename().u8string());
    ExportOptions exporting = options.exporting;
    exporting.progress = [&bar](const char* stage, double fraction) {
        if (bar) bar->update(stage, fraction);
    };
    PreparedModel prepared;
    ExportStats stats;
    if (!prepare_model(model, exporting, prepared, stats, error))
        return std::fprintf(stderr, "cad_export: %s: %s\n", name.c_str(), error.c_str()), false;

    SceneTarget target;
    target.live_model = options.live_model;
    target.output = !options.output.empty() ? options.output
                    : sample                ? kSampleOutput
                                            : default_output(input);
    OpenScene scene(target, static_cast<float>(prepared.meter_scale),
                    exporting.camera ? kCameraName : "", file_id(name));
    if (!scene.ok())
        return std::fprintf(stderr, "cad_export: %s: %s\n", name.c_str(), scene.error().c_str()),
               false;
    write_model(prepared, exporting);
    const bool written = scene.finish();
    bar.reset();  // the bar's line is cleared before the messages
    if (!written)
        return std::fprintf(stderr, "cad_export: %s: %s\n", name.c_str(), scene.error().c_str()),
               false;

    for (const std::string& problem : stats.problems)
        std::fprintf(stderr, "cad_export: %s: %s\n", name.c_str(), problem.c_str());
    if (!options.quiet) {
        const std::string where = !target.live_model.empty() ? "RayDeck model " + target.live_model
                                  : target.output == "-"     ? std::string("the standard output")
                                                             : target.output;
        print_stats(target.output == "-" ? stderr : stdout, where, exporting, stats);
    }
    return true;
}

}  // namespace

int run_cli(const std::vector<std::string>& args) {
    Options options;
    if (const std::optional<int> status = parse(args, options)) return *status;
    prepare_occ_runtime();
    // OpenCASCADE's readers print some complaints to std::cout, where the scene may go (-o -).
    const CoutToStderr complaints_aside;
    if (options.inputs.empty()) return export_one("", options) ? 0 : 1;
    bool all = true;
    for (const std::string& input : options.inputs) all = export_one(input, options) && all;
    return all ? 0 : 1;
}

}  // namespace cad
