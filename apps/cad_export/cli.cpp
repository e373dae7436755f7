#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <set>

#include "cad_reader.h"
#include "input_file.h"
#include "interrupts.h"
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
    "  --linear-deflection D      mesh chord tolerance in millimetres (default: 0.001 of the\n"
    "                             model's bounding-box diagonal); STEP and IGES models are read\n"
    "                             in millimetres whatever unit the file uses, BREP files are\n"
    "                             taken as millimetres\n"
    "  --relative-deflection R    the chord tolerance as that share of the diagonal instead\n"
    "                             (0 < R <= 1; not with --linear-deflection)\n"
    "  --angular-deflection A     mesh angle tolerance in radians (0 < A <= 3.14159; default 0.5)\n"
    "  --gzip-limit MIB           the most a .stp.gz file may inflate to, in MiB (default 1024)\n"
    "  --serial                   mesh on one thread\n"
    "  --no-camera                write no camera\n"
    "  -q, --quiet                print problems only\n"
    "  -h, --help                 this text\n"
    "  --version                  the version\n"
    "\n"
    "Numbers are plain decimals (such as 0.05 or 5e-2). A scene file is written under a\n"
    "temporary name and renamed when complete; a symbolic link at FILE is followed, a file with\n"
    "several names (hard links) is written in place, and so is a writable file in a folder where\n"
    "no temporary file can be made. An INPUT is never overwritten.\n"
    "\n"
    "exit status:\n"
    "  0    every scene was written completely\n"
    "  1    a scene could not be written (the output failed, or the model could not be exported)\n"
    "  2    a mistake on the command line\n"
    "  3    the scenes were written, but faces were left out (each is named on the standard\n"
    "       error stream)\n"
    "  4    an input was refused or could not be read (not a CAD file, damaged, too large, an\n"
    "       assembly that contains itself or is nested too deep)\n"
    "  128+N  ended by signal N: 130 for SIGINT (Ctrl-C), 143 for SIGTERM, 129 SIGHUP, 131 "
    "SIGQUIT\n"
    "When several inputs fail, the status is that of the gravest: 1, then 4, then 3.\n";

constexpr double kMaxLinearDeflection = 1e9;  // millimetres: a thousand kilometres
constexpr double kMaxAngularDeflection = 3.14159;

struct Options {
    std::vector<std::string> inputs;
    std::string output, live_model;
    bool quiet = false;
    ExportOptions exporting;
    ReadLimits limits;
};

// A plain decimal number: digits with an optional point, sign and exponent; no hexadecimal, no
// infinity or NaN, nothing that overflows or underflows, within (0, high].
bool parse_number(const std::string& text, double high, double& value) {
    static const std::regex decimal("[+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
    if (!std::regex_match(text, decimal)) return false;
    errno = 0;
    value = std::strtod(text.c_str(), nullptr);
    return errno == 0 && std::isfinite(value) && value > 0 && value <= high;
}

bool parse_count(const std::string& text, std::uint64_t high, std::uint64_t& value) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value > 0 && value <= high;
}

struct NumberOption {
    const char* name;
    double high;
    double ExportOptions::*setting;
};
constexpr NumberOption kNumberOptions[] = {
    {"--linear-deflection", kMaxLinearDeflection, &ExportOptions::linear_deflection},
    {"--relative-deflection", 1.0, &ExportOptions::relative_deflection},
    {"--angular-deflection", kMaxAngularDeflection, &ExportOptions::angular_deflection},
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "cad_export: %s (see --help)\n", message.c_str());
    return kExitUsage;
}

// The option's long name, for telling options given twice apart.
std::string long_name(const std::string& arg) {
    if (arg == "-o") return "--output";
    if (arg == "-q") return "--quiet";
    return arg;
}

