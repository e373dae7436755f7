// The syntax of the scene text format, read as a stream: statements and list items made of
// tokens, blocks opened by "{" and closed by "}", and arrays in "[ ]" (text or binary blocks)
// whose values are handed over in chunks so that no array is ever held whole here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene_input.h"

namespace scene_reader {

struct Position {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

enum class TokenKind {
    Word,    // an unquoted word: a keyword, a statement's name, on/off
    String,  // a quoted text or a name in hex form (xX...), decoded
    Number,  // a number (also nan and inf as printf writes them)
    Bang,    // "!": the value that follows is a shader
    Bytes,   // a byte block (bX...), decoded
    Array,   // stands for an array that was handed over before the item ended
};

struct Token {
    TokenKind kind = TokenKind::Word;
    std::string text;
    double number = 0;
    Position position;
    bool hex = false;  // a String or Bytes token written in hex form
};

struct ArrayShape {
    std::uint64_t elements = 0;  // comma-separated entries
    std::uint64_t values = 0;    // numbers over all entries
    bool uniform = true;         // every entry has the same number of values
    char binary_tag = 0;         // 'c', 'f', 'r' or 'i' for a binary block, else 0
};

// What the reader finds, in file order. An item is a statement (ended by its line end) or a
// list item (ended by ","); its tokens hold an Array token where an array stood.
class SyntaxHandler {
  public:
    virtual ~SyntaxHandler() = default;
    virtual void begin_block(const std::vector<Token>& header, Position open) = 0;
    virtual void end_block(Position close) = 0;
    virtual void begin_array(const std::vector<Token>& header, Position open) = 0;
    virtual void array_values(const double* values, std::size_t count) = 0;
    virtual void end_array(const ArrayShape& shape) = 0;
    virtual void item(const std::vector<Token>& tokens) = 0;
    // #print and #error lines: their text between the double quotes.
    virtual void directive(const std::string& name, const std::string& text, Position at) = 0;
};

struct SyntaxError {
    Position position;
    std::string message;
};

// Reads the whole input; false and the first error when it is not well formed. The handler
// has seen everything up to the error.
bool read_syntax(Input& input, SyntaxHandler& handler, SyntaxError& error);

}  // namespace scene_reader
