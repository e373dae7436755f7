/*
 * Turns a path into a filled CadModel: the suffix picks the format, the whole file is loaded and
 * checked as text, and only then does an OpenCASCADE reader fill a fresh XCAF document. The
 * helpers report a short reason such as "is empty", and read_cad_file puts the path before it, so
 * the two read as one sentence. The caller's model is set last, once the document is known to hold
 * a shape.
 */
#include "cad_reader.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "occ_guard.h"

namespace cad {

namespace {

enum class Format { Step, Iges, Brep };

// The size test comes first: without it the subtraction would wrap around for a text shorter than
// the tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of non-ASCII names can be where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Goes by the name alone, in any letter case. A ".gz" is cut off first, so "A.STP.GZ" becomes
// "a.stp", which gives Step with gzipped set. On false, format is left as it was but gzipped may
// have changed.
bool format_of(const std::string& path, Format& format, bool& gzipped) {
    std::string name = lower(path);
    gzipped = ends_with(name, ".gz");
    if (gzipped) name.resize(name.size() - 3);
    if (ends_with(name, ".step") || ends_with(name, ".stp"))
        format = Format::Step;
    else if (ends_with(name, ".iges") || ends_with(name, ".igs"))
        format = Format::Iges;
    else if (ends_with(name, ".brep") || ends_with(name, ".brp"))
        format = Format::Brep;
    else
        return false;
    return true;
}

// The whole file, decompressed when gzipped; false with a reason when it cannot be read.
bool load_bytes(const std::string& path, bool gzipped, std::string& bytes, std::string& error) {
    if (!gzipped) {
        std::ifstream in(path, std::ios::binary);
        // The comma form, used throughout, sets the message and returns false in one statement.
        if (!in) return error = "cannot be opened", false;
        std::ostringstream all;
        all << in.rdbuf();
        // An empty file passes here, since the copy then sets the fail bit of the target stream
        // and not of the input; plausible refuses it afterwards.
        if (in.bad()) return error = "cannot be read", false;
        bytes = all.str();
        return true;
    }
    // The pointer's deleter is gzclose, so the early returns below close the file too.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) return error = "cannot be opened", false;
    char block[1 << 16];
    for (;;) {
        const int got = gzread(in.get(), block, sizeof block);
        if (got < 0) return error = "is not a readable gzip file", false;
        if (got == 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    // A read can end with 0 bytes and still have met an error, so the stream's state is asked for
    // as well. Z_BUF_ERROR, which zlib sets for a stream that stops early, is let through; for
    // STEP the end marker looked for in plausible then shows the loss.
    int code = Z_OK;
    gzerror(in.get(), &code);
    if (code != Z_OK && code != Z_BUF_ERROR) return error = "is not a readable gzip file", false;
    return true;
}

// A light look at the text before the readers see it: their messages for foreign or cut-off
// files are vague, and a STEP file that lost its end still transfers what it holds.
bool plausible(Format format, const std::string& bytes, std::string& error) {
    if (bytes.empty()) return error = "is empty", false;
    const std::string head = bytes.substr(0, 4096);
    switch (format) {
        case Format::Step:
            if (head.find("ISO-10303-21;") == std::string::npos)
                return error = "is not a STEP file (no ISO-10303-21 header)", false;
            // Only the last 4096 bytes are searched, which keeps the check cheap on large files:
            // for 10000 bytes the search starts at 5904. Shorter files are searched from 0, as the
            // subtraction would wrap around.
            if (bytes.find("END-ISO-10303-21;", bytes.size() > 4096 ? bytes.size() - 4096 : 0) ==
                std::string::npos)
                return error = "is truncated: the STEP data does not end with END-ISO-10303-21;",
                       false;
            return true;
        case Format::Iges: {
            // The start section's first line carries the letter S in column 73.
            const std::size_t eol = head.find('\n');
            // Without a line break eol is npos, and substr then takes the whole head. Column 73 is
            // index 72, hence the need for at least 73 characters.
            const std::string first = head.substr(0, eol);
            if (first.size() < 73 || first[72] != 'S') return error = "is not an IGES file", false;
            return true;
        }
        case Format::Brep:
            if (head.find("CASCADE Topology") == std::string::npos)
                return error = "is not a BREP file", false;
            return true;
    }
    return false;
}

Handle(TDocStd_Document) new_document() {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    return doc;
}

// Fills doc from the bytes already loaded for STEP and BREP, but has the IGES reader open the path
// again. False comes with a reason, and doc may then be partly filled, so the caller drops it.
bool transfer(Format format, const std::string& path, const std::string& bytes,
              bool bytes_from_gzip, Handle(TDocStd_Document) doc, std::string& error) {
    std::istringstream stream(bytes);
    switch (format) {
        case Format::Step: {
            STEPCAFControl_Reader reader;
            reader.SetColorMode(true);
            reader.SetNameMode(true);
            reader.SetLayerMode(true);
            // The data come from the stream; the path serves only as its name, which is how
            // decompressed STEP gets read without a temporary file.
            if (reader.ChangeReader().ReadStream(path.c_str(), stream) != IFSelect_RetDone)
                return error = "could not be read as STEP", false;
            if (!reader.Transfer(doc))
                return error = "holds no STEP shapes that could be transferred", false;
            return true;
        }
        case Format::Iges: {
            // OpenCASCADE reads IGES from files only (its stream reading serves STEP).
            if (bytes_from_gzip)
                return error = "is a compressed IGES file: decompress it first", false;
            IGESCAFControl_Reader reader;
            reader.SetColorMode(true);
            reader.SetNameMode(true);
            reader.SetLayerMode(true);
            if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
                return error = "could not be read as IGES", false;
            if (!reader.Transfer(doc))
                return error = "holds no IGES shapes that could be transferred", false;
            return true;
        }
        case Format::Brep: {
            TopoDS_Shape shape;
            BRep_Builder builder;
            BRepTools::Read(shape, stream, builder);
            if (shape.IsNull()) return error = "could not be read as BREP", false;
            // Standard_False adds a compound as one shape instead of expanding it into an
            // assembly.
            XCAFDoc_DocumentTool::ShapeTool(doc->Main())->AddShape(shape, Standard_False);
            return true;
        }
    }
    return false;
}

// The unit the readers converted the geometry to; BREP carries none and is taken as millimetres.
double document_scale(const Handle(TDocStd_Document)& doc) {
    Standard_Real metres = 0;
    // A unit of zero or less falls back to millimetres too, since it would collapse or mirror the
    // model when used as a scale.
    if (XCAFDoc_DocumentTool::GetLengthUnit(doc, metres) && metres > 0) return metres;
    return 0.001;
}

// "a/linkrods.step" and "a/as1-tu-203.stp.gz" become "linkrods" and "as1-tu-203".
std::string title_of(const std::string& path) {
    std::filesystem::path name = std::filesystem::u8path(path).filename();
    if (lower(name.extension().u8string()) == ".gz") name = name.stem();
    return name.stem().u8string();
}

}  // namespace

bool read_cad_file(const std::string& path, CadModel& model, std::string& error) {
    std::string reason;
    Format format{};
    bool gzipped = false;
    if (!format_of(path, format, gzipped)) {
        error = path + ": unknown file type (expected .step, .stp, .stp.gz, .iges, .igs or .brep)";
        return false;
    }
    std::string bytes;
    if (!load_bytes(path, gzipped, bytes, reason) || !plausible(format, bytes, reason)) {
        error = path + ": " + reason;
        return false;
    }
    Handle(TDocStd_Document) doc;
    // OpenCASCADE can fail by throwing, so both the making of the document and the transfer run
    // inside the guard. This gives two kinds of failure: read is false when the guard caught
    // something, and a null doc means that transfer refused the file and set the reason itself.
    const bool read = occ_guarded(reason, [&] {
        doc = new_document();
        if (!transfer(format, path, bytes, gzipped, doc, reason)) doc.Nullify();
    });
    if (!read || doc.IsNull()) {
        error = path + ": " + (read ? reason : "the reader failed: " + reason);
        return false;
    }
    TDF_LabelSequence free_shapes;
    XCAFDoc_DocumentTool::ShapeTool(doc->Main())->GetFreeShapes(free_shapes);
    // A transfer can succeed and still leave nothing at the top level of the document, which would
    // give an empty scene.
    if (free_shapes.IsEmpty()) {
        error = path + ": holds no shapes";
        return false;
    }
    model.doc = doc;
    model.meter_scale = document_scale(doc);
    model.source = path;
    model.title = title_of(path);
    return true;
}

}  // namespace cad