// Parses the arguments; returns an exit status when the run ends here (help, version, mistakes).
std::optional<int> parse(const std::vector<std::string>& args, Options& options) {
    std::set<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        const bool option = arg.size() > 1 && arg[0] == '-';
        if (option && arg != "-q" && arg != "--quiet" && !given.insert(long_name(arg)).second)
            return usage_error(long_name(arg) + " is given twice");
        const auto number = std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                                         [&](const NumberOption& o) { return arg == o.name; });
        std::string text;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitComplete;
        } else if (arg == "--version") {
            std::printf("cad_export %s\n", CAD_EXPORT_VERSION);
            return kExitComplete;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output) || options.output.empty())
                return usage_error(arg + " needs a file name");
        } else if (arg == "--live") {
            if (!value(options.live_model) || options.live_model.empty())
                return usage_error("--live needs a model name");
        } else if (arg == "--surfaces") {
            if (!value(text) || (text != "mesh" && text != "nurbs"))
                return usage_error("--surfaces takes mesh or nurbs");
            options.exporting.surfaces = text == "mesh" ? SurfaceMode::Mesh : SurfaceMode::Nurbs;
        } else if (number != std::end(kNumberOptions)) {
            if (!value(text) ||
                !parse_number(text, number->high, options.exporting.*number->setting))
                return usage_error(arg + " needs a plain decimal number above 0 and at most " +
                                   std::to_string(number->high).substr(0, 7) + ", not \"" + text +
                                   "\"");
        } else if (arg == "--gzip-limit") {
            std::uint64_t mib = 0;
            if (!value(text) || !parse_count(text, std::uint64_t(1) << 24, mib))
                return usage_error("--gzip-limit needs a whole number of MiB above 0");
            options.limits.max_inflated_bytes = mib << 20;
        } else if (arg == "--serial") {
            options.exporting.parallel = false;
        } else if (arg == "--no-camera") {
            options.exporting.camera = false;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (option) {
            return usage_error("unknown option " + arg);
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (given.count("--linear-deflection") && given.count("--relative-deflection"))
        return usage_error("--linear-deflection and --relative-deflection exclude each other");
    if (!options.output.empty() && options.inputs.size() > 1)
        return usage_error("-o names one scene, but " + std::to_string(options.inputs.size()) +
                           " inputs were given");
    if (!options.output.empty() && !options.live_model.empty())
        return usage_error("-o and --live exclude each other");
    return std::nullopt;
}

// INPUT's name with the scene extension, beside it: "a/b.stp.gz" becomes "a/b.rdscene".
std::string default_output(const std::string& input) {
    std::filesystem::path path = std::filesystem::u8path(input);
    if (path.extension() == ".gz" || path.extension() == ".GZ") path.replace_extension();
    path.replace_extension(kSceneExtension);
    return path.u8string();
}

// The lines written to it go to the standard error stream, each after the program's name.
class ProgramLines : public std::streambuf {
  public:
    ~ProgramLines() override { sync(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (line_.back() == '\n') sync();
        return c;
    }
    int sync() override {
        if (!line_.empty()) std::fprintf(stderr, "cad_export: %s", line_.c_str());
        line_.clear();
        return 0;
    }

  private:
    std::string line_;
};

// Sends std::cout to the standard error stream, line by line after the program's name, while it
// lives.
class CoutToStderr {
  public:
    CoutToStderr() : saved_(std::cout.rdbuf(&lines_)) {}
    ~CoutToStderr() {
        std::cout.flush();
        std::cout.rdbuf(saved_);
    }
    CoutToStderr(const CoutToStderr&) = delete;
    CoutToStderr& operator=(const CoutToStderr&) = delete;

  private:
    ProgramLines lines_;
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

void say(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "cad_export: %s: %s\n", name.c_str(), message.c_str());
}

// Exports one model; its exit status.
int export_one(const std::string& input, const Options& options) {
    const bool sample = input.empty();
    const std::string name = sample ? std::string("sample assembly") : input;
    SceneTarget target;
    target.live_model = options.live_model;
    target.output = !options.output.empty() ? options.output
                    : sample                ? kSampleOutput
                                            : default_output(input);
    std::string error;
    if (!sample && !input_openable(input, error))
        return std::fprintf(stderr, "cad_export: %s\n", error.c_str()), kExitInputRefused;
    if (target.live_model.empty() && target.output != "-")
        for (const std::string& other : options.inputs)
            if (same_file(target.output, other))
                return std::fprintf(stderr, "cad_export: %s is the input %s: not written over\n",
                                    target.output.c_str(), other.c_str()),
                       kExitNotWritten;
    // The place for the scene comes first: a folder that cannot take it fails before the work.
    OpenScene scene(target);
    if (!scene.ok())
        return std::fprintf(stderr, "cad_export: %s\n", scene.error().c_str()), kExitNotWritten;
    if (!scene.note().empty()) std::fprintf(stderr, "cad_export: %s\n", scene.note().c_str());

    CadModel model;
    ReadReport read;
    if (sample) {
        if (!occ_guarded(error, [&] { model = make_sample_assembly(); }))
            return std::fprintf(stderr, "cad_export: the sample assembly could not be built: %s\n",
                                error.c_str()),
                   kExitNotWritten;
    } else if (!read_cad_file(input, options.limits, model, read, error)) {
        return std::fprintf(stderr, "cad_export: %s\n", error.c_str()), kExitInputRefused;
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
        return say(name, error), kExitInputRefused;
    stats.faces_left_out += read.faces_left_out;
    stats.problems.insert(stats.problems.begin(), read.problems.begin(), read.problems.end());

    if (!scene.start(static_cast<float>(prepared.meter_scale), exporting.camera ? kCameraName : "",
                     file_id(name)))
        return say(name, scene.error()), kExitNotWritten;
    write_model(prepared, exporting);
    const bool written = scene.finish();
    bar.reset();  // the bar's line is cleared before the messages
    if (!written)
        return std::fprintf(stderr, "cad_export: %s\n", scene.error().c_str()), kExitNotWritten;

    for (const std::string& problem : stats.problems) say(name, problem);
    if (!options.quiet) {
        const std::string where = !target.live_model.empty() ? "RayDeck model " + target.live_model
                                  : target.output == "-"     ? std::string("the standard output")
                                                             : target.output;
        print_stats(target.output == "-" ? stderr : stdout, where, exporting, stats);
    }
    return stats.faces_left_out > 0 ? kExitFacesLeftOut : kExitComplete;
}

// The graver of two statuses: a scene not written, then an input refused, then faces left out.
int graver(int a, int b) {
    auto rank = [](int status) {
        return status == kExitNotWritten     ? 3
               : status == kExitInputRefused ? 2
               : status == kExitFacesLeftOut ? 1
                                             : 0;
    };
    return rank(b) > rank(a) ? b : a;
}

// Out of memory or another failure of the tool itself, for one input.
int export_guarded(const std::string& input, const Options& options) {
    try {
        return export_one(input, options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "cad_export: %s: out of memory\n",
                     input.empty() ? "sample assembly" : input.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cad_export: %s: %s\n",
                     input.empty() ? "sample assembly" : input.c_str(), e.what());
    }
    return kExitNotWritten;
}

}  // namespace

int run_cli(const std::vector<std::string>& args) {
    Options options;
    if (const std::optional<int> status = parse(args, options)) return *status;
    prepare_occ_runtime();
    end_run_on_interrupt();
    // OpenCASCADE's readers print some complaints to std::cout, where the scene may go (-o -).
    const CoutToStderr complaints_aside;
    if (options.inputs.empty()) return export_guarded("", options);
    int status = kExitComplete;
    for (const std::string& input : options.inputs)
        status = graver(status, export_guarded(input, options));
    return status;
}

}  // namespace cad
