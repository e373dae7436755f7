// The command line of sceneapi_inspect, read and explained from the rows of command_table.cpp.
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "command_table.h"
#include "commands.h"
#include "scene_source.h"
#include "terminal_text.h"

namespace inspect {
namespace {

constexpr int kUsageError = 2;
const char* const kProgram = "sceneapi_inspect";

// Names match exactly, case included. The pointer leads into the static table, so it stays valid
// for the whole run; an unknown name gives nullptr, which the caller must test.
const CommandRow* find_command(const std::string& name) {
    for (std::size_t i = 0; i < kCommandCount; ++i)
        if (name == kCommands[i].name) return &kCommands[i];
    return nullptr;
}

const OptionRow* find_option(const std::string& name) {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (name == kOptions[i].name) return &kOptions[i];
    return nullptr;
}

// "usage: " before the first line, spaces of its width before the others.
void usage_line(std::ostream& out, bool first, const std::string& rest) {
    out << (first ? "usage: " : "       ") << kProgram << ' ' << rest << '\n';
}

// text after indent columns, in lines of at most 80 columns.
void wrapped(std::ostream& out, const std::string& text, std::size_t indent) {
    // Splitting on whitespace turns any run of blanks or newlines in the text into one space.
    std::istringstream words(text);
    std::string word;
    // The caller has already filled the first line up to indent; only the lines after it are
    // padded here.
    std::size_t column = indent;
    bool first = true;
    while (words >> word) {
        // The 1 is the space before the word: at column 74 a word of 5 ends at 80 and stays, one
        // of 6 moves down. A word too long for a line is never split, and the first word never
        // causes a break.
        if (!first && column + 1 + word.size() > 80) {
            out << '\n' << std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out << ' ';
            ++column;
        }
        out << word;
        column += word.size();
        first = false;
    }
    out << '\n';
}

// The options of the given commands; with in_which, the commands that take each.
void option_lines(std::ostream& out, unsigned commands, bool in_which) {
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        const OptionRow& o = kOptions[i];
        if (!(o.commands & commands)) continue;
        std::string names = o.name;
        if (o.value) names += std::string(" ") + o.value;
        std::string text = o.help;
        if (in_which) {
            // The opening bracket serves as the first separator, then becomes a comma, so -o ends
            // in " [gltf, preview]". The mask test above needs to have passed for a name to open
            // the bracket that is closed below.
            const char* comma = " [";
            for (std::size_t c = 0; c < kCommandCount; ++c)
                if (o.commands & kCommands[c].bit)
                    text += comma + std::string(kCommands[c].name), comma = ", ";
            text += ']';
        }
        // 2 + 24 + 1 columns make the 27 passed to wrapped; change them together. setw pads but
        // does not cut, so names longer than 24 would push the first line out.
        out << "  " << std::left << std::setw(24) << names << ' ';
        wrapped(out, text, 27);
    }
}

const char* const kTolerance =
    "TOLERANCE, how finely NURBS faces become triangles: any of --linear-deflection,\n"
    "--relative-deflection and --angular-deflection.\n";

void usage(std::ostream& out) {
    for (std::size_t i = 0; i < kCommandCount; ++i)
        usage_line(out, i == 0, std::string(kCommands[i].name) + ' ' + kCommands[i].synopsis);
    usage_line(out, false, "[COMMAND] --help | --version");
}

void help(std::ostream& out) {
    usage(out);
    out << "Checks RayDeck scenes, counts what is in them, converts them to glTF and draws\n"
           "previews. SCENE - reads the standard input.\n\nCommands:\n";
    // The comma operator keeps both calls in the loop body. The indent of 11 is the 2 spaces plus
    // the 9 columns of the name.
    for (std::size_t i = 0; i < kCommandCount; ++i)
        out << "  " << std::left << std::setw(9) << kCommands[i].name,
            wrapped(out, kCommands[i].help, 11);
    // The four command bits 1, 2, 4 and 8 add up to 15, so a new command row brings its options in
    // by itself.
    unsigned all = 0;
    for (std::size_t i = 0; i < kCommandCount; ++i) all |= kCommands[i].bit;
    out << "\nOptions (in brackets the commands that take them):\n";
    option_lines(out, all, true);
    out << "  " << std::left << std::setw(24) << "-h, --help"
        << " this help; after a command, the command's own\n"
        << "  " << std::setw(24) << "--version"
        << " the program's version\n\n"
        << kTolerance
        << "\nExit status:\n"
           "  0  done; for check, the scene is clean\n"
           "  1  check found a problem, or gltf or preview could not read the scene or write\n"
           "     the file\n"
           "  2  a usage error, or check or stats could not read the scene\n";
}

void command_help(const CommandRow& command, std::ostream& out) {
    usage_line(out, true, std::string(command.name) + ' ' + command.synopsis);
    wrapped(out, std::string(command.help) + '.', 0);
    // Collected first so that the heading appears only when there is something under it: no option
    // row carries kCheck, so check's help has none.
    std::ostringstream options;
    option_lines(options, command.bit, false);
    if (!options.str().empty()) out << "\nOptions:\n" << options.str();
    // The synopsis decides: a command whose synopsis does not contain the word TOLERANCE gets no
    // explanation of it.
    if (std::strstr(command.synopsis, "TOLERANCE")) out << '\n' << kTolerance;
}

// Writes the message, then the usage of the one command, or of all of them when command is null.
// The result is the exit status, so callers can return it directly.
int usage_error(std::ostream& err, const std::string& message, const CommandRow* command) {
    err << kProgram << ": " << message << '\n';
    if (command)
        usage_line(err, true, std::string(command->name) + ' ' + command->synopsis);
    else
        usage(err);
    return kUsageError;
}

}  // namespace

