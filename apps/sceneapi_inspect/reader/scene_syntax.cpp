/*
 * Turns the bytes of a scene into calls on a SyntaxHandler in one forward pass, looking one byte
 * ahead. Tokens gather in header_ until a line end, a comma or a brace decides whether they form
 * an item or the header of a block. Array values stream out in chunks instead, and the array
 * leaves a single Array token in the statement around it. The first malformed byte fills error_
 * and a false return travels up to run, which stops there; handler calls made before it stand.
 */
#include "scene_syntax.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace scene_reader {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxToken = 16u << 20;  // the writer cuts one write at 1 MiB
// An array counts as one token here however many values it holds, so this bounds statements, not
// arrays.
constexpr std::size_t kMaxItemTokens = 4096;
constexpr std::size_t kValueChunk = 4096;

// End of input (-1) also ends a word. Callers holding a char must cast it to unsigned char first,
// or a byte above 127 could turn negative and pass for the end. '/' is not in the list, so "a//b"
// is one word.
bool is_delimiter(int c) {
    return c < 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' ||
           c == '[' || c == ']' || c == ',' || c == '!' || c == '"';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "xX6162" and "bX0102": two hex digits per byte after the two-letter mark.
bool decode_hex(const std::string& word, std::string& out) {
    // The caller has checked that the word has at least two characters; otherwise this unsigned
    // subtraction would wrap. The mark alone decodes to an empty text.
    if ((word.size() - 2) % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 2; i + 1 < word.size(); i += 2) {
        int hi = hex_digit(word[i]), lo = hex_digit(word[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For "61": 6 * 16 + 1 = 97, the letter a. A bad digit later on leaves out partly filled,
        // so the caller must overwrite it after a false return.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

bool parse_number(const char* begin, const char* end, double& value) {
    if (begin == end) return false;
    char c = *begin;
    bool numeric_start = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+';
    // from_chars would also take spellings such as "infinity" or "NAN"; of the words that start
    // with a letter only the exact "nan" and "inf" pass, and the rest stay words.
    if (!numeric_start) {
        std::size_t size = static_cast<std::size_t>(end - begin);
        bool special =
            size == 3 && (std::memcmp(begin, "nan", 3) == 0 || std::memcmp(begin, "inf", 3) == 0);
        if (!special) return false;
    }
    // from_chars does not accept a leading plus sign.
    if (c == '+') ++begin;
    auto result = std::from_chars(begin, end, value);
    // The whole range must be used up: "12" is a number, "12ab" stops at the a and is not. A value
    // out of range for a double is refused too.
    return result.ec == std::errc() && result.ptr == end;
}

bool parse_number(const std::string& word, double& value) {
    return parse_number(word.data(), word.data() + word.size(), value);
}

// Holds the state of one pass: the chunk buffer, the position in lines and columns, the tokens of
// the unfinished statement and the places of the blocks still open. peek and get are the way
// through the buffer; code that moves pos_ itself must keep column_ in step and must not cross a
// line end.
class Reader {
  public:
    Reader(Input& input, SyntaxHandler& handler)
        : input_(input), handler_(handler), buffer_(new char[kChunk]) {}

    bool run(SyntaxError& error);

  private:
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        // The cast keeps byte 255 distinct from the -1 that means the end.
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int get() {
        int c = peek();
        if (c < 0) return c;
        ++pos_;
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }
    bool refill() {
        if (eof_) return false;
        end_ = input_.read(buffer_.get(), kChunk);
        pos_ = 0;
        // The end is remembered, so the input is not asked again after it has returned 0 bytes.
        if (end_ == 0) eof_ = true;
        return end_ > 0;
    }
    Position here() const { return {line_, column_}; }
    bool fail(Position at, std::string message) {
        error_ = {at, std::move(message)};
        return false;
    }
    void skip_blanks() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\r'; c = peek()) get();
    }
    bool read_word(std::string& word);
    bool read_string(Token& token);
    bool read_directive(const std::string& name, Position at);
    bool read_array(ArrayShape& shape);
    bool read_binary_array(ArrayShape& shape);
    bool flush_item();

    Input& input_;
    SyntaxHandler& handler_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    std::uint64_t line_ = 1, column_ = 1;
    SyntaxError error_;
    std::vector<Token> header_;
    std::vector<Position> open_blocks_;
    std::vector<double> values_;
};

// Stops before the delimiter and leaves it unread, since the caller still has to act on it. The
// result is empty when a delimiter comes first.
bool Reader::read_word(std::string& word) {
    word.clear();
    Position start = here();
    while (!is_delimiter(peek())) {
        if (peek() < 0x20 && peek() != '\t')
            return fail(here(), "unexpected control byte in a word");
        int c = get();
        word.push_back(static_cast<char>(c));
        if (word.size() > kMaxToken) return fail(start, "word too long");
    }
    return true;
}

bool Reader::read_string(Token& token) {
    Position start = here();
    get();  // the opening quote
    token.kind = TokenKind::String;
    token.position = start;
    for (;;) {
        int c = get();
        // There are no escapes: a backslash is kept as an ordinary character and the next double
        // quote closes the text. The error points at the opening quote, not at the line end.
        if (c < 0 || c == '\n') return fail(start, "text not closed by a double quote on its line");
        if (c == '"') return true;
        token.text.push_back(static_cast<char>(c));
        if (token.text.size() > kMaxToken) return fail(start, "text too long");
    }
}

// #print "..." and #error "...": the writer puts the text between the quotes as it is, so the
// text is the rest of the line up to its last double quote.
bool Reader::read_directive(const std::string& name, Position at) {
    skip_blanks();
    if (peek() != '"') return fail(here(), name + " without its text in double quotes");
    get();
    std::string text;
    for (int c = peek(); c >= 0 && c != '\n'; c = peek()) {
        text.push_back(static_cast<char>(get()));
        if (text.size() > kMaxToken) return fail(at, "text too long");
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    // After the trailing blanks are cut, the last character must be the closing quote. The rest of
    // a line reading a "b" c" gives the text a "b" c, while anything written after the last quote
    // is an error. The line end itself stays unread for run.
    if (text.empty() || text.back() != '"') return fail(at, name + " text not closed on its line");
    text.pop_back();
    handler_.directive(name, text, at);
    return true;
}

bool Reader::read_binary_array(ArrayShape& shape) {
    Position start = here();
    unsigned char mark[8];
    // Eight bytes come before the data: three mark bytes, the kind, and the count of values.
    // read_array has already seen that the first one is 1.
    for (int i = 0; i < 8; ++i) {
        int c = get();
        if (c < 0) return fail(start, "binary array cut off");
        mark[i] = static_cast<unsigned char>(c);
    }
    if (mark[1] != 2 || mark[2] != 3) return fail(start, "binary array without its 1 2 3 mark");
    char tag = static_cast<char>(mark[3]);
    if (tag != 'c' && tag != 'f' && tag != 'r' && tag != 'i')
        return fail(start, "binary array of unknown kind");
    // The count is stored lowest byte first: 44, 1, 0, 0 gives 44 + 256 = 300. The top byte is
    // widened before the shift because a value of 128 or more would not fit a signed int.
    std::uint32_t count =
        mark[4] | (mark[5] << 8) | (mark[6] << 16) | (static_cast<std::uint32_t>(mark[7]) << 24);
    std::size_t width = tag == 'r' ? 8 : 4;
    values_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char bytes[8];
        for (std::size_t b = 0; b < width; ++b) {
            int c = get();
            if (c < 0) return fail(start, "binary array cut off");
            bytes[b] = static_cast<unsigned char>(c);
        }
        double value;
        if (tag == 'r') {
            std::memcpy(&value, bytes, 8);
        } else if (tag == 'i') {
            std::int32_t v;
            std::memcpy(&v, bytes, 4);
            value = v;
        } else {
            float v;
            std::memcpy(&v, bytes, 4);
            value = v;
        }
        values_.push_back(value);
        // Handing over full chunks keeps memory bounded whatever count the block announces.
        if (values_.size() == kValueChunk) {
            handler_.array_values(values_.data(), values_.size());
            values_.clear();
        }
    }
    if (!values_.empty()) handler_.array_values(values_.data(), values_.size());
    shape.binary_tag = tag;
    shape.values = count;
    // Kind 'c' groups its floats by three: a count of 9 gives 3 elements, and 7 gives 2 elements
    // with uniform false because one value is left over.
    shape.elements = tag == 'c' ? count / 3 : count;
    shape.uniform = tag != 'c' || count % 3 == 0;
    for (int c = peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peek()) get();
    if (peek() != ']') return fail(here(), "binary array not closed by ']'");
    get();
    return true;
}

bool Reader::read_array(ArrayShape& shape) {
    shape = ArrayShape();
    for (int c = peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peek()) get();
    // Byte 1 cannot begin a text number, so it is enough to pick the binary form.
    if (peek() == 1) return read_binary_array(shape);
    values_.clear();
    std::uint64_t entry_values = 0, first_entry_values = 0;
    bool after_comma = false;
    std::string word;
    auto close_entry = [&]() {
        // The first entry sets the size the others are compared with: "1 2 3, 4 5 6" is uniform
        // with 2 elements, "1 2, 3" is not.
        if (shape.elements == 0)
            first_entry_values = entry_values;
        else if (entry_values != first_entry_values)
            shape.uniform = false;
        ++shape.elements;
        entry_values = 0;
    };
    for (;;) {
        int c = peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            get();
            continue;
        }
        Position at = here();
        if (c < 0) return fail(at, "array not closed by ']'");
        if (c == ']') {
            get();
            // after_comma stays set once a comma was seen, so "[1, ]" fails here while "[]" passes
            // as an array with no elements.
            if (after_comma && entry_values == 0) return fail(at, "array entry missing before ']'");
            if (entry_values > 0) close_entry();
            break;
        }
        if (c == ',') {
            get();
            if (entry_values == 0) return fail(at, "empty array entry");
            close_entry();
            after_comma = true;
            continue;
        }
        if (is_delimiter(c))
            return fail(at, std::string("unexpected '") + char(c) + "' in an array");
        double value;
        // Most numbers lie whole in the buffer: parsed where they are, not copied out first.
        // One that runs to the buffer's end, or holds a control byte, takes the general path.
        const char* start = buffer_.get() + pos_;
        const char* stop = start;
        const char* limit = buffer_.get() + end_;
        while (stop < limit && static_cast<unsigned char>(*stop) >= 0x20 &&
               !is_delimiter(static_cast<unsigned char>(*stop)))
            ++stop;
        // Only a delimiter inside the buffer proves that the number is complete; at the buffer's
        // end its digits may go on in the next chunk.
        if (stop < limit && is_delimiter(static_cast<unsigned char>(*stop))) {
            std::size_t length = static_cast<std::size_t>(stop - start);
            if (!parse_number(start, stop, value))
                return fail(at, "not a number in an array: " +
                                    std::string(start, std::min<std::size_t>(length, 40)));
            // Skipping get is possible because the scanned bytes hold no line end, so only the
            // column moves.
            pos_ += length;
            column_ += length;
        } else {
            if (!read_word(word)) return false;
            if (!parse_number(word, value))
                return fail(at, "not a number in an array: " + word.substr(0, 40));
        }
        values_.push_back(value);
        ++entry_values;
        ++shape.values;
        // Chunks ignore entry borders: 4096 values are 1365 triples and one value more, so a
        // handler must carry its place within an entry from one call to the next.
        if (values_.size() == kValueChunk) {
            handler_.array_values(values_.data(), values_.size());
            values_.clear();
        }
    }
    if (!values_.empty()) handler_.array_values(values_.data(), values_.size());
    return true;
}

bool Reader::flush_item() {
    // Blank lines, and the line end after a closing brace, leave no tokens and so give no item.
    if (!header_.empty()) handler_.item(header_);
    header_.clear();
    return true;
}

bool Reader::run(SyntaxError& error) {
    bool ok = true;
    std::string word;
    while (ok) {
        skip_blanks();
        Position at = here();
        int c = peek();
        if (c < 0) break;
        // Checked before each token is looked at, so header_ cannot grow without limit on an
        // endless line.
        if (header_.size() > kMaxItemTokens) {
            ok = fail(at, "statement too long");
            break;
        }
        switch (c) {
            case '\n':
                get();
                flush_item();
                continue;
            case ',':
                get();
                flush_item();
                continue;
            case '{':
                get();
                // The brace must stand on the line of its header: a line end before it would
                // already have sent those tokens as an item, and the block would begin with an
                // empty header.
                handler_.begin_block(header_, at);
                header_.clear();
                open_blocks_.push_back(at);
                continue;
            case '}':
                get();
                if (open_blocks_.empty()) {
                    ok = fail(at, "'}' without an open block");
                    break;
                }
                // The last statement of a block may lack a line end, as in "{ a 1 }"; it has to
                // reach the handler before end_block does.
                flush_item();
                open_blocks_.pop_back();
                handler_.end_block(at);
                continue;
            case '[': {
                get();
                // The handler sees the tokens read so far, which tell it what the array belongs
                // to. They stay in header_, because the statement goes on after the closing
                // bracket.
                handler_.begin_array(header_, at);
                ArrayShape shape;
                // When this fails the handler has had begin_array but gets no end_array, and
                // values still waiting in values_ are not handed over.
                if (!read_array(shape)) {
                    ok = false;
                    break;
                }
                handler_.end_array(shape);
                Token token;
                token.kind = TokenKind::Array;
                token.position = at;
                header_.push_back(std::move(token));
                continue;
            }
            case ']':
                ok = fail(at, "']' without an open array");
                break;
            case '!': {
                get();
                Token token;
                token.kind = TokenKind::Bang;
                token.position = at;
                header_.push_back(std::move(token));
                continue;
            }
            case '"': {
                Token token;
                ok = read_string(token);
                if (ok) header_.push_back(std::move(token));
                continue;
            }
            default:
                break;
        }
        // A break inside the switch leaves only the switch, so a failed case is caught here before
        // its byte is read as a word.
        if (!ok) break;
        if (c == '/') {
            get();
            // The comment is skipped up to its line end but not over it, so the line end still
            // closes the statement before the comment.
            if (peek() == '/') {
                while (peek() >= 0 && peek() != '\n') get();
                continue;
            }
            ok = fail(at, "unexpected '/'");
            break;
        }
        if (c < 0x20 && c != '\t') {
            ok = fail(at, "unexpected control byte " + std::to_string(c));
            break;
        }
        if (!(ok = read_word(word))) break;
        if (word == "#print" || word == "#error") {
            // Sends a statement begun on the same line first, which keeps the calls in file order.
            flush_item();
            ok = read_directive(word, at);
            continue;
        }
        Token token;
        token.position = at;
        // A word with the mark but bad digits, such as "xXyz", falls through to the later tests
        // and ends as a plain word, its text set anew.
        if (word.size() >= 2 && word[0] == 'x' && word[1] == 'X' && decode_hex(word, token.text)) {
            token.kind = TokenKind::String;
            token.hex = true;
        } else if (word.size() >= 2 && word[0] == 'b' && word[1] == 'X' &&
                   decode_hex(word, token.text)) {
            token.kind = TokenKind::Bytes;
        } else if (parse_number(word, token.number)) {
            token.kind = TokenKind::Number;
            // The spelling is kept beside the value, so a handler can still use a name that looks
            // like a number.
            token.text = word;
        } else {
            token.kind = TokenKind::Word;
            token.text = word;
        }
        header_.push_back(std::move(token));
    }
    if (ok) {
        // The last line may end without a line end; its item is sent even if an unclosed block is
        // reported next.
        flush_item();
        if (!open_blocks_.empty()) {
            // The innermost open block is the one named.
            Position open = open_blocks_.back();
            ok = fail(here(), "end of file inside the block opened at line " +
                                  std::to_string(open.line) + " column " +
                                  std::to_string(open.column));
        }
    }
    if (!ok) error = error_;
    return ok;
}

}  // namespace

bool read_syntax(Input& input, SyntaxHandler& handler, SyntaxError& error) {
    Reader reader(input, handler);
    return reader.run(error);
}

}  // namespace scene_reader
