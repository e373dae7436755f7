#include "cad_reader.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>

#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <mutex>
#include <streambuf>

#include "brep_scan.h"
#include "cad_formats.h"
#include "input_file.h"
#include "occ_guard.h"
#include "step_placements.h"

namespace cad {

namespace {

using Format = CadFormat;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The bytes of an input file, inflated when gzip-compressed, as a stream: no reader holds the
// whole text. Compressed data that inflates past the limit ends the stream.
class InputStreamBuf : public std::streambuf {
  public:
    ~InputStreamBuf() override {
        if (file_) gzclose(file_);
    }

    // False with the reason when the file cannot be opened.
    bool open(const std::string& path, std::uint64_t limit, std::string& reason) {
        file_ = open_input(path, reason);
        limit_ = limit;
        return file_ != nullptr;
    }
    bool open_standard_input(std::uint64_t limit, std::string& reason) {
        file_ = cad::open_standard_input(reason);
        limit_ = limit;
        return file_ != nullptr;
    }
    // Bytes already in memory (the standard input, read once), served as they are.
    void open_memory(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
        total_ = bytes.size();
    }

    // Tells on as the stream moves through the file (of size bytes on disk; 0: unknown).
    void tell_progress(std::function<void(double)> told, std::uint64_t size) {
        told_ = std::move(told);
        size_ = size;
    }
    bool over_limit() const { return over_limit_; }
    // The reason reading stopped early, or empty.
    const std::string& failure() const { return failure_; }
    std::uint64_t total() const { return total_; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!file_ || over_limit_ || !failure_.empty()) return traits_type::eof();
        const int got = gzread(file_, block_, sizeof block_);
        if (got < 0) {
            int code = Z_OK;
            const char* text = gzerror(file_, &code);
            failure_ = code == Z_ERRNO ? std::string("cannot be read: ") + std::strerror(errno)
                                       : std::string("is not a readable gzip file (") + text + ")";
            return traits_type::eof();
        }
        if (got == 0) return traits_type::eof();
        total_ += static_cast<std::uint64_t>(got);
        if (!gzdirect(file_) && total_ > limit_) {
            over_limit_ = true;
            return traits_type::eof();
        }
        setg(block_, block_, block_ + got);
        if (told_ && size_ > 0)
            told_(std::min(1.0, static_cast<double>(gzoffset(file_)) / static_cast<double>(size_)));
        return traits_type::to_int_type(*gptr());
    }

