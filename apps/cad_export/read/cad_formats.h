// The CAD formats cad_export reads and their file-name extensions: the reader, the walk of -r,
// --help and the README's list all come from this table.
#pragma once

#include <string>
#include <vector>

namespace cad {

enum class CadFormat { Step, Iges, Brep };

struct CadFormatRow {
    CadFormat format;
    const char* name;                     // as messages name it: "STEP"
    std::vector<const char*> extensions;  // lower case, with the dot; the first is the usual one
};

// Every format; each may also be gzip-compressed, with ".gz" after one of its extensions.
const std::vector<CadFormatRow>& cad_formats();

// The format of a file by its name's extensions, in any case: false for a name that is none of
// them or only an extension (".step", a hidden file). gzipped: the name ends in ".gz" after one.
bool cad_format_of(const std::string& path, CadFormat& format, bool& gzipped);

// The extensions in words: "STEP (.step, .stp), IGES (.iges, .igs) or BREP (.brep, .brp)".
std::string cad_formats_text();

}  // namespace cad
