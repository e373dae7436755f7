/*
 * Finds the largest record count claimed by a section header in a BREP text and weighs it against
 * the text's size. Blocks may split a line anywhere, so feed gathers it across calls until
 * end_line parses it. The check comes last, and a scanner serves one text, since its maximum is
 * not reset.
 */
#include "brep_scan.h"

#include <cctype>

namespace cad {

namespace {

constexpr std::size_t kLineKept = 64;
constexpr std::uint64_t kBytesPerRecord = 2;  // a digit and the white space after it, at least

struct Section {
    const char* keyword;
    const char* shown;
};
constexpr Section kSections[] = {
    {"Locations", "locations"},   {"Curve2ds", "2D curves"},
    {"Curves", "curves"},         {"Polygon2D", "2D polygons"},
    {"Polygon3D", "3D polygons"}, {"PolygonOnTriangulations", "polygons on triangulations"},
    {"Surfaces", "surfaces"},     {"Triangulations", "triangulations"},
    {"TShapes", "shapes"},
};

}  // namespace

void BrepScanner::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            end_line();
        } else if (line_.size() < kLineKept) {
            line_ += data[i];
        }
    }
}

void BrepScanner::end_line() {
    std::string line;
    // The swap leaves line_ empty for the next line, whichever way this call ends.
    line.swap(line_);
    for (const Section& section : kSections) {
        const std::string keyword = section.keyword;
        if (line.compare(0, keyword.size(), keyword) != 0) continue;
        std::size_t at = keyword.size();
        if (at >= line.size() || line[at] != ' ') continue;
        while (at < line.size() && line[at] == ' ') ++at;
        std::uint64_t count = 0;
        // Digits are dropped once the count reaches 2^60: a step from below that still fits 64
        // bits, so a huge claim cannot wrap round to a small one.
        for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at)
            if (count < (std::uint64_t(1) << 60)) count = count * 10 + (line[at] - '0');
        if (count > count_) {
            count_ = count;
            section_ = section.shown;
        }
        return;
    }
}

bool BrepScanner::check(std::uint64_t total_bytes, std::string& reason) {
    if (!line_.empty()) end_line();
    // Dividing avoids the overflow that doubling count_ could cause: 101 bytes allow 50 records,
    // and 51 are refused.
    if (count_ <= total_bytes / kBytesPerRecord) return true;
    reason = "claims " + std::to_string(count_) + " " + section_ + ", more than its " +
             std::to_string(total_bytes) + " bytes can hold";
    return false;
}

}  // namespace cad
