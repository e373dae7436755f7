// A look through a STEP file's text before OpenCASCADE reads it, in one pass and in little
// memory: whether it is STEP at all (from its first bytes), whether it ends properly, what it
// declares (faces, solids, products), and its assembly graph, whose cycles and depth would send
// the reader into endless or too deep recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cad {

struct StepDeclared {
    long faces = 0;     // the faces shells list (without shells: the face entities)
    long solids = 0;    // MANIFOLD_SOLID_BREP and BREP_WITH_VOIDS entities
    long products = 0;  // PRODUCT entities
    // Each NEXT_ASSEMBLY_USAGE_OCCURRENCE: the product definition of the assembly, of the part.
    std::vector<std::pair<long, long>> uses;
};

// The most items one list of a statement may hold. OpenCASCADE's parser takes time quadratic in
// a list's length (40,000 items: seconds; 250,000: minutes); the longest list of a library of
// 6,227 part models holds 7,262 items.
constexpr long kMaxListItems = 100000;

class StepScanner {
  public:
    explicit StepScanner(long max_list_items = kMaxListItems) : max_list_items_(max_list_items) {}
    // Takes the next bytes of the text; false as soon as it is known not to be STEP, or to hold a
    // list too long to read.
    bool feed(const char* data, std::size_t size);
    // True when the text began as STEP does and ended with its end marker.
    bool complete() const { return header_ && ended_; }
    bool is_step() const { return !foreign_; }
    // Why the text is refused though it is STEP (a list too long), else empty.
    const std::string& refusal() const { return refusal_; }
    StepDeclared declared() const;

  private:
    void end_statement();
    void end_reference();
    void count_item();

    enum class State { Text, Slash, Comment, CommentStar, String, StringQuote };
    State state_ = State::Text;
    std::string statement_;  // without strings (kept as '') and white space; cut off when long
    std::vector<long> references_;  // of the statement, its own number first
    long reference_ = -1;           // the reference being read, if any
    bool header_ = false, ended_ = false, foreign_ = false;
    long max_list_items_;
    std::vector<long> list_items_;  // of each list open in the statement, the outermost first
    std::string refusal_;
    StepDeclared declared_;
    // Faces: those defined, those shells list (a cut file may lose the definitions), and the
    // face each ORIENTED_FACE stands for.
    std::vector<long> face_ids_, listed_faces_;
    std::vector<std::pair<long, long>> oriented_faces_;
};

struct AssemblyLimits {
    int max_depth = 1000;                     // nesting levels
    std::uint64_t max_placements = 10000000;  // placements of the expanded tree
};

// False with a reason when an assembly contains itself or the tree passes the limits.
bool check_assemblies(const std::vector<std::pair<long, long>>& uses, const AssemblyLimits& limits,
                      std::string& error);

}  // namespace cad
