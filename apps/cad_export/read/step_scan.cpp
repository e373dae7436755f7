/*
 * Runs STEP text through a byte-wise state machine that drops comments, white space and the
 * contents of strings, gathers the references of the current statement and sorts it by entity name
 * at the semicolon. All state lives in the scanner, so a comment, string or number may be split
 * between two calls of feed. Faces are resolved only when the totals are asked for, because a
 * statement may refer to one that comes later. The assembly check is separate: it takes the
 * collected pairs of product definitions and walks them as a graph.
 */
#include "step_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

namespace cad {

namespace {

constexpr std::size_t kStatementKept = 4096;  // enough for the references of a usage occurrence
constexpr const char* kHeader = "ISO-10303-21";
constexpr const char* kEnd = "END-ISO-10303-21";
// A number stops growing once it reaches this value, though its further digits are still consumed.
// The multiplication by ten therefore stays far inside a 64-bit long.
constexpr long kLongestReference = 1000000000000L;
// References are gathered past the end of the kept text, so a shell whose list outgrows 4096
// characters still gives its faces.
constexpr std::size_t kReferencesKept = 1 << 24;

// The top-level arguments of "NAME(a,b,(c,d),e)".
std::vector<std::string> arguments(const std::string& body) {
    // Strings have already been reduced to '', so commas and parentheses inside names cannot split
    // an argument. A body cut off before its closing parenthesis gives what was read, its last
    // argument perhaps incomplete.
    std::vector<std::string> args;
    const std::size_t open = body.find('(');
    if (open == std::string::npos) return args;
    int depth = 0;
    std::string current;
    for (std::size_t i = open + 1; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) break;
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    args.push_back(current);
    return args;
}

long reference(const std::string& arg) {
    // "#12" gives 12, while "$", "*" and "#12a" give -1.
    if (arg.size() < 2 || arg[0] != '#') return -1;
    char* end = nullptr;
    const long id = std::strtol(arg.c_str() + 1, &end, 10);
    return *end == '\0' ? id : -1;
}

}  // namespace

bool StepScanner::feed(const char* data, std::size_t size) {
    // Both stop flags stay set, so calls after a failure return false without reading anything.
    for (std::size_t i = 0; i < size && !foreign_ && refusal_.empty(); ++i) {
        const char c = data[i];
        // In these cases `continue` consumes the byte, while `break` passes it on to the text
        // handling below.
        switch (state_) {
            case State::Slash:
                if (c == '*') {
                    state_ = State::Comment;
                    continue;
                }
                if (statement_.size() < kStatementKept) statement_ += '/';
                state_ = State::Text;
                break;  // c itself is text
            case State::Comment:
                if (c == '*') state_ = State::CommentStar;
                continue;
            case State::CommentStar:
                state_ = c == '/' ? State::Text : c == '*' ? State::CommentStar : State::Comment;
                continue;
            case State::String:
                if (c == '\'') state_ = State::StringQuote;
                continue;
            // Whether a quote closed the string is known only from the next byte, which may come
            // with the next call.
            case State::StringQuote:
                if (c == '\'') {  // a quote written twice stands for one
                    state_ = State::String;
                    continue;
                }
                state_ = State::Text;
                break;
            case State::Text:
                break;
        }
        // The first byte that is not a digit ends the number and is then handled itself: in "#12="
        // the equals sign stores 12 and is added to the statement.
        if (reference_ >= 0) {
            if (c >= '0' && c <= '9') {
                if (reference_ < kLongestReference) reference_ = reference_ * 10 + (c - '0');
                if (statement_.size() < kStatementKept) statement_ += c;
                continue;
            }
            end_reference();
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '(') {
            // A list starts at one item and each comma adds one, so (a,b,c) counts 1 + 2 = 3.
            list_items_.push_back(1);
        } else if (c == ')') {
            if (!list_items_.empty()) list_items_.pop_back();
        } else if (c == ',') {
            count_item();
        }
        if (c == '/') {
            state_ = State::Slash;
        } else if (c == '\'') {
            state_ = State::String;
            // The empty pair of quotes keeps the string's place among the arguments.
            if (statement_.size() < kStatementKept) statement_ += "''";
        } else if (c == ';') {
            end_statement();
        } else if (c == '#') {
            reference_ = 0;
            if (statement_.size() < kStatementKept) statement_ += c;
        } else if (statement_.size() < kStatementKept) {
            statement_ += c;
        }
        // The first statement names the format: anything else is foreign from its first bytes.
        if (!header_ &&
            statement_.compare(0, std::string::npos, kHeader, 0, statement_.size()) != 0)
            foreign_ = true;
    }
    return !foreign_ && refusal_.empty();
}

void StepScanner::count_item() {
    // Commas outside a list are ignored. With a limit of 100,000 the 99,999th comma is accepted
    // and the next one refuses the text.
    if (list_items_.empty() || ++list_items_.back() <= max_list_items_) return;
    refusal_ = "has a list of more than " + std::to_string(max_list_items_) + " items";
    // Only a statement starting with '#' has its own number as first reference.
    if (statement_.size() > 1 && statement_[0] == '#' && !references_.empty())
        refusal_ += " (in entity #" + std::to_string(references_[0]) + ")";
    refusal_ += ", more than the reader can take in reasonable time";
}

void StepScanner::end_reference() {
    if (references_.size() < kReferencesKept) references_.push_back(reference_);
    reference_ = -1;
}

StepDeclared StepScanner::declared() const {
    StepDeclared declared = declared_;
    // The faces of a model are those its shells list: writers leave faces behind that no shell
    // holds, and readers (OpenCASCADE's too) pass them over. Only a file without any shell is
    // judged by its face entities.
    std::vector<long> faces;
    if (listed_faces_.empty()) faces = face_ids_;
    // Sorting a copy leaves the scanner unchanged, so totals can be asked for at any point. If
    // shells list #50 and #20, and #50 is an oriented face of #20, both become 20 and count as one
    // face.
    std::vector<std::pair<long, long>> oriented = oriented_faces_;
    std::sort(oriented.begin(), oriented.end());
    for (long id : listed_faces_) {
        const auto at = std::lower_bound(oriented.begin(), oriented.end(), std::make_pair(id, 0L));
        faces.push_back(at != oriented.end() && at->first == id ? at->second : id);
    }
    std::sort(faces.begin(), faces.end());
    declared.faces = std::unique(faces.begin(), faces.end()) - faces.begin();
    return declared;
}

void StepScanner::end_statement() {
    // Swapping the buffers out first leaves them empty for the next statement whichever return is
    // taken.
    std::string statement;
    statement.swap(statement_);
    std::vector<long> references;
    references.swap(references_);
    list_items_.clear();
    if (!header_) {
        // The prefix test in feed accepts a shortened name such as "ISO"; the full comparison here
        // rejects it.
        header_ = statement == kHeader;
        foreign_ = !header_;
        return;
    }
    if (statement == kEnd) ended_ = true;
    if (statement.empty() || statement[0] != '#') return;
    const std::size_t equals = statement.find('=');
    if (equals == std::string::npos) return;
    const std::string body = statement.substr(equals + 1);
    // A complex entity, whose body starts with a parenthesis, gives an empty name and is not
    // counted.
    const std::string name = body.substr(0, body.find('('));
    if (references.empty()) return;
    if (name == "ADVANCED_FACE" || name == "FACE_SURFACE") {
        face_ids_.push_back(references[0]);
    } else if (name == "CLOSED_SHELL" || name == "OPEN_SHELL") {
        // The first reference is the shell's own number, so the faces start at the second.
        listed_faces_.insert(listed_faces_.end(), references.begin() + 1, references.end());
    } else if (name == "ORIENTED_FACE" && references.size() >= 2) {
        oriented_faces_.emplace_back(references[0], references.back());
    } else if (name == "MANIFOLD_SOLID_BREP" || name == "BREP_WITH_VOIDS") {
        ++declared_.solids;
    } else if (name == "PRODUCT") {
        ++declared_.products;
    } else if (name == "NEXT_ASSEMBLY_USAGE_OCCURRENCE") {
        const std::vector<std::string> args = arguments(body);
        // For ('','','',#5,#7,$) the pair is (5, 7).
        if (args.size() >= 5) {
            const long assembly = reference(args[3]), part = reference(args[4]);
            if (assembly >= 0 && part >= 0) declared_.uses.emplace_back(assembly, part);
        }
    }
}

bool check_assemblies(const std::vector<std::pair<long, long>>& uses, const AssemblyLimits& limits,
                      std::string& error) {
    // Product definition numbers may be sparse, so each gets a dense index in order of appearance,
    // which the vectors below use.
    std::unordered_map<long, int> index;
    std::vector<long> ids;
    auto node = [&](long id) {
        const auto [at, added] = index.emplace(id, static_cast<int>(ids.size()));
        if (added) ids.push_back(id);
        return at->second;
    };
    std::vector<std::vector<int>> parts;
    std::vector<bool> used;
    for (const auto& [assembly, part] : uses) {
        const int a = node(assembly), p = node(part);
        parts.resize(ids.size());
        used.resize(ids.size());
        // A part used twice by an assembly is listed twice on purpose, as each use is a placement.
        parts[a].push_back(p);
        used[p] = true;
    }
    // Depth-first without recursion: the graph may be as deep as the file is long.
    enum : char { Unseen, Open, Done };
    std::vector<char> state(ids.size(), Unseen);
    std::vector<int> depth(ids.size(), 0);
    std::vector<std::uint64_t> placements(ids.size(), 1);
    std::uint64_t total = 0;
    for (int start = 0; start < static_cast<int>(ids.size()); ++start) {
        if (state[start] != Unseen) continue;
        std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
        state[start] = Open;
        while (!stack.empty()) {
            // These references point into the stack and become invalid when it grows, so nothing
            // may use them after the emplace_back below.
            auto& [at, next] = stack.back();
            if (next < parts[at].size()) {
                const int part = parts[at][next++];
                // Open means on the current path, so meeting it again is a cycle. A Done part is
                // merely shared by several assemblies.
                if (state[part] == Open) {
                    error = "an assembly contains itself (product definition #" +
                            std::to_string(ids[part]) + " is used inside its own tree)";
                    return false;
                }
                if (state[part] == Unseen) {
                    state[part] = Open;
                    stack.emplace_back(part, 0);
                }
                continue;
            }
            // Every part is Done by now, so its values are final. A part counts 1, an assembly of
            // four such parts 5, and one using that assembly twice 11. Sums are capped just above
            // the limit, which is enough to show it was passed and keeps shared subtrees from
            // overflowing the count.
            for (int part : parts[at]) {
                depth[at] = std::max(depth[at], depth[part] + 1);
                placements[at] =
                    std::min(placements[at] + placements[part], limits.max_placements + 1);
            }
            if (depth[at] > limits.max_depth) {
                error = "its assemblies are nested more than " + std::to_string(limits.max_depth) +
                        " deep";
                return false;
            }
            state[at] = Done;
            stack.pop_back();
        }
    }
    // Only roots are summed, since everything else is already counted inside their trees.
    for (std::size_t n = 0; n < ids.size(); ++n)
        if (!used[n]) total = std::min(total + placements[n], limits.max_placements + 1);
    if (total > limits.max_placements) {
        error =
            "its assemblies place more than " + std::to_string(limits.max_placements) + " parts";
        return false;
    }
    return true;
}

}  // namespace cad
