/*
 * Keeps one table of formats and derives from it both the recognition of a path by its ending and
 * the text listing the endings, so a new row reaches both.
 */
#include "cad_formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace cad {

namespace {

constexpr const char* kGzip = ".gz";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

const std::vector<CadFormatRow>& cad_formats() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<CadFormatRow> formats = {
        {CadFormat::Step, "STEP", {".step", ".stp"}},
        {CadFormat::Iges, "IGES", {".iges", ".igs"}},
        {CadFormat::Brep, "BREP", {".brep", ".brp"}},
    };
    return formats;
}

bool cad_format_of(const std::string& path, CadFormat& format, bool& gzipped) {
    std::string name = std::filesystem::u8path(path).filename().u8string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Set even when no format matches afterwards, as for "notes.gz". "Part.STP.GZ" is lowered, cut
    // to "part.stp" and then matches ".stp".
    gzipped = ends_with(name, kGzip);
    if (gzipped) name.resize(name.size() - std::char_traits<char>::length(kGzip));
    for (const CadFormatRow& row : cad_formats())
        for (const std::string extension : row.extensions)
            if (ends_with(name, extension) && name.size() > extension.size()) {
                format = row.format;
                return true;
            }
    return false;
}

std::string cad_formats_text() {
    std::string text;
    const std::vector<CadFormatRow>& formats = cad_formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // With three rows, i = 1 puts ", " before its name and i = 2, the last, puts " or ".
        if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
        text += std::string(formats[i].name) + " (";
        for (std::size_t e = 0; e < formats[i].extensions.size(); ++e)
            text += (e > 0 ? ", " : "") + std::string(formats[i].extensions[e]);
        text += ")";
    }
    return text;
}

}  // namespace cad
