// The rows of sceneapi_replay's command line and the help made from them.
#include "replay_options.h"

#include <iomanip>

#include "terminal_text.h"

namespace sceneapi {
namespace replay {

// Each take writes into the Request at once, so a repeated option leaves its last value. A row
// whose value name is null is a flag: its take is handed an empty string and ignores it.
const OptionRow kOptions[] = {
    {"--library", "PATH", "the library to load (default: the one beside this program)",
     [](const std::string& v, Request& r) { r.library = v; }},
    {"--out", "FILE",
     "the scene of the first openFile goes to FILE, the n-th to FILE with -n before its "
     "extension; without it each scene goes into the current folder under the file name of its "
     "recorded path",
     [](const std::string& v, Request& r) { r.out = v; }},
    {"--overwrite", nullptr, "without --out, replace a file of that name in the current folder",
     [](const std::string&, Request& r) { r.overwrite = true; }},
};
// Counted from the array itself, so a new row reaches the parser, the help and the usage with no
// other edit.
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

namespace {

// An option with a value prints as " [--out FILE]", a flag as " [--overwrite]" without the inner
// space.
void usage(std::ostream& out) {
    out << "usage: sceneapi_replay TRACE";
    for (std::size_t i = 0; i < kOptionCount; ++i)
        out << " [" << kOptions[i].name << (kOptions[i].value ? " " : "")
            << (kOptions[i].value ? kOptions[i].value : "") << ']';
    out << "\n       sceneapi_replay --help | --version\n";
}

// One option's line, its text in lines of at most 80 columns beside the name.
void option_line(std::ostream& out, const std::string& names, const std::string& help) {
    // Two spaces and a field of 16 put the help text at column 18; "--library PATH" takes 14 of
    // the 16. setw pads but does not cut, so a longer name would push its text beyond the columns
    // counted here.
    out << "  " << std::left << std::setw(16) << names;
    std::size_t column = 18, start = 0;
    while (start < help.size()) {
        std::size_t end = help.find(' ', start);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(start, end - start);
        // A column above 18 means a word already stands on this line, so 1 is added for the space
        // before the next. From column 74 a word of 5 letters ends at 80 and stays; one of 6 would
        // reach 81 and moves down.
        if (column > 18 && column + 1 + word.size() > 80) {
            out << '\n' << std::string(18, ' ');
            column = 18;
        } else if (column > 18) {
            out << ' ';
            ++column;
        }
        out << word;
        column += word.size();
        start = end + 1;
    }
    out << '\n';
}

void help(std::ostream& out) {
    usage(out);
    out << "Makes the calls of a trace recorded with SCENEAPI_TRACE again through the library\n"
           "and checks what each gives back against the trace.\n\nOptions:\n";
    for (std::size_t i = 0; i < kOptionCount; ++i)
        option_line(out,
                    std::string(kOptions[i].name) +
                        (kOptions[i].value ? std::string(" ") + kOptions[i].value : ""),
                    kOptions[i].help);
    // These two have no row in kOptions, since they end the program instead of filling the
    // Request; read_command_line tests for them by name.
    option_line(out, "-h, --help", "this help");
    option_line(out, "--version", "the program's version");
    out << "\nExit status:\n"
           "  0  every call gave back what was recorded\n"
           "  1  a call gave back something else\n"
           "  2  a malformed line (nothing after it is replayed), or a usage error\n"
           "  3  a trace or library that cannot be loaded, or a scene that is not written\n";
}

int usage_error(std::ostream& err, const std::string& message) {
    err << "sceneapi_replay: " << message << '\n';
    usage(err);
    return kUsageError;
}

}  // namespace

int read_command_line(const std::vector<std::string>& args, Request& request, std::ostream& out,
                      std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments are taken from left to right, so help or version wins over what follows it,
        // but a mistake before it is reported first.
        if (arg == "--help" || arg == "-h") return help(out), 0;
        if (arg == "--version")
            return out << "sceneapi_replay " << SCENEAPI_REPLAY_VERSION << '\n', 0;
        const OptionRow* option = nullptr;
        for (std::size_t o = 0; o < kOptionCount; ++o)
            if (arg == kOptions[o].name) option = &kOptions[o];
        if (option) {
            // Tested before args[++i] below, which would otherwise read past the end when the
            // option is the last argument.
            if (option->value && i + 1 == args.size())
                return usage_error(err, arg + " needs " + option->value);
            // The increment consumes the value, so the loop does not take it for the trace or for
            // another option.
            option->take(option->value ? args[++i] : std::string(), request);
        } else if (!arg.empty() && arg[0] != '-' && request.trace.empty()) {
            // Only the first plain argument is the trace; a second one finds request.trace filled
            // and falls to the error below.
            request.trace = arg;
        } else {
            return usage_error(err, "unexpected argument " + terminal_text::printable(arg));
        }
    }
    // Known only after the whole loop, as the trace may stand after the options.
    if (request.trace.empty()) return usage_error(err, "no trace given");
    return -1;
}

}  // namespace replay
}  // namespace sceneapi
