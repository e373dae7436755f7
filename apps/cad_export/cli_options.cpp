/*
 * Turns the command line into an Options record, or into an exit status when the run ends here.
 * CLI11 only splits the arguments: most values land as raw strings in local vectors, and the code
 * then checks each one and copies it into options, so that refusals come in the tool's own words.
 * Single values are checked first, then the share options as a group, then the combinations that
 * exclude each other. The first mistake ends the parse through usage_error, which prints one line
 * and gives the status to return. By then options may be partly filled, so it is fit for use only
 * when parse_options returns no status.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <Precision.hxx>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "cli.h"
#include "preview.h"
#include "share_run.h"
#include "terminal_text.h"

namespace cad {

// Printed by --help on the standard output. The limits and defaults in it are plain text, not
// built from the constants below: a change to kMaxJobs or a deflection bound has to be made here
// too, or the help and the error messages disagree.
const char* const kUsage =
    "usage: cad_export [options] [--] [INPUT...]\n"
    "       cad_export --merge-reports REPORT... -o ALL.json\n"
    "\n"
    "Writes each STEP (.step, .stp, .stp.gz), IGES (.igs, .iges) or BREP (.brep) file as a "
    "RayDeck\n"
    "scene beside it (INPUT's name with .rdscene). Without INPUT it writes a built-in sample\n"
    "assembly to cad_sample.rdscene. An INPUT of - is a STEP model on the standard input (with\n"
    "-o or --live). Options take their value as the next argument or after =\n"
    "(--output=FILE); after -- every argument is an INPUT.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE          the scene file (one INPUT only); - for the standard output\n"
    "  --live MODEL               stream into a running RayDeck under the model name MODEL\n"
    "  --surfaces mesh|nurbs      faces as triangle meshes (default) or trimmed NURBS surfaces\n"
    "  --linear-deflection D      mesh chord tolerance in millimetres, 1e-07 <= D <= 1000000000\n"
    "                             (default: 0.001 of the model's bounding-box diagonal); STEP\n"
    "                             and IGES models are read in millimetres whatever unit the file\n"
    "                             uses, BREP files are taken as millimetres\n"
    "  --relative-deflection R    the chord tolerance as that share of the diagonal instead\n"
    "                             (0 < R <= 1; not with --linear-deflection)\n"
    "  --angular-deflection A     mesh angle tolerance in radians (1e-12 <= A <= 3.14159;\n"
    "                             default 0.5)\n"
    "  --gzip-limit MIB           the most a .stp.gz file may inflate to, in MiB (default 1024)\n"
    "  --serial                   mesh on one thread\n"
    "  --no-camera                write no camera\n"
    "  -r, --recursive            walk the folders among the INPUTs for CAD files (by extension)\n"
    "  --output-dir DIR           write the scenes into DIR, under the inputs' relative paths\n"
    "                             (a file found in a folder INPUT: its path inside that folder)\n"
    "  -j, --jobs N               convert N files at once, each in a process of its own\n"
    "                             (default: the machine's cores; 1 to 4096)\n"
    "  --report FILE              a JSON report: the tool, its options, a record per input\n"
    "                             (status, counts, times, messages) and a summary; - for the\n"
    "                             standard output (not with -o -; the lines of a batch then go\n"
    "                             to the standard error stream). Its schema is installed as\n"
    "                             share/sceneapi-wrapper/cad_export-report.schema.json\n"
    "  --shard K/N                convert the K-th of N shares of the batch: each input in one\n"
    "                             share, the shares of about equal size, the scenes where the\n"
    "                             whole batch puts them (1 <= K <= N <= 100000)\n"
    "  --list                     print the inputs the run would convert and their sizes in\n"
    "                             bytes, and convert none\n"
    "  --resume REPORT            convert only the inputs REPORT has no finished record of (not\n"
    "                             interrupted), made with the same options; the report (REPORT\n"
    "                             unless --report is given) holds the old records and the new\n"
    "  --merge-reports            the INPUTs are the reports of a batch's shares: one report\n"
    "                             of the whole batch goes to -o (- for the standard output),\n"
    "                             the inputs of a share not given or not readable counted\n"
    "                             missing\n"
    "  -q, --quiet                print problems only\n"
    "  -h, --help                 this text\n"
    "  --version                  the version\n"
    "\n"
    "With several inputs, one line is printed per finished file and a summary at the end.\n"
    "Numbers are plain decimals (such as 0.05 or 5e-2). A scene file is written under a\n"
    "temporary name and renamed when complete; a symbolic link at FILE is followed, a file with\n"
    "several names (hard links) is written in place, and so is a writable file in a folder where\n"
    "no temporary file can be made. No scene, report or preview is written over an INPUT. The\n"
    "scene of a file found by -r is written only as a file of its own: a link, a file with\n"
    "several names or a pipe at its name is refused.\n"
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
    "SIGQUIT;\n"
    "       a batch then ends its workers and still prints its summary and writes its report,\n"
    "       the files not finished marked interrupted\n"
    "When several inputs fail, the status is that of the gravest: 1, then 4, then 3.\n";

namespace {

constexpr double kMaxLinearDeflection = 1e9;  // millimetres: a thousand kilometres
// Just under pi, with no more digits than the help text shows, so that bound_text prints the same
// number.
constexpr double kMaxAngularDeflection = 3.14159;
constexpr unsigned kMaxJobs = 4096;
// The least deflections OpenCASCADE's mesher takes (BRepMesh_IncrementalMesh refuses smaller ones,
// and with them every face): its confusion distance, in the model's millimetres, and its angle.
const double kMinLinearDeflection = Precision::Confusion();
const double kMinAngularDeflection = Precision::Angular();

// A plain decimal number: digits with an optional point, sign and exponent; no hexadecimal, no
// infinity or NaN, nothing that overflows or underflows, within [low, high] (above 0 for a low of
// 0).
bool parse_number(const std::string& text, double low, double high, double& value) {
    // Compiled once, at the first call. The whole text has to match: "5.", ".5", "+2" and "5e-2"
    // pass, while "-1", "0x10", "1,5", "nan" and an empty text do not.
    static const std::regex decimal("[+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
    if (!std::regex_match(text, decimal)) return false;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would refuse a good number. With it cleared, 1e999 is refused for overflow and
    // 1e-999 for underflow, though both match the pattern.
    errno = 0;
    value = std::strtod(text.c_str(), nullptr);
    // The test above 0 matters when low is 0: "0" would otherwise satisfy value >= low. Value has
    // been written by now even if the answer is false, so callers must not use it then.
    return errno == 0 && std::isfinite(value) && value > 0 && value >= low && value <= high;
}

// A bound as the message names it: 1000000000, 3.14159, 1e-07.
std::string bound_text(double bound) {
    // Fifteen digits keep 1e9 as 1000000000, where plain %g would print 1e+09. The longest such
    // text, with sign, point and a three-digit exponent, is 22 characters and fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", bound);
    return text;
}

// A whole number from 1 to high, digits only: no sign, space or point. Leading zeros are allowed,
// so "007" is 7. On a number above high, value is written although the result is false.
bool parse_count(const std::string& text, std::uint64_t high, std::uint64_t& value) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Cannot throw: the text is one to twelve digits, and twelve nines are far below the 64-bit
    // limit.
    value = std::stoull(text);
    return value > 0 && value <= high;
}

// One row per option that takes a decimal number, so that declaring, checking and storing it are
// loops over the table. A further option of this sort needs a row here and a field of type double
// in ExportOptions.
struct NumberOption {
    const char* name;
    double low, high;  // a low of 0: any number above 0
    // A pointer to member, applied to options.exporting when the value is parsed.
    double ExportOptions::*setting;
};
// The order of the rows counts: parse_options keeps the values in numbers[] under the same index
// and takes 0 and 1 to be the linear and the relative deflection when it refuses the two together.
const NumberOption kNumberOptions[] = {
    {"--linear-deflection", kMinLinearDeflection, kMaxLinearDeflection,
     &ExportOptions::linear_deflection},
    {"--relative-deflection", 0, 1.0, &ExportOptions::relative_deflection},
    {"--angular-deflection", kMinAngularDeflection, kMaxAngularDeflection,
     &ExportOptions::angular_deflection},
};

// Returns the status as well as printing, so that a caller can write "return usage_error(...)".
// The message may quote an argument as typed, so it goes through printable before it reaches the
// terminal.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "cad_export: %s (see --help)\n",
                 terminal_text::printable(message).c_str());
    return kExitUsage;
}

// The words of CLI11's refusals, in the tool's manner where it has its own.
std::string parse_failure(const CLI::ParseError& failure, const std::vector<std::string>& args) {
    // Only arguments that CLI11 could not place are reworded; other failures, such as an option at
    // the end of the line without its value, keep the library's text.
    if (dynamic_cast<const CLI::ExtrasError*>(&failure)) {
        for (const std::string& arg : args)
            if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
                // The first argument CLI11 did not take is named; find it again by its look.
                const std::string name = arg.substr(0, arg.find('='));
                // For --serial --foo=3 the failure's text names --foo=3: --serial is not found in
                // it and is passed over, then --foo is found and reported without its value. When
                // no argument matches, the library's text is used.
                if (std::string(failure.what()).find(name) != std::string::npos)
                    return "unknown option " + name;
            }
    }
    return failure.what();
}

}  // namespace

// Returns the exit status when the run is over, after --help, --version or a mistake, and nullopt
// when it is to go on with options. The arguments are expected without the program's name, since
// each one is parsed as an option or an INPUT.
std::optional<int> parse_options(const std::vector<std::string>& args, Options& options) {
    CLI::App app;
    // Without a name this removes CLI11's own help option, which would otherwise claim -h and
    // --help and print a generated text in place of kUsage.
    app.set_help_flag();
    // On Windows CLI11 by default also reads /name as an option; an INPUT such as /data/a.step has
    // to stay a path.
    app.allow_windows_style_options(false);
    // Each option keeps all its values, so that one given twice is named in the tool's words.
    std::vector<std::string> output, live, surfaces, gzip, jobs, output_dir, report, preview,
        preview_size, shard, resume;
    // One list per row of kNumberOptions, under the same index.
    std::vector<std::string> numbers[std::size(kNumberOptions)];
    bool help = false, version = false, serial = false, no_camera = false;
    auto value = [&](const char* names, std::vector<std::string>& into) {
        // One value for each time the option is given. Because it is stored in a vector, CLI11
        // could otherwise go on taking the arguments that follow: in "-o a.rdscene b.step" the
        // second name must remain an INPUT.
        return app.add_option(names, into)->take_all()->expected(1)->allow_extra_args(false);
    };
    // The checks below pick options out of this array by position (0, 1, 5, 6, 7 and 10), each
    // paired with its own vector. Add new ones at the end, or renumber those uses.
    CLI::Option* valued[] = {value("-o,--output", output),
                             value("--live", live),
                             value("--surfaces", surfaces),
                             value("--gzip-limit", gzip),
                             value("-j,--jobs", jobs),
                             value("--output-dir", output_dir),
                             value("--report", report),
                             value("--preview", preview),
                             value("--preview-size", preview_size),
                             value("--shard", shard),
                             value("--resume", resume)};
    std::vector<CLI::Option*> number_options;
    for (std::size_t i = 0; i < std::size(kNumberOptions); ++i)
        number_options.push_back(value(kNumberOptions[i].name, numbers[i]));
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("--serial", serial);
    app.add_flag("--no-camera", no_camera);
    // Unlike the local flags above, these four write straight into options, as they need no check
    // of their own value.
    app.add_flag("-q,--quiet", options.quiet);
    app.add_flag("-r,--recursive", options.recursive);
    app.add_flag("--list", options.list);
    app.add_flag("--merge-reports", options.merge_reports);
    // Takes the arguments that are not options, in the order given, and everything after --.
    app.add_option("INPUT", options.inputs);
    // CLI11 would take the next argument as the value of "--name=": that is an empty value here.
    for (const std::string& arg : args) {
        // From here on each argument is an INPUT, and a file may well be named "--x=".
        if (arg == "--") break;
        // True only when the first = is also the last character: "--report=" is caught,
        // "--report=a=" has a value and passes. The length keeps out "--=", which has no name.
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            const std::string name = arg.substr(0, arg.size() - 1);
            // The folder option gets the same words as the check further down, which catches an
            // empty value given as an argument of its own.
            return usage_error(name == "--output-dir" ? "--output-dir needs a folder name"
                                                      : name + " needs a value");
        }
    }
    try {
        // CLI11 takes a vector of arguments from its back, so the first one has to stand last. It
        // also uses the vector up, hence a copy: args is still needed in its order to name an
        // unknown option.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        return usage_error(parse_failure(failure, args));
    }
    // Help and version are answered before the values are checked, so "--help --jobs x" prints the
    // help. An unknown option has already been refused above, even beside --help.
    if (help) return std::fputs(kUsage, stdout), kExitComplete;
    if (version) return std::printf("cad_export %s\n", CAD_EXPORT_VERSION), kExitComplete;
    // count() is the number of values collected, one for each time given. The long name is
    // reported even if the short one was typed: -o twice gives "--output is given twice".
    for (CLI::Option* option : valued)
        if (option->count() > 1) return usage_error(option->get_name() + " is given twice");
    for (CLI::Option* option : number_options)
        if (option->count() > 1) return usage_error(option->get_name() + " is given twice");

    // A value given empty (--output-dir=) is a mistake, not the option left out.
    auto text_of = [](const CLI::Option* option, const std::vector<std::string>& values,
                      std::string& into) {
        // An option not given is no mistake and leaves the field at its default.
        if (option->count() == 0) return true;
        into = values.empty() ? std::string() : values[0];
        return !into.empty();
    };
    if (!text_of(valued[0], output, options.output))
        return usage_error("--output needs a file name");
    if (!text_of(valued[1], live, options.live_model))
        return usage_error("--live needs a model name");
    if (!text_of(valued[5], output_dir, options.output_dir))
        return usage_error("--output-dir needs a folder name");
    if (!text_of(valued[6], report, options.report))
        return usage_error("--report needs a file name");
    if (!text_of(valued[7], preview, options.preview))
        return usage_error("--preview needs a file name");
    if (!preview_size.empty() &&
        !inspect::parse_preview_size(preview_size[0], options.preview_width,
                                     options.preview_height))
        return usage_error("--preview-size takes WxH, each from 16 to 8192, not \"" +
                           preview_size[0] + "\"");
    if (!surfaces.empty()) {
        // An empty value needs no check of its own: it is neither word and is refused here.
        if (surfaces[0] != "mesh" && surfaces[0] != "nurbs")
            return usage_error("--surfaces takes mesh or nurbs");
        options.exporting.surfaces = surfaces[0] == "mesh" ? SurfaceMode::Mesh : SurfaceMode::Nurbs;
    }
    for (std::size_t i = 0; i < std::size(kNumberOptions); ++i) {
        const NumberOption& number = kNumberOptions[i];
        if (numbers[i].empty()) continue;
        const std::string& text = numbers[i][0];
        // Parsed straight into the field that the row points to. An angular deflection of 4 is
        // refused with "of at least 1e-12 and at most 3.14159", a relative one of 0 with "above 0
        // and at most 1", since a low of 0 is an open bound.
        if (!parse_number(text, number.low, number.high, options.exporting.*number.setting))
            return usage_error(std::string(number.name) + " needs a plain decimal number " +
                               (number.low > 0 ? "of at least " + bound_text(number.low)
                                               : std::string("above 0")) +
                               " and at most " + bound_text(number.high) + ", not \"" + text +
                               "\"");
    }
    if (!gzip.empty()) {
        std::uint64_t mib = 0;
        // The bound keeps the shift below within 64 bits: 2^24 MiB are 2^44 bytes. The default of
        // the help text, 1024, would come to 1073741824 bytes.
        if (!parse_count(gzip[0], std::uint64_t(1) << 24, mib))
            return usage_error("--gzip-limit needs a whole number of MiB above 0");
        options.limits.max_inflated_bytes = mib << 20;
    }
    if (!jobs.empty()) {
        std::uint64_t count = 0;
        if (!parse_count(jobs[0], kMaxJobs, count))
            return usage_error("-j needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                               ", not \"" + jobs[0] + "\"");
        // Nothing is lost in the cast, as the count is at most kMaxJobs.
        options.jobs = static_cast<unsigned>(count);
    }
    options.exporting.parallel = !serial;
    options.exporting.camera = !no_camera;
    if (!shard.empty() && !parse_share(shard[0], options.share))
        return usage_error("--shard takes K/N, whole numbers with 1 <= K <= N <= " +
                           std::to_string(kMaxShares) + ", not \"" + shard[0] + "\"");
    if (!text_of(valued[10], resume, options.resume))
        return usage_error("--resume needs a report's file name");
    // Has to come after --shard and --resume are stored, and before the report's name is filled in
    // from --resume below: it sees only what was typed.
    const std::string share_mistake = share_options_mistake(options);
    if (!share_mistake.empty()) return usage_error(share_mistake);
    // A merge leaves before the checks of a conversion, which would refuse its normal form:
    // "--merge-reports a.json b.json -o all.json" has several INPUTs with one -o.
    if (options.merge_reports) return std::nullopt;
    // The resumed report is then also the one written. Set before the checks below, so that they
    // apply to this name as to one given by --report.
    if (!options.resume.empty() && options.report.empty()) options.report = options.resume;

    // Asks whether the options were given, not what the fields hold, so the defaults in
    // ExportOptions play no part.
    if (!numbers[0].empty() && !numbers[1].empty())
        return usage_error("--linear-deflection and --relative-deflection exclude each other");
    // No INPUT at all passes: the built-in sample can go to -o too.
    if (!options.output.empty() && options.inputs.size() > 1)
        return usage_error("-o names one scene, but " + std::to_string(options.inputs.size()) +
                           " inputs were given");
    if (!options.output.empty() && !options.live_model.empty())
        return usage_error("-o and --live exclude each other");
    if (options.report == "-" && options.output == "-")
        return usage_error("--report - and -o - both want the standard output");
    if (!options.output.empty() && !options.output_dir.empty())
        return usage_error("-o and --output-dir exclude each other");
    // The count of INPUTs above does not cover this: a single folder is one INPUT but may hold
    // many files.
    if (!options.output.empty() && options.recursive)
        return usage_error("-o names one scene, but -r may find many inputs");
    if (options.recursive && options.inputs.empty())
        return usage_error("-r walks the folders among the INPUTs, and none is given");
    if (!options.live_model.empty() && !options.output_dir.empty())
        return usage_error("--live and --output-dir exclude each other");
    if (!options.live_model.empty() && options.jobs > 1)
        return usage_error("--live streams one model at a time: not with -j above 1");
    // The size alone would be parsed and then have no effect, so it is refused instead of being
    // dropped silently.
    if (!preview_size.empty() && options.preview.empty())
        return usage_error("--preview-size sizes the picture of --preview, which is not given");
    if (!options.preview.empty()) {
        // The picture is drawn from a scene file, and neither streaming nor the standard output
        // leaves one to read.
        if (!options.live_model.empty() || options.output == "-")
            return usage_error("--preview draws the scene file: not with --live or -o -");
        if (options.preview == "-")
            return usage_error(
                "--preview - is refused: the standard output carries the tool's messages; name a "
                "file");
        // There is one picture name for the whole run. A folder INPUT or an output folder is
        // refused even if it would come to a single scene.
        if (options.inputs.size() > 1 || options.recursive || !options.output_dir.empty())
            return usage_error(
                "--preview draws one scene: not with several inputs, -r or "
                "--output-dir");
    }
    std::size_t from_stdin = 0;
    // Each comparison adds 0 or 1. "- -" counts two and is refused below like "- a.step", since
    // the one stream cannot be read as two models.
    for (const std::string& input : options.inputs) from_stdin += input == "-";
    if (from_stdin > 0 && options.inputs.size() > 1)
        return usage_error("- (the standard input) is the only INPUT when given");
    // A scene is normally named after its INPUT, and a stream has no name to derive one from.
    // --output-dir does not help, as it gives only the folder.
    if (from_stdin > 0 && options.output.empty() && options.live_model.empty())
        return usage_error("- (the standard input) needs -o FILE or --live");
    return std::nullopt;
}

}  // namespace cad