int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run_inspect(args, std::cin, out, err);
}

int run_inspect(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
    // Named, so that it lives until this function returns and still exists while the command runs.
    const StandardInputFor standard_input(in);
    // A missing command is an error: usage goes to err with status 2, whereas a requested help
    // goes to out with status 0.
    if (args.empty()) return usage(err), kUsageError;
    if (args[0] == "--help" || args[0] == "-h") return help(out), 0;
    if (args[0] == "--version") return out << kProgram << ' ' << SCENEAPI_TOOL_VERSION << '\n', 0;
    const CommandRow* command = find_command(args[0]);
    if (!command)
        return usage_error(err, "unknown command " + terminal_text::printable(args[0]), nullptr);
    Request request;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Answered as soon as it is reached, before the checks for a scene and -o, so "gltf
        // --help" succeeds alone. A bad argument before it has already ended the run.
        if (a == "--help" || a == "-h") return command_help(*command, out), 0;
        const OptionRow* option = find_option(a);
        // An option of another command fails this test and, starting with a dash, ends as an
        // unexpected argument, as in "check --json".
        if (option && (option->commands & command->bit)) {
            // Only the end of the list counts as a missing value; whatever follows is taken even
            // if it starts with a dash, which lets "-o -" work.
            if (option->value && i + 1 == args.size())
                return usage_error(err, a + " needs " + option->value, command);
            std::string error;
            // ++i steps over the value so that the loop does not read it again as the scene; a
            // flag gets an empty string.
            if (!option->take(option->value ? args[++i] : std::string(), request, error))
                return usage_error(err, a + ' ' + error, command);
        } else if (!a.empty() && (a[0] != '-' || a == "-") && request.scene.empty()) {
            // A lone "-" is a scene, too. Once one is set, a second falls to the error below, as
            // does an empty argument.
            request.scene = a;
        } else {
            return usage_error(err, "unexpected argument " + terminal_text::printable(a), command);
        }
    }
    // Checked after the loop because the scene and the options may come in any order.
    if (request.scene.empty()) return usage_error(err, "no scene file given", command);
    if (command->needs_output && request.output.empty())
        return usage_error(err, std::string(command->name) + " needs -o FILE", command);
    return command->run(request, in, out, err);
}

}  // namespace inspect
