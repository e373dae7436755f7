/*
 * Turns the command line into an Options value, or into an exit status when the run ends at once.
 * One table of rows drives the work: CLI11 gets its definitions from it, the help gets its lines,
 * and each row carries a small function that checks a value and stores it. CLI11 only splits the
 * arguments and collects the raw strings; parse_options then runs the row functions, flags first,
 * and checks the combinations last. Rows, collected values and CLI11's option pointers are matched
 * by index, so a new option is a new row plus whatever rules it has with other options. A mistake
 * ends the run at the first one found, with one line on the standard error stream.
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

#include "cad_formats.h"
#include "exit_status.h"
#include "preview.h"
#include "share_run.h"
#include "terminal_text.h"

namespace cad {

namespace {

// The help's text around the option lines.
const char* const kUsageHead =
    "usage: cad_export [options] [--] [INPUT...]\n"
    "       cad_export --merge-reports REPORT... -o ALL.json\n"
    "\n"
    "Writes each CAD file INPUT (the formats below) as a RayDeck scene beside it (INPUT's name\n"
    "with .rdscene). Without INPUT it writes a built-in sample assembly to cad_sample.rdscene.\n"
    "An INPUT of - is a STEP model on the standard input (with -o or --live). Options take\n"
    "their value as the next argument or after = (--output=FILE); after -- every argument is an\n"
    "INPUT.\n"
    "\n"
    "CAD files:\n";

// The statuses are spelled out as text, not taken from the constants in exit_status.h, so a change
// to one has to be made in both places.
const char* const kUsageTail =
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

}  // namespace

namespace {

constexpr double kMaxLinearDeflection = 1e9;  // millimetres: a thousand kilometres
// Just short of pi, and written with few digits so that bound_text prints it exactly as the help
// row spells it.
constexpr double kMaxAngularDeflection = 3.14159;
// The message of -j prints this constant, but its help row has 4096 as text; change both together.
constexpr unsigned kMaxJobs = 4096;
// The least deflections OpenCASCADE's mesher takes (BRepMesh_IncrementalMesh refuses smaller ones,
// and with them every face): its confusion distance, in the model's millimetres, and its angle.
const double kMinLinearDeflection = Precision::Confusion();
// The help rows spell the two least deflections as 1e-07 and 1e-12, while the messages print the
// values themselves.
const double kMinAngularDeflection = Precision::Angular();
// This has 12 digits, the most parse_count reads, so a larger limit needs a longer length there as
// well. It is also far below 2^53, so a count converts to double without rounding.
constexpr std::uint64_t kMaxTriangleLimit = 100000000000;

// A plain decimal number: digits with an optional point, sign and exponent; no hexadecimal, no
// infinity or NaN, nothing that overflows or underflows, within [low, high] (above 0 for a low of
// 0).
bool parse_number(const std::string& text, double low, double high, double& value) {
    // Static, so the expression is built once. It must match the whole text: 5, 5., .5, +5 and
    // 5e-2 pass, while -5, 0x10, inf, 1e and a lone point do not. That keeps out the forms strtod
    // would accept by itself.
    static const std::regex decimal("[+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?");
    if (!std::regex_match(text, decimal)) return false;
    // strtod sets errno on a range error but does not reset it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtod(text.c_str(), nullptr);
    // The test above 0 is what refuses "0" when low is 0, since value >= low holds there. By now
    // value has been overwritten even if the answer is false; that does no harm because the caller
    // ends the run on a mistake.
    return errno == 0 && std::isfinite(value) && value > 0 && value >= low && value <= high;
}

// A bound as the message names it: 1000000000, 3.14159, 1e-07.
std::string bound_text(double bound) {
    char text[32];
    // Fifteen significant digits keep 1e9 in plain form (1000000000) and drop trailing zeros. The
    // longest result, with sign, point and exponent, fits the 32 characters.
    std::snprintf(text, sizeof text, "%.15g", bound);
    return text;
}

// Reads a whole number from 1 to high, digits only: no sign, space or point. As in parse_number,
// value may be overwritten although the result is false.
bool parse_count(const std::string& text, std::uint64_t high, std::uint64_t& value) {
    // Twelve digits give at most 999999999999, which fits 64 bits, so stoull below cannot throw
    // for range; the empty and digit tests rule out its other exception. Leading zeros count
    // towards the twelve.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value > 0 && value <= high;
}

// Prints the one line for a mistake and hands back the status, so that parse_options can report
// and leave in a single return.
int usage_error(const std::string& message) {
    // Messages quote arguments as they were typed, so the text goes through printable before it
    // reaches the terminal.
    std::fprintf(stderr, "cad_export: %s (see --help)\n",
                 terminal_text::printable(message).c_str());
    return kExitUsage;
}

// The words of CLI11's refusals, in the tool's manner where it has its own.
std::string parse_failure(const CLI::ParseError& failure, const std::vector<std::string>& args) {
    // Only arguments left over after parsing are reworded; other refusals keep CLI11's own text.
    if (dynamic_cast<const CLI::ExtrasError*>(&failure)) {
        for (const std::string& arg : args)
            if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
                // The first argument CLI11 did not take is named; find it again by its look.
                const std::string name = arg.substr(0, arg.find('='));
                // CLI11's message holds the leftover argument, so the first option-like argument
                // whose name occurs in it is taken. With -q --outptu=x the name -q is not in the
                // message but --outptu is, giving "unknown option --outptu".
                if (std::string(failure.what()).find(name) != std::string::npos)
                    return "unknown option " + name;
            }
    }
    return failure.what();
}

// What the rows fill: the run's options, and whether help or the version is asked for.
struct Parsed {
    // A reference to the caller's Options: the row functions write straight into it, so it is
    // partly filled when a later value turns out to be a mistake.
    Options& options;
    // Kept out of Options because they end the run inside parse_options and the caller does not
    // see them.
    bool help = false, version = false;
};

// Takes an option's value (a flag's is empty) into parsed: a message when it is a mistake.
using Take = std::optional<std::string> (*)(const std::string& value, Parsed& parsed);

// One option: CLI11's names for it, and the help's value name and words.
struct OptionRow {
    // Given to CLI11 unchanged, and split at the comma by usage_text, so it must hold no spaces.
    const char* names;  // "-o,--output"
    // Null also decides how the row is handled: it is defined with add_flag, may be repeated, and
    // its take runs before those of the value options.
    const char* value;  // "FILE"; null for a flag
    const char* help;   // each '\n' starts a line of its own
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // through Parsed.
    Take take;
};

// Stores a non-empty text. Since an empty one is refused here, an empty string in Options later
// means that the option was not given.
std::optional<std::string> text(const std::string& value, std::string& into, const char* needs) {
    if (value.empty()) return std::string(needs);
    into = value;
    return std::nullopt;
}

// A low of 0 means an open bound, in the test and in the words alike: "0" for
// --relative-deflection gives "needs a plain decimal number above 0 and at most 1, not "0"".
std::optional<std::string> number(const std::string& value, const char* name, double low,
                                  double high, double& into) {
    if (parse_number(value, low, high, into)) return std::nullopt;
    return std::string(name) + " needs a plain decimal number " +
           (low > 0 ? "of at least " + bound_text(low) : std::string("above 0")) + " and at most " +
           bound_text(high) + ", not \"" + value + "\"";
}

// In the order of the help; the values are checked in this order too.
const OptionRow kOptionRows[] = {
    {"-o,--output", "FILE", "the scene file (one INPUT only); - for the standard output",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.output, "--output needs a file name");
     }},
    {"--live", "MODEL", "stream into a running RayDeck under the model name MODEL",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.live_model, "--live needs a model name");
     }},
    {"--surfaces", "mesh|nurbs", "faces as triangle meshes (default) or trimmed NURBS surfaces",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         if (v != "mesh" && v != "nurbs") return std::string("--surfaces takes mesh or nurbs");
         p.options.exporting.surfaces = v == "mesh" ? SurfaceMode::Mesh : SurfaceMode::Nurbs;
         return std::nullopt;
     }},
    {"--linear-deflection", "D",
     "mesh chord tolerance in millimetres, 1e-07 <= D <= 1000000000\n"
     "(default: 0.001 of the model's bounding-box diagonal); STEP\n"
     "and IGES models are read in millimetres whatever unit the file\n"
     "uses, BREP files are taken as millimetres",
     [](const std::string& v, Parsed& p) {
         return number(v, "--linear-deflection", kMinLinearDeflection, kMaxLinearDeflection,
                       p.options.exporting.linear_deflection);
     }},
    {"--relative-deflection", "R",
     "the chord tolerance as that share of the diagonal instead\n"
     "(0 < R <= 1; not with --linear-deflection)",
     [](const std::string& v, Parsed& p) {
         return number(v, "--relative-deflection", 0, 1.0, p.options.exporting.relative_deflection);
     }},
    {"--angular-deflection", "A",
     "mesh angle tolerance in radians (1e-12 <= A <= 3.14159;\n"
     "default 0.5)",
     [](const std::string& v, Parsed& p) {
         return number(v, "--angular-deflection", kMinAngularDeflection, kMaxAngularDeflection,
                       p.options.exporting.angular_deflection);
     }},
    {"--gzip-limit", "MIB", "the most a .gz input may inflate to, in MiB (default 1024)",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         std::uint64_t mib = 0;
         if (!parse_count(v, std::uint64_t(1) << 24, mib))
             return std::string("--gzip-limit needs a whole number of MiB above 0");
         // MiB to bytes: 1024 becomes 1073741824. The largest count accepted, 2^24, becomes 2^44,
         // so the shift cannot overflow.
         p.options.limits.max_inflated_bytes = mib << 20;
         return std::nullopt;
     }},
    {"--max-triangles", "N",
     "refuse a model whose mesh is estimated, before meshing, at more\n"
     "than N triangles (default 20000000, some 12 GB at the peak)",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         std::uint64_t count = 0;
         if (!parse_count(v, kMaxTriangleLimit, count))
             return "--max-triangles needs a whole number from 1 to " +
                    std::to_string(kMaxTriangleLimit) + ", not \"" + v + "\"";
         p.options.exporting.max_triangles = static_cast<double>(count);
         return std::nullopt;
     }},
    {"--serial", nullptr, "mesh on one thread",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.exporting.parallel = false;
         return std::nullopt;
     }},
    {"--no-camera", nullptr, "write no camera",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.exporting.camera = false;
         return std::nullopt;
     }},
    {"-r,--recursive", nullptr, "walk the folders among the INPUTs for CAD files (by extension)",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.recursive = true;
         return std::nullopt;
     }},
    {"--output-dir", "DIR",
     "write the scenes into DIR, under the inputs' relative paths\n"
     "(a file found in a folder INPUT: its path inside that folder)",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.output_dir, "--output-dir needs a folder name");
     }},
    {"-j,--jobs", "N",
     "convert N files at once, each in a process of its own\n"
     "(default: the machine's cores; 1 to 4096)",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         std::uint64_t count = 0;
         if (!parse_count(v, kMaxJobs, count))
             return "-j needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
                    v + "\"";
         // Cannot lose digits, as parse_count has held the count to kMaxJobs.
         p.options.jobs = static_cast<unsigned>(count);
         return std::nullopt;
     }},
    {"--report", "FILE",
     "a JSON report: the tool, its options, a record per input\n"
     "(status, counts, times, messages) and a summary; - for the\n"
     "standard output (not with -o -; the lines of a batch then go\n"
     "to the standard error stream). Its schema is installed as\n"
     "share/sceneapi-wrapper/cad_export-report.schema.json",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.report, "--report needs a file name");
     }},
    {"--preview", "PNG",
     "draw the written scene into a PNG picture, as sceneapi_inspect\n"
     "preview does (one INPUT written to a file; not with -o -,\n"
     "--live or a batch)",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.preview, "--preview needs a file name");
     }},
    {"--preview-size", "WxH", "the picture's size, each from 16 to 8192 (default 800x600)",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         if (inspect::parse_preview_size(v, p.options.preview_width, p.options.preview_height))
             return std::nullopt;
         return "--preview-size takes WxH, each from 16 to 8192, not \"" + v + "\"";
     }},
    {"--shard", "K/N",
     "convert the K-th of N shares of the batch: each input in one\n"
     "share, the shares of about equal size, the scenes where the\n"
     "whole batch puts them (1 <= K <= N <= 100000)",
     [](const std::string& v, Parsed& p) -> std::optional<std::string> {
         if (parse_share(v, p.options.share)) return std::nullopt;
         return "--shard takes K/N, whole numbers with 1 <= K <= N <= " +
                std::to_string(kMaxShares) + ", not \"" + v + "\"";
     }},
    {"--list", nullptr,
     "print the inputs the run would convert and their sizes in\n"
     "bytes, and convert none",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.list = true;
         return std::nullopt;
     }},
    {"--resume", "REPORT",
     "convert only the inputs REPORT has no finished record of (not\n"
     "interrupted), made with the same options; the report (REPORT\n"
     "unless --report is given) holds the old records and the new",
     [](const std::string& v, Parsed& p) {
         return text(v, p.options.resume, "--resume needs a report's file name");
     }},
    {"--merge-reports", nullptr,
     "the INPUTs are the reports of a batch's shares: one report\n"
     "of the whole batch goes to -o (- for the standard output),\n"
     "the inputs of a share not given or not readable counted\n"
     "missing",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.merge_reports = true;
         return std::nullopt;
     }},
    {"-q,--quiet", nullptr, "print problems only",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.options.quiet = true;
         return std::nullopt;
     }},
    {"-h,--help", nullptr, "this text",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.help = true;
         return std::nullopt;
     }},
    {"--version", nullptr, "the version",
     [](const std::string&, Parsed& p) -> std::optional<std::string> {
         p.version = true;
         return std::nullopt;
     }},
};

// The parser of the rows: each value option keeps all its values, so that one given twice is
// named in the tool's words.
struct Parser {
    // The app keeps references to values and to the inputs passed in, and owns the options pointed
    // to below. A Parser therefore has to stay where it was built, and the inputs must outlive it.
    CLI::App app;
    std::vector<std::string> values[std::size(kOptionRows)];
    CLI::Option* options[std::size(kOptionRows)] = {};

    explicit Parser(std::vector<std::string>& inputs) {
        // Removes CLI11's built-in help flag, which would clash with the table's own -h,--help
        // row.
        app.set_help_flag();
        // On Windows CLI11 would otherwise read an argument such as /q as an option; here it is an
        // INPUT.
        app.allow_windows_style_options(false);
        // One value belongs to each occurrence, so in "-o a b" the b is an INPUT. take_all keeps
        // the values of repeated occurrences instead of refusing them, which lets parse_options
        // count them.
        for (std::size_t i = 0; i < std::size(kOptionRows); ++i)
            options[i] = kOptionRows[i].value ? app.add_option(kOptionRows[i].names, values[i])
                                                    ->take_all()
                                                    ->expected(1)
                                                    ->allow_extra_args(false)
                                              : app.add_flag(kOptionRows[i].names);
        // A name without dashes makes this the positional option: it collects what no other option
        // took, in the order given.
        app.add_option("INPUT", inputs);
    }
};

// The column where the options' words start.
constexpr std::size_t kHelpColumn = 29;

}  // namespace

std::string usage_text() {
    std::string usage = kUsageHead;
    usage += "  " + cad_formats_text() +
             ",\n  known by the extension in any case; each also gzip-compressed, with .gz after "
             "it\n\noptions:\n";
    for (const OptionRow& row : kOptionRows) {
        std::string line = "  ";
        // Sets a space after the comma between names: "-o,--output" is shown as "-o, --output".
        for (const char* c = row.names; *c; ++c) line += *c == ',' ? ", " : std::string(1, *c);
        if (row.value) line += std::string(" ") + row.value;
        // "  -o, --output FILE" is 19 characters and gets 10 spaces to reach column 29. A line of
        // 29 or more has no room for a gap, so its words start on the next line.
        line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                          : "\n" + std::string(kHelpColumn, ' ');
        // Lines after the first are indented to the same column, so the rows hold bare line breaks
        // without padding.
        for (const char* c = row.help; *c; ++c)
            line += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
        usage += line + "\n";
    }
    return usage + kUsageTail;
}

// Asks a real Parser instead of splitting the rows, so the list is what CLI11 really accepts.
// CLI11 keeps names without their dashes, which are put back here; the positional INPUT has
// neither short nor long names and adds nothing.
std::vector<std::string> option_names() {
    std::vector<std::string> inputs, names;
    Parser parser(inputs);
    for (const CLI::Option* option : parser.app.get_options()) {
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// Expects options with its defaults, since only what is given gets written. An empty result means
// that the run goes on; with an exit status the message or text is already printed, and options
// may be half filled.
std::optional<int> parse_options(const std::vector<std::string>& args, Options& options) {
    Parser parser(options.inputs);
    // CLI11 would take the next argument as the value of "--name=": that is an empty value here.
    for (const std::string& arg : args) {
        // What follows is an INPUT, even if it looks like "--name=".
        if (arg == "--") break;
        // The first = must also be the last character: "--output=" is caught, while "--output=a="
        // has the value "a=" and goes through.
        if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            const std::string name = arg.substr(0, arg.size() - 1);
            return usage_error(name == "--output-dir" ? "--output-dir needs a folder name"
                                                      : name + " needs a value");
        }
    }
    try {
        // This overload of parse wants the arguments last first and consumes the vector, so it
        // gets a reversed copy. args stays whole for parse_failure.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        parser.app.parse(reversed);
    } catch (const CLI::ParseError& failure) {
        return usage_error(parse_failure(failure, args));
    }
    Parsed parsed{options};
    // Flags go first so that --help or --version is answered before any value is checked: "--help
    // -j x" prints the help. An unknown option has already been refused by then. A repeated flag
    // is taken once.
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i)
        if (!kOptionRows[i].value && parser.options[i]->count() > 0)
            kOptionRows[i].take("", parsed);
    // The comma expression prints and then yields the status. Help wins when the version is asked
    // for too.
    if (parsed.help) return std::fputs(usage_text().c_str(), stdout), kExitComplete;
    if (parsed.version) return std::printf("cad_export %s\n", CAD_EXPORT_VERSION), kExitComplete;
    // A value option expects at least one value and a flag none, so -q -q passes and -j 2 -j 4 is
    // refused. This has to come before the values are taken, because only the first of them is
    // read below.
    for (const CLI::Option* option : parser.options)
        if (option->get_expected_min() > 0 && option->count() > 1)
            return usage_error(option->get_name() + " is given twice");
    // A value given empty (--output-dir=) is a mistake, not the option left out.
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i)
        if (kOptionRows[i].value && parser.options[i]->count() > 0)
            if (const std::optional<std::string> mistake =
                    kOptionRows[i].take(parser.values[i].at(0), parsed))
                return usage_error(*mistake);
    // Tells an option that was typed from one left at its default, which the stored value cannot
    // show: --preview-size 800x600 stores just the default. CLI11 throws for a name it does not
    // know, so names must be spelled as in the table.
    auto given = [&parser](const char* name) { return parser.app.count(name) > 0; };
    // An empty text means no mistake. This runs ahead of the return for --merge-reports, so a
    // merge is checked here as well.
    const std::string share_mistake = share_options_mistake(options);
    if (!share_mistake.empty()) return usage_error(share_mistake);
    // A merge takes several INPUTs together with -o, which the scene rules below would refuse, so
    // it leaves before them.
    if (options.merge_reports) return std::nullopt;
    // Filled in after share_options_mistake has seen the options as given, and before the rule
    // about two outputs on the standard output, which has to see the final report name.
    if (!options.resume.empty() && options.report.empty()) options.report = options.resume;

    if (given("--linear-deflection") && given("--relative-deflection"))
        return usage_error("--linear-deflection and --relative-deflection exclude each other");
    // A folder counts as one input here, as nothing has been walked yet; the rule for -r further
    // down covers that case.
    if (!options.output.empty() && options.inputs.size() > 1)
        return usage_error("-o names one scene, but " + std::to_string(options.inputs.size()) +
                           " inputs were given");
    if (!options.output.empty() && !options.live_model.empty())
        return usage_error("-o and --live exclude each other");
    if (options.report == "-" && options.output == "-")
        return usage_error("--report - and -o - both want the standard output");
    if (!options.output.empty() && !options.output_dir.empty())
        return usage_error("-o and --output-dir exclude each other");
    if (!options.output.empty() && options.recursive)
        return usage_error("-o names one scene, but -r may find many inputs");
    // Without this, -r alone would look like a run with no INPUT, which the help defines as
    // writing the sample assembly.
    if (options.recursive && options.inputs.empty())
        return usage_error("-r walks the folders among the INPUTs, and none is given");
    if (!options.live_model.empty() && !options.output_dir.empty())
        return usage_error("--live and --output-dir exclude each other");
    // jobs is 0 when -j is not given, because parse_count refuses a typed 0. So --live passes with
    // the default and with -j 1.
    if (!options.live_model.empty() && options.jobs > 1)
        return usage_error("--live streams one model at a time: not with -j above 1");
    if (given("--preview-size") && options.preview.empty())
        return usage_error("--preview-size sizes the picture of --preview, which is not given");
    // The picture is drawn from one finished scene file, so each case without such a file, or with
    // possibly more than one, is refused in turn.
    if (!options.preview.empty()) {
        if (!options.live_model.empty() || options.output == "-")
            return usage_error("--preview draws the scene file: not with --live or -o -");
        if (options.preview == "-")
            return usage_error(
                "--preview - is refused: the standard output carries the tool's messages; name a "
                "file");
        // -r and --output-dir are refused even with a single INPUT, since the test looks at the
        // options and not at how many files would be found.
        if (options.inputs.size() > 1 || options.recursive || !options.output_dir.empty())
            return usage_error(
                "--preview draws one scene: not with several inputs, -r or "
                "--output-dir");
    }
    // Each comparison adds 0 or 1. "- -" counts two and is refused by the next rule, because there
    // are two INPUTs.
    std::size_t from_stdin = 0;
    for (const std::string& input : options.inputs) from_stdin += input == "-";
    if (from_stdin > 0 && options.inputs.size() > 1)
        return usage_error("- (the standard input) is the only INPUT when given");
    // A scene is otherwise named after its INPUT, and the standard input has no name to use.
    // --output-dir does not help, as it gives only the folder.
    if (from_stdin > 0 && options.output.empty() && options.live_model.empty())
        return usage_error("- (the standard input) needs -o FILE or --live");
    // No INPUT at all is no mistake and reaches this point with inputs empty.
    return std::nullopt;
}

}  // namespace cad
