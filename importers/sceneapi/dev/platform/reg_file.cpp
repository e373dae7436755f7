/*
 * Parses a registry export into two ordered maps of keys, one per supported root, and answers
 * lookups from them. The bytes are decoded to UTF-16, split into logical lines and read in order,
 * where a key line chooses the key that the following value lines fill. Names are folded when
 * stored and again at lookup, so both sides must fold alike. Removal and subkey listing rely on
 * the map's order, in which the keys below a key lie together. A faulty line is reported and
 * skipped, whereas a wrong header or an exceeded budget gives an empty result.
 */
#include "reg_file.h"

#include <algorithm>
#include <cstdint>

#include "kiv_text.h"

namespace kiv {
namespace {

// The registry's own limits on key names.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyLevels = 512;

// What a parse may store in all, keys and values with their bookkeeping. A registry export made
// for the renderer holds a few kilobytes; deep keys could make far more of a small file.
constexpr std::size_t kBudgetBytes = 64 * 1024 * 1024;
constexpr std::size_t kEntryBytes = 64;  // a map node and its strings' bookkeeping

// Keeps count of what the parse stores; false once the budget is exceeded.
class Budget {
  public:
    // The count never falls: removed keys and values stay charged, so a file that adds and removes
    // over and over meets the limit too.
    bool charge(std::size_t bytes) {
        used_ += bytes;
        return used_ <= kBudgetBytes;
    }