  private:
    gzFile file_ = nullptr;
    std::uint64_t limit_ = 0, total_ = 0;
    bool over_limit_ = false;
    std::string failure_;
    std::function<void(double)> told_;
    std::uint64_t size_ = 0;
    char block_[1 << 16];
};

std::string limit_text(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The reason a stream that ended early stopped, or empty.
std::string stream_failure(const InputStreamBuf& in, const ReadLimits& limits) {
    if (in.over_limit())
        return "inflates to more than " + limit_text(limits.max_inflated_bytes) +
               " (see --gzip-limit)";
    return in.failure();
}

// The pre-scan of a STEP file: its format, its end, what it declares and its assemblies.
// The text of the standard input, read once: both the pre-scan and the reader take it.
bool spool_standard_input(const ReadLimits& limits, std::string& bytes, std::string& reason) {
    InputStreamBuf in;
    if (!in.open_standard_input(limits.max_inflated_bytes, reason)) return false;
    char block[1 << 16];
    for (std::streamsize got; (got = in.sgetn(block, sizeof block)) > 0;) {
        if (bytes.size() + static_cast<std::size_t>(got) > limits.max_inflated_bytes)
            return reason = "is larger than " + limit_text(limits.max_inflated_bytes) +
                            " (see --gzip-limit)",
                   false;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    reason = stream_failure(in, limits);
    return reason.empty();
}

// Opens the file, or the spooled standard input when there is one.
// Progress through the stream is told as the stage's share; the spooled input is in memory at
// once, so it tells nothing.
bool open_source(InputStreamBuf& in, const std::string& path, const std::string* spooled,
                 const ReadLimits& limits, std::string& reason, const ReadProgress& progress = {},
                 Stage stage = Stage::Reading) {
    if (spooled) {
        in.open_memory(*spooled);
        return true;
    }
    if (!in.open(path, limits.max_inflated_bytes, reason)) return false;
    if (progress)
        in.tell_progress([progress, stage](double fraction) { progress(stage, fraction); },
                         input_size(path));
    return true;
}

// OpenCASCADE's progress of a transfer, told as the transferring stage.
class TransferProgress : public Message_ProgressIndicator {
  public:
    explicit TransferProgress(ReadProgress progress) : progress_(std::move(progress)) {}

  protected:
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {
        const std::lock_guard<std::mutex> one_at_a_time(mutex_);
        progress_(Stage::Transferring, GetPosition());
    }

  private:
    ReadProgress progress_;
    std::mutex mutex_;
};

// The BREP reader trusts its sections' counts: those the file cannot hold are refused first.
bool scan_brep(const std::string& path, const ReadLimits& limits, std::string& reason,
               const ReadProgress& progress) {
    InputStreamBuf in;
    if (!open_source(in, path, nullptr, limits, reason, progress, Stage::Scanning)) return false;
    BrepScanner scanner;
    char block[1 << 16];
    for (std::streamsize got; (got = in.sgetn(block, sizeof block)) > 0;)
        scanner.feed(block, static_cast<std::size_t>(got));
    reason = stream_failure(in, limits);
    return reason.empty() && scanner.check(in.total(), reason);
}

bool scan_step(const std::string& path, const std::string* spooled, const ReadLimits& limits,
               StepDeclared& declared, std::string& reason, const ReadProgress& progress) {
    InputStreamBuf in;
    if (!open_source(in, path, spooled, limits, reason, progress, Stage::Scanning)) return false;
    StepScanner scanner;
    char block[1 << 16];
    for (std::streamsize got; (got = in.sgetn(block, sizeof block)) > 0;)
        if (!scanner.feed(block, static_cast<std::size_t>(got)))
            return reason = scanner.refusal().empty()
                                ? "is not a STEP file (it does not begin with ISO-10303-21;)"
                                : scanner.refusal(),
                   false;
    reason = stream_failure(in, limits);
    if (!reason.empty()) return false;
    if (in.total() == 0) return reason = "is empty", false;
    if (!scanner.is_step() || !scanner.complete())
        return reason = scanner.complete() || !scanner.is_step()
                            ? "is not a STEP file (it does not begin with ISO-10303-21;)"
                            : "is truncated: the STEP data does not end with END-ISO-10303-21;",
               false;
    declared = scanner.declared();
    return check_assemblies(declared.uses, limits.assemblies, reason);
}

// The first bytes of the file, for a look at its header.
bool read_head(const std::string& path, const ReadLimits& limits, std::string& head,
               std::string& reason) {
    InputStreamBuf in;
    if (!in.open(path, limits.max_inflated_bytes, reason)) return false;
    head.resize(4096);
    head.resize(static_cast<std::size_t>(in.sgetn(head.data(), 4096)));
    reason = stream_failure(in, limits);
    if (!reason.empty()) return false;
    if (head.empty()) return reason = "is empty", false;
    return true;
}

// A light look at the header of IGES and BREP files before the readers see them: their
// messages for foreign files are vague.
bool plausible(Format format, const std::string& head, std::string& error) {
    switch (format) {
        case Format::Step:
            return true;  // scanned whole by scan_step
        case Format::Iges: {
            // The start section's first line carries the letter S in column 73.
            const std::size_t eol = head.find('\n');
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

// Transfers the roots' shapes as the XCAF reader would, many placements of one representation
// through the shortcut; the model and its graph are as read again when it returns.
bool transfer_step_shapes(STEPControl_Reader& reader, const ReadLimits& limits,
                          const Message_ProgressRange& range, int& shortcut_placements) {
    const Standard_Integer roots = reader.NbRootsForTransfer();  // found in the file as read
    if (roots <= 0) return false;
    const PlacementShortcut shortcut(reader.WS(), limits.placement_shortcut_from);
    shortcut_placements = shortcut.placements();
    Message_ProgressScope scope(range, "Transfer", roots);
    for (Standard_Integer i = 1; i <= roots && scope.More(); ++i)
        reader.TransferOneRoot(i, scope.Next());
    return true;
}

bool transfer(Format format, const std::string& path, const std::string* spooled,
              const ReadLimits& limits, bool gzipped, Handle(TDocStd_Document) doc,
              int& shortcut_placements, std::string& error, const ReadProgress& progress) {
    InputStreamBuf bytes;
    if (format != Format::Iges &&
        !open_source(bytes, path, spooled, limits, error, progress, Stage::Reading))
        return false;
    Handle(TransferProgress) indicator;
    if (progress) indicator = new TransferProgress(progress);
    const Message_ProgressRange range =
        indicator.IsNull() ? Message_ProgressRange() : indicator->Start();
    std::istream stream(&bytes);
    switch (format) {
        case Format::Step: {
            STEPCAFControl_Reader reader;
            reader.SetColorMode(true);
            reader.SetNameMode(true);
            reader.SetLayerMode(true);
            if (reader.ChangeReader().ReadStream(path.c_str(), stream) != IFSelect_RetDone) {
                error = stream_failure(bytes, limits);
                return error = error.empty() ? "could not be read as STEP" : error, false;
            }
            if (!transfer_step_shapes(reader.ChangeReader(), limits, range, shortcut_placements))
                return error = "holds no STEP shapes that could be transferred", false;
            // The shapes are transferred once: the document is built from those transferred.
            if (!reader.Transfer(doc, Message_ProgressRange()))
                return error = "holds no STEP shapes that could be transferred", false;
            return true;
        }
        case Format::Iges: {
            // OpenCASCADE reads IGES from files only (its stream reading serves STEP).
            if (gzipped) return error = "is a compressed IGES file: decompress it first", false;
            IGESCAFControl_Reader reader;
            reader.SetColorMode(true);
            reader.SetNameMode(true);
            reader.SetLayerMode(true);
            if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
                return error = "could not be read as IGES", false;
            if (!reader.Transfer(doc, range))
                return error = "holds no IGES shapes that could be transferred", false;
            return true;
        }
        case Format::Brep: {
            TopoDS_Shape shape;
            BRep_Builder builder;
            BRepTools::Read(shape, stream, builder);
            if (shape.IsNull()) return error = "could not be read as BREP", false;
            XCAFDoc_DocumentTool::ShapeTool(doc->Main())->AddShape(shape, Standard_False);
            return true;
        }
    }
    return false;
}

// The unit the readers converted the geometry to; BREP carries none and is taken as millimetres.
double document_scale(const Handle(TDocStd_Document)& doc) {
    Standard_Real metres = 0;
    if (XCAFDoc_DocumentTool::GetLengthUnit(doc, metres) && metres > 0) return metres;
    return 0.001;
}

// "a/linkrods.step" and "a/as1-tu-203.stp.gz" become "linkrods" and "as1-tu-203".
std::string title_of(const std::string& path) {
    std::filesystem::path name = std::filesystem::u8path(path).filename();
    if (lower(name.extension().u8string()) == ".gz") name = name.stem();
    return name.stem().u8string();
}

// Compares the faces the file declares with those the reader transferred.
void count_lost_faces(const Handle(TDocStd_Document)& doc, const StepDeclared& declared,
                      ReadReport& report) {
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence labels;
    shapes->GetShapes(labels);
    TopTools_MapOfShape faces, solids;
    for (const TDF_Label& label : labels) {
        const TopoDS_Shape shape = shapes->GetShape(label);
        // A shape placed many times is one definition: count it without its places.
        for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next())
            faces.Add(face.Current().Located(TopLoc_Location()));
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next())
            solids.Add(solid.Current().Located(TopLoc_Location()));
    }
    if (faces.Extent() >= declared.faces) return;
    // Only faces decide: a product without a shape, or a solid read as a shell, loses nothing.
    report.faces_left_out = static_cast<int>(declared.faces - faces.Extent());
    report.problems.push_back(
        "the file declares " + std::to_string(declared.faces) + " faces in " +
        std::to_string(declared.solids) + " solids and " + std::to_string(declared.products) +
        " products, but the reader transferred " + std::to_string(faces.Extent()) + " faces in " +
        std::to_string(solids.Extent()) + " solids and " + std::to_string(labels.Length()) +
        " shapes; " + std::to_string(report.faces_left_out) +
        " faces left out (is the file damaged?)");
}

}  // namespace

bool read_cad_file(const std::string& path, CadModel& model, std::string& error) {
    ReadReport report;
    return read_cad_file(path, ReadLimits(), model, report, error);
}

bool read_cad_file(const std::string& path, const ReadLimits& limits, CadModel& model,
                   ReadReport& report, std::string& error, const ReadProgress& progress) {
    std::string reason;
    Format format{};
    bool gzipped = false;
    // The standard input is read as STEP (the one format the readers take from a stream).
    const bool from_stdin = path == "-";
    std::string spooled_bytes;
    const std::string* spooled = from_stdin ? &spooled_bytes : nullptr;
    if (from_stdin) {
        format = Format::Step;
        if (!spool_standard_input(limits, spooled_bytes, reason)) {
            error = "the standard input: " + reason;
            return false;
        }
    } else if (!cad_format_of(path, format, gzipped)) {
        error = path + ": unknown file type (expected " + cad_formats_text() +
                ", each also gzip-compressed with .gz after it)";
        return false;
    }
    const std::string shown = from_stdin ? std::string("the standard input") : path;
    StepDeclared declared;
    std::string head;
    const bool looked =
        format == Format::Step
            ? scan_step(path, spooled, limits, declared, reason, progress)
            : read_head(path, limits, head, reason) && plausible(format, head, reason) &&
                  (format != Format::Brep || scan_brep(path, limits, reason, progress));
    if (!looked) {
        error = shown + ": " + reason;
        return false;
    }
    Handle(TDocStd_Document) doc;
    const bool read = occ_guarded(reason, [&] {
        doc = new_document();
        if (!transfer(format, path, spooled, limits, gzipped, doc, report.shortcut_placements,
                      reason, progress))
            doc.Nullify();
    });
    if (!read || doc.IsNull()) {
        error = shown + ": " + (read ? reason : "the reader failed: " + reason);
        return false;
    }
    TDF_LabelSequence free_shapes;
    XCAFDoc_DocumentTool::ShapeTool(doc->Main())->GetFreeShapes(free_shapes);
    if (free_shapes.IsEmpty()) {
        error = shown + ": holds no shapes";
        return false;
    }
    if (format == Format::Step &&
        !occ_guarded(reason, [&] { count_lost_faces(doc, declared, report); }))
        report.problems.push_back("the faces read could not be counted: " + reason);
    model.doc = doc;
    model.meter_scale = document_scale(doc);
    model.source = path;
    model.title = from_stdin ? std::string("stdin") : title_of(path);
    return true;
}

}  // namespace cad
