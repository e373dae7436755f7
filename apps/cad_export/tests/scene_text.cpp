/*
 * Parses scene text line by line into definitions, placements, groups and materials, after the
 * scene checker has passed the file. A stack of open blocks tells what a line means, since the
 * same key can stand in a definition or in a placed object. Objects are collected in one working
 * definition and one working placement, and stored when their block closes. The parser leans on
 * the layout of one statement a line, with an opening brace last on its line and a closing brace
 * alone.
 */
#include "scene_text.h"

#include "cad_files.h"
#include "scene_check.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cad_test {

namespace {

std::string trim(const std::string& line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The line's first quoted text, or a name spelt by its bytes' hexadecimal digits (xX...), which the
// scene uses for names with characters a quoted text cannot hold.
std::string quoted(const std::string& line, std::size_t from = 0) {
    // The hexadecimal form wins only if it comes before the first quote, so an xX inside a quoted
    // name is left alone. For example, group xX4142 { gives AB.
    const auto hex = line.find(" xX", from);
    if (hex != std::string::npos && line.find('"', from) > hex) {
        std::string name;
        for (std::size_t i = hex + 3;
             i + 1 < line.size() && std::isxdigit(line[i]) && std::isxdigit(line[i + 1]); i += 2)
            name += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        return name;
    }
    // Without any quote, npos + 1 wraps to 0 and the whole line comes back.
    const auto open = line.find('"', from);
    const auto close = line.find('"', open + 1);
    return line.substr(open + 1, close - open - 1);
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::string cleaned = text;
    // With brackets and commas blanked, [1, 2,3] splits into three words. A word that is no number
    // becomes 0 and does not end the list.
    for (char& c : cleaned)
        if (c == ',' || c == '[' || c == ']') c = ' ';
    std::istringstream in(cleaned);
    for (std::string word; in >> word;) out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

// Other stands for blocks whose content is skipped. They go on the stack all the same, so that
// their closing brace does not close the block around them.
enum class Block { Group, Definition, Placed, Geometry, Options, Other };

}  // namespace

std::string scene_problems(const std::string& path) {
    std::string listed;
    for (const scene_reader::Problem& problem : scene_reader::check_scene_file(path))
        listed += scene_reader::format_problem(problem) + "\n";
    return listed;
}

testing::AssertionResult is_scene(const std::string& path) {
    // rfind from position 0 can match only at the start, so this tests a prefix.
    if (read_text(path).rfind("//---quorin:dal:7---", 0) != 0)
        return testing::AssertionFailure() << path << " does not start as a scene";
    const std::string problems = scene_problems(path);
    if (!problems.empty())
        return testing::AssertionFailure() << path << " fails the scene check:\n" << problems;
    return testing::AssertionSuccess();
}

SceneText read_scene(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Checked before parsing, so the parser below can do with few checks of its own.
    const std::string problems = scene_problems(path);
    if (!problems.empty()) throw std::runtime_error(path + " fails the scene check:\n" + problems);
    SceneText scene;
    std::vector<Block> blocks;
    std::vector<std::string> groups;
    std::vector<Group*> group_nodes;
    Definition definition;
    Placement placement;
    std::string pending_key, pending;  // an array that spans lines
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trim(raw);
        // Inside an open array a line is data, whatever it looks like, up to the first line with a
        // closing bracket.
        if (!pending_key.empty()) {
            pending += " " + line;
            if (line.find(']') != std::string::npos) {
                definition.values[pending_key] = numbers(pending);
                pending_key.clear();
            }
            continue;
        }
        if (line == "}") {
            if (blocks.empty()) throw std::runtime_error("unbalanced block in " + path);
            const Block closed = blocks.back();
            blocks.pop_back();
            // Names and nodes of the open groups must shrink together, or later placements and
            // groups would land under the wrong parent.
            if (closed == Block::Group) groups.pop_back(), group_nodes.pop_back();
            // Stored only now, because the id, the geometry and its arrays come inside the block.
            if (closed == Block::Definition) scene.definitions.push_back(definition);
            if (closed == Block::Placed) scene.placements.push_back(placement);
            continue;
        }
        const bool opens = !line.empty() && line.back() == '{';
        const bool in_geometry = !blocks.empty() && blocks.back() == Block::Geometry;
        if (opens && line.rfind("group ", 0) == 0) {
            const std::string name = quoted(line);
            auto& siblings = group_nodes.empty() ? scene.groups : group_nodes.back()->children;
            // Growing this vector may move its elements, but the earlier siblings are closed and
            // off the stack by now. The pointers in group_nodes lead only to open ancestors, which
            // stay where they are.
            siblings.push_back({name, {}});
            group_nodes.push_back(&siblings.back());
            groups.push_back(name);
            blocks.push_back(Block::Group);
        } else if (opens && line.rfind("#define object ", 0) == 0) {
            // A fresh object, so that no array of the previous definition carries over.
            definition = Definition{quoted(line), "", 0, {}};
            blocks.push_back(Block::Definition);
        } else if (opens && line.rfind("object ", 0) == 0) {
            // The open group names are copied here, outermost first.
            placement = Placement{quoted(line), "", 0, groups};
            blocks.push_back(Block::Placed);
        } else if (opens && line.rfind("geometry ", 0) == 0) {
            // The geometry block of a placed object comes here too. It writes to a definition
            // already stored by value, and the next definition starts afresh.
            definition.geometry = quoted(line);
            blocks.push_back(Block::Geometry);
        } else if (opens && line.rfind("#define material ", 0) == 0) {
            scene.materials.push_back(quoted(line));
            blocks.push_back(Block::Other);
        } else if (opens && line.rfind("camera ", 0) == 0) {
            scene.has_camera = true;
            blocks.push_back(Block::Other);
        } else if (opens && line.rfind("load \"kivrtopt.so\"", 0) == 0) {
            blocks.push_back(Block::Options);
        } else if (opens) {
            blocks.push_back(Block::Other);
        } else if (!blocks.empty() && blocks.back() == Block::Options && !line.empty() &&
                   line[0] == '"') {
            const std::string key = quoted(line);
            // Skips the key and its two quotes. The value stays text without its trailing comma,
            // so a string value keeps its own quotes.
            std::string value = trim(line.substr(key.size() + 2));
            if (!value.empty() && value.back() == ',') value.pop_back();
            scene.import_options[key] = value;
        } else if (!blocks.empty() && blocks.back() == Block::Definition &&
                   line.rfind("id ", 0) == 0) {
            definition.id = static_cast<unsigned>(std::stoul(line.substr(3)));
        } else if (!blocks.empty() && blocks.back() == Block::Placed &&
                   line.rfind("material ", 0) == 0) {
            placement.material = quoted(line);
        } else if (in_geometry && line.rfind("\"id\" ", 0) == 0 && blocks.size() >= 2 &&
                   blocks[blocks.size() - 2] == Block::Placed) {
            // In a placed object this id names the definition placed. The branch must stand before
            // the general one below, which would file it among the values of the definition.
            placement.instance_of = static_cast<unsigned>(std::stoul(line.substr(5)));
        } else if (in_geometry && !line.empty() && line[0] == '"') {
            const std::string key = quoted(line);
            const std::string rest = line.substr(key.size() + 2);
            // An array opened but not closed on this line is gathered by the top of the loop; a
            // number or a whole array is parsed at once.
            if (rest.find('[') != std::string::npos && rest.find(']') == std::string::npos) {
                pending_key = key;
                pending = rest;
            } else {
                definition.values[key] = numbers(rest);
            }
        }
    }
    return scene;
}

}  // namespace cad_test