  private:
    std::size_t used_ = 0;
};

// A path of 12 characters costs 64 + 24 = 88 bytes.
std::size_t key_bytes(const std::u16string& path) {
    return kEntryBytes + path.size() * sizeof(char16_t);
}

// Why a key path (without its root) exceeds the registry's limits; null when it does not.
const char* key_limit_problem(std::u16string_view path) {
    if (path.empty()) return nullptr;
    std::size_t levels = 0;
    // `levels` counts the backslashes passed, so a\b ends the loop with 1 and has 2 levels.
    for (std::size_t start = 0;; ++levels) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        if (end - start > kMaxKeyNameLength) return "a key name has at most 255 characters";
        if (end == path.size()) break;
        start = end + 1;
    }
    return levels + 1 > kMaxKeyLevels ? "a key has at most 512 levels" : nullptr;
}

// Registry names compare without regard to case; only ASCII letters are folded here.
std::u16string fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::u16string key_id(std::u16string_view path) {
    while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    return fold(path);
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// `lower_prefix` must already be in lower case, as only `s` is folded.
bool starts_with_folded(std::u16string_view s, std::u16string_view lower_prefix) {
    return s.size() >= lower_prefix.size() &&
           fold(s.substr(0, lower_prefix.size())) == lower_prefix;
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads a quoted text starting at s[i] == '"'; \\ and \" stand for \ and ". On success `i` is just
// past the closing quote.
bool read_quoted(std::u16string_view s, std::size_t& i, std::u16string& out) {
    for (++i; i < s.size();) {
        const char16_t c = s[i++];
        if (c == u'"') return true;
        // A backslash before another character stands for itself, so C:\dir is read unchanged.
        if (c == u'\\' && i < s.size() && (s[i] == u'\\' || s[i] == u'"')) {
            out += s[i++];
        } else {
            out += c;
        }
    }
    return false;
}

struct ValueData {
    bool remove = false;
    RegFile::Data bytes;
};

// The data after '='; an empty `why` on success.
ValueData read_data(std::u16string_view s, std::string& why) {
    ValueData v;
    s = trim(s);
    if (s == u"-") {
        v.remove = true;
    } else if (!s.empty() && s.front() == u'"') {
        std::size_t i = 0;
        std::u16string text;
        if (!read_quoted(s, i, text)) {
            why = "text without its closing quote";
        } else if (!trim(s.substr(i)).empty()) {
            why = "characters after the closing quote";
        } else {
            // Text is stored as UTF-16 with the low byte first and a closing zero: "AB" becomes 41
            // 00 42 00 00 00.
            for (char16_t c : text) {
                v.bytes.push_back(static_cast<unsigned char>(c & 0xFF));
                v.bytes.push_back(static_cast<unsigned char>(c >> 8));
            }
            v.bytes.insert(v.bytes.end(), {0, 0});
        }
    } else if (starts_with_folded(s, u"dword:")) {
        const std::u16string_view digits = trim(s.substr(6));
        std::uint32_t value = 0;
        // Eight digits fill the 32 bits; with more, the first ones would be shifted out unnoticed.
        bool ok = !digits.empty() && digits.size() <= 8;
        for (char16_t c : digits) {
            const int d = hex_digit(c);
            if (d < 0) ok = false;
            value = (value << 4) | static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        if (!ok) {
            why = "a dword needs one to eight hexadecimal digits";
        } else {
            // Lowest byte first: dword:0000001f is stored as 1F 00 00 00.
            for (int k = 0; k < 4; ++k)
                v.bytes.push_back(static_cast<unsigned char>(value >> (8 * k)));
        }
    } else if (starts_with_folded(s, u"hex")) {
        std::size_t i = 3;
        if (i < s.size() && s[i] == u'(') {
            const std::size_t close = s.find(u')', i);
            bool ok = close != std::u16string_view::npos && close > i + 1;
            // The type, as in hex(2), is checked for its form only and is not kept with the bytes.
            for (std::size_t k = i + 1; ok && k < close; ++k) ok = hex_digit(s[k]) >= 0;
            if (!ok) {
                why = "a hex(type) needs hexadecimal digits in its parentheses";
                return v;
            }
            i = close + 1;
        }
        if (i >= s.size() || s[i] != u':') {
            why = "a hex value needs ':' before its bytes";
            return v;
        }
        std::u16string_view rest = trim(s.substr(i + 1));
        while (!rest.empty()) {
            const std::size_t comma = rest.find(u',');
            const std::u16string_view item = trim(rest.substr(0, comma));
            rest =
                comma == std::u16string_view::npos ? std::u16string_view{} : rest.substr(comma + 1);
            const bool last = trim(rest).empty();
            // An empty item is accepted only at the end: "01,ff," gives two bytes, while "01,,ff"
            // is refused.
            if (item.empty() && last) break;  // a trailing comma
            if (item.empty() || item.size() > 2 || hex_digit(item.front()) < 0 ||
                hex_digit(item.back()) < 0) {
                why = "a hex value's bytes are two hexadecimal digits each, separated by commas";
                // The bytes before the bad one are dropped, so that a failed value never comes
                // back half filled.
                v.bytes.clear();
                return v;
            }
            int byte = 0;
            for (char16_t c : item) byte = byte * 16 + hex_digit(c);
            v.bytes.push_back(static_cast<unsigned char>(byte));
        }
    } else {
        why = "not a text, dword or hex value";
    }
    return v;
}

// Decodes the file into UTF-16; false when the bytes use an encoding a registry export never has.
bool decode(std::string_view bytes, std::u16string& text, std::vector<std::string>& problems) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        bytes.remove_prefix(2);
        // The loop below leaves out the odd last byte, and the rest of the file is still read.
        if (bytes.size() % 2 != 0) problems.push_back("the file ends in half a UTF-16 character");
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return true;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        problems.push_back("not a registry export file: UTF-16 big-endian text");
        return false;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Text without a byte order mark is taken as UTF-8 too.
    text = utf8_to_utf16(bytes);
    return true;
}

struct Line {
    std::size_t number;
    std::u16string text;
};

// Physical lines joined where a value line ends in '\'; each numbered by its first line.
std::vector<Line> logical_lines(std::u16string_view text) {
    std::vector<std::u16string_view> physical;
    // The <= yields an empty last line after a final line break and one empty line for an empty
    // text, so the result has at least one line.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        physical.push_back(line);
        start = end + 1;
    }
    std::vector<Line> lines;
    for (std::size_t i = 0; i < physical.size(); ++i) {
        Line line{i + 1, std::u16string(trim(physical[i]))};
        const bool value_line =
            !line.text.empty() && (line.text.front() == u'"' || line.text.front() == u'@');
        while (value_line && !line.text.empty() && line.text.back() == u'\\' &&
               i + 1 < physical.size()) {
            line.text.pop_back();
            line.text += trim(physical[++i]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// An empty name finds the default value, written as @ in the file. The pointer goes into this
// key's map, so it must not outlive the key.
const RegFile::Data* RegFile::Key::value(std::u16string_view name) const {
    const auto it = values_.find(fold(name));
    return it == values_.end() ? nullptr : &it->second;
}

std::map<std::u16string, RegFile::Key>& RegFile::keys(RegistryRoot root) {
    return root == RegistryRoot::current_user ? current_user_ : local_machine_;
}

const std::map<std::u16string, RegFile::Key>& RegFile::keys(RegistryRoot root) const {
    return root == RegistryRoot::current_user ? current_user_ : local_machine_;
}

const RegFile::Key* RegFile::find_key(RegistryRoot root, std::u16string_view path) const {
    const auto& map = keys(root);
    const std::u16string id = key_id(path);
    const auto it = map.find(id);
    if (it != map.end()) return &it->second;
    // The root itself always opens.
    static const Key kEmptyRoot;
    // The root need not have an entry in the map, so an empty key is returned for it; another
    // absent key gives null.
    return id.empty() ? &kEmptyRoot : nullptr;
}

// Gives the direct subkeys only, folded and in the map's order. The list is empty when the key has
// none or is absent.
std::vector<std::u16string> RegFile::subkey_names(RegistryRoot root,
                                                  std::u16string_view path) const {
    const auto& map = keys(root);
    const std::u16string id = key_id(path);
    const std::u16string prefix = id.empty() ? id : id + u'\\';
    std::vector<std::u16string> names;
    // Each subkey comes before the keys below it; those are stepped over in one search.
    for (auto it = map.lower_bound(prefix);
         it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        const std::u16string_view rest = std::u16string_view(it->first).substr(prefix.size());
        const std::size_t slash = rest.find(u'\\');
        if (slash == std::u16string_view::npos) {
            // The rest is empty for the root's own entry, which matches the empty prefix and is
            // not a subkey of itself.
            if (!rest.empty()) names.emplace_back(rest);
            ++it;
        } else {
            // ']' directly follows the backslash in character order, so after a\x the search for
            // a] passes a\y as well and can land on b.
            it = map.lower_bound(prefix + std::u16string(rest.substr(0, slash)) + u']');
        }
    }
    return names;
}

RegFile RegFile::parse(std::string_view bytes, std::vector<std::string>& problems) {
    RegFile file;
    std::u16string text;
    if (!decode(bytes, text, problems)) return file;
    const std::vector<Line> lines = logical_lines(text);
    const std::u16string_view header = lines.empty() ? std::u16string_view{} : lines.front().text;
    if (header != u"Windows Registry Editor Version 5.00" && header != u"REGEDIT4") {
        problems.push_back(
            "not a registry export file: the first line is not "
            "\"Windows Registry Editor Version 5.00\"");
        return file;
    }

    auto report = [&](const Line& line, const std::string& why) {
        problems.push_back("line " + std::to_string(line.number) + ": " + why);
    };
    Budget budget;
    auto over_budget = [&] {
        problems.push_back(
            "the registry would hold more than 64 MiB of keys and values; none is read");
        return RegFile();
    };
    Key* current = nullptr;   // the key that the value lines fill
    bool in_section = false;  // false before the first key line
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const std::u16string_view s = line.text;
        if (s.empty() || s.front() == u';') continue;

        if (s.front() == u'[') {
            in_section = true;
            // Cleared at once, so that the values after a faulty, removed or unread key do not go
            // into the key before it, and no pointer to an erased key is left.
            current = nullptr;
            // The last ']' ends the key, since a name may contain one: [HKEY_CURRENT_USER\a]b]
            // names the key a]b.
            const std::size_t close = s.rfind(u']');
            if (close == std::u16string_view::npos || !trim(s.substr(close + 1)).empty()) {
                report(line, "a key line must end with ']'");
                continue;
            }
            std::u16string_view inner = s.substr(1, close - 1);
            const bool remove = !inner.empty() && inner.front() == u'-';
            if (remove) inner.remove_prefix(1);
            const std::size_t slash = inner.find(u'\\');
            const std::u16string root = fold(inner.substr(0, slash));
            const std::u16string path =
                key_id(slash == std::u16string_view::npos ? std::u16string_view{}
                                                          : inner.substr(slash + 1));
            std::map<std::u16string, Key>* map = nullptr;
            if (root == u"hkey_current_user") {
                map = &file.current_user_;
            } else if (root == u"hkey_local_machine") {
                map = &file.local_machine_;
            } else if (root != u"hkey_classes_root" && root != u"hkey_users" &&
                       root != u"hkey_current_config") {
                report(line, "unknown registry root");
            }
            // The three other known roots are passed over without a report, and their values with
            // them.
            if (!map) continue;
            if (const char* problem = key_limit_problem(path)) {
                report(line, problem);
                continue;
            }
            if (remove) {
                // The key goes with everything below it: the keys that start with its path and
                // a backslash lie together, before those that continue with ']', the next
                // character. The root itself is never removed.
                if (!path.empty()) {
                    map->erase(path);
                    // Removing software\kiv takes software\kiv\a with it but leaves software\kiv2.
                    map->erase(map->lower_bound(path + u'\\'), map->lower_bound(path + u']'));
                }
                continue;
            }
            auto [key, added] = map->try_emplace(path);
            if (added && !budget.charge(key_bytes(path))) return over_budget();
            // The nodes of a std::map do not move, so this pointer stays good while the folders
            // are added below.
            current = &key->second;
            // Every folder of a key exists; once one does, so do those above it.
            for (std::size_t k = path.rfind(u'\\'); added && k != std::u16string::npos;
                 k = k == 0 ? std::u16string::npos : path.rfind(u'\\', k - 1)) {
                // For a\b\c this adds a\b and then a; if a\b was there already, `added` turns
                // false and the loop stops. A backslash at position 0 ends it too, because k - 1
                // would wrap around.
                std::u16string folder = path.substr(0, k);
                // Worked out before the move, which may leave `folder` empty.
                const std::size_t bytes = key_bytes(folder);
                added = map->try_emplace(std::move(folder)).second;
                if (added && !budget.charge(bytes)) return over_budget();
            }
            continue;
        }

        if (s.front() != u'"' && s.front() != u'@') {
            report(line, "neither a key, a value nor a comment");
            continue;
        }
        std::u16string name;
        std::size_t i = 0;
        if (s.front() == u'@') {
            i = 1;
        } else if (!read_quoted(s, i, name)) {
            report(line, "value name without its closing quote");
            continue;
        }
        while (i < s.size() && is_blank(s[i])) ++i;
        if (i >= s.size() || s[i] != u'=') {
            report(line, "'=' missing after the value name");
            continue;
        }
        std::string why;
        // Read before it is known whether the value is wanted, so a malformed one is reported even
        // below a key that is not stored.
        ValueData data = read_data(s.substr(i + 1), why);
        if (!why.empty()) {
            report(line, why);
            continue;
        }
        // `current` is null in both cases, so the flag tells a value before the first key line,
        // which is reported, from one below a skipped key, which is ignored silently.
        if (!in_section) {
            report(line, "value before the first key line");
            continue;
        }
        if (!current) continue;  // a removed key or a root that is not read
        // For @ the name is still empty, so the default value is stored under the empty text.
        std::u16string id = fold(name);
        if (data.remove) {
            current->values_.erase(id);
            continue;
        }
        // An entry that exists is found here and overwritten below, so the last line for a name
        // wins.
        auto [value, added] = current->values_.try_emplace(std::move(id));
        Data& stored = value->second;
        // A value set again costs only what it grows by.
        const std::size_t bytes =
            added ? kEntryBytes + value->first.size() * sizeof(char16_t) + data.bytes.size()
                  : data.bytes.size() - std::min(data.bytes.size(), stored.size());
        // Replacing 4 bytes by 10 charges 6, and replacing 10 by 4 charges nothing. The old size
        // is needed for this, so the new bytes are moved in afterwards.
        if (!budget.charge(bytes)) return over_budget();
        stored = std::move(data.bytes);
    }
    return file;
}

}  // namespace kiv
