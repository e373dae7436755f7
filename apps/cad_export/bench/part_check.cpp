// Compares a scene cad_export wrote with an independent OpenCASCADE walk of the STEP file it came
// from: the exact area of every placed face (BRepGProp) against the placed triangles' area, the
// area-weighted centre of both, the number of placements and the area per colour.
//
//   cad_part_check FILE.step SCENE.rdscene
//
// Prints one tab-separated line: file, exact area, triangle area, their relative difference,
// placements in the file and in the scene, NURBS surfaces placed, faces placed, the share of the
// area whose colour differs, the centres' distance as a share of the model's size, and "nonfinite"
// when the scene holds a number that is not finite. Exit 0 when both could be read.
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFPrs.hxx>
#include <XCAFPrs_DocumentExplorer.hxx>
#include <XCAFPrs_IndexedDataMapOfShapeStyle.hxx>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Area and first moment, per colour.
struct AreaSums {
    // The first moments are sums of area times centre, so dividing them by the total area gives
    // the area-weighted centre. Both walks fill this same structure, which makes their results
    // directly comparable.
    std::map<std::string, double> by_colour;
    double area = 0, mx = 0, my = 0, mz = 0;
    void add(const std::string& colour, double a, double x, double y, double z) {
        by_colour[colour] += a;
        area += a, mx += a * x, my += a * y, mz += a * z;
    }
};

// Single precision as the scene's colours: 0.7 is then 179, not 178.
int channel(double v) {
    // The product has to stay in float: 0.7f * 255 is about 178.499997, which float rounds to
    // 178.5 and lround takes to 179, while in double it stays below 178.5. The clamp to 0..1 comes
    // first, so the result is within 0..255.
    return static_cast<int>(
        std::lround(std::fmin(std::fmax(static_cast<float>(v), 0.0f), 1.0f) * 255.0f));
}

// The colour the way the scene's material names spell it.
std::string colour_key(const XCAFPrs_Style& style) {
    // The same word material_key returns for a material without a colour in its name, so
    // uncoloured area matches on both sides.
    if (!style.IsSetColorSurf()) return "none";
    const Quantity_ColorRGBA c = style.GetColorSurfRGBA();
    Standard_Real r, g, b;
    c.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X%02X", channel(r), channel(g), channel(b));
    std::string key = text;
    // Alpha is spelled out only when it would round to less than 255. Opaque red gives "FF0000",
    // half-transparent red "FF0000 80", as 0.5 * 255 rounds to 128.
    if (c.Alpha() < 254.5 / 255.0) {
        std::snprintf(text, sizeof text, " %02X", channel(c.Alpha()));
        key += text;
    }
    return key;
}

struct FileWalk {
    AreaSums sums;
    int placements = 0, faces = 0;
    // Diagonal of the bounding box of all placed parts; stays 0 when there is no geometry, and
    // main then reports no centre offset.
    double size = 0;
};

// Visits each placed part of the document, so a part used ten times adds its area ten times, each
// at its own location. Colours are resolved on the unplaced part and looked up while the placed
// faces are measured.
bool walk_step(const std::string& path, FileWalk& walk) {
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("BinXCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || !reader.Transfer(doc)) return false;
    Bnd_Box box;
    for (XCAFPrs_DocumentExplorer it(doc, XCAFPrs_DocumentExplorerFlags_None); it.More();
         it.Next()) {
        const XCAFPrs_DocumentNode& node = it.Current();
        // The explorer also stops at assemblies; their parts come as nodes of their own, so
        // counting both would double the area.
        if (node.IsAssembly) continue;
        ++walk.placements;
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(node.RefLabel);
        // Styles of the part's sub-shapes, as RWMesh_FaceIterator resolves them.
        XCAFPrs_IndexedDataMapOfShapeStyle styles;
        XCAFPrs::CollectStyleSettings(node.RefLabel, TopLoc_Location(), styles);
        NCollection_DataMap<TopoDS_Shape, XCAFPrs_Style, TopTools_ShapeMapHasher> face_style;
        // Two rules decide a face's style. One keyed by the face itself overwrites whatever is
        // bound, and one keyed by a larger shape only fills faces that have none yet. Going
        // backwards, the larger shape with the highest index wins. A red solid with one blue face
        // thus keeps that face blue in whichever order the two come.
        for (int i = styles.Extent(); i >= 1; --i) {
            const TopoDS_Shape& key = styles.FindKey(i);
            XCAFPrs_Style style = styles.FindFromIndex(i);
            // A style without a surface colour of its own takes the colour of the placement.
            if (!style.IsSetColorSurf() && node.Style.IsSetColorSurf())
                style.SetColorSurf(node.Style.GetColorSurfRGBA());
            for (TopExp_Explorer f(key, TopAbs_FACE); f.More(); f.Next())
                if (key.ShapeType() == TopAbs_FACE || !face_style.IsBound(f.Current()))
                    face_style.Bind(f.Current(), style);
        }
        // Located replaces the shape's location rather than adding to it, so node.Location must be
        // the complete placement.
        const TopoDS_Shape placed = shape.Located(node.Location);
        BRepBndLib::Add(placed, box, Standard_False);
        // Shapes are hashed with their location, so a placed face would not be found in
        // face_style, whose keys belong to the unplaced part. This second explorer runs over the
        // same part in the same order and supplies the matching key; both must advance together.
        TopExp_Explorer part_faces(shape, TopAbs_FACE);
        for (TopExp_Explorer f(placed, TopAbs_FACE); f.More(); f.Next(), part_faces.Next()) {
            ++walk.faces;
            GProp_GProps props;
            // For surface properties the "mass" is the exact area of the face and the centre is
            // that of its surface.
            BRepGProp::SurfaceProperties(f.Current(), props);
            const gp_Pnt c = props.CentreOfMass();
            const XCAFPrs_Style* own = face_style.Seek(part_faces.Current());
            walk.sums.add(colour_key(own ? *own : node.Style), props.Mass(), c.X(), c.Y(), c.Z());
        }
    }
    if (!box.IsVoid()) walk.size = std::sqrt(box.SquareExtent());
    XCAFApp_Application::GetApplication()->Close(doc);
    return true;
}

using Matrix = std::array<double, 12>;  // rows of a 3x4 affine map

// Each row holds three linear factors and then the translation, which is therefore at indices 3, 7
// and 11.
Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }

// The product applies b first, then a. The missing fourth row counts as 0 0 0 1, so a's
// translation enters only the last column: with a moving x by 5 and b by 2, m[3] is 1 * 2 + 5 = 7.
Matrix compose(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] +
                           (c == 3 ? a[r * 4 + 3] : 0);
    return m;
}

struct Mesh {
    std::vector<double> vertices;
    // Three vertex indices per triangle. A list of exactly one entry is walk_scene's mark for a
    // NURBS definition.
    std::vector<long> triangles;
};

struct SceneWalk {
    AreaSums sums;
    int placements = 0, nurbs = 0;
    bool nonfinite = false;
};

// Text between the first two quotes of a line, as triangles in: geometry "triangles" {. Empty when
// the line has no quote; without a closing quote it runs to the end of the line.
std::string quoted_text(const std::string& line) {
    const auto open = line.find('"');
    const auto close = line.find('"', open + 1);
    return open == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// Cuts the prefix and leaves the spelling of colour_key: "Glass FF0000 80" becomes "FF0000 80".
std::string material_key(const std::string& name) {
    if (name.rfind("Colour ", 0) == 0) return name.substr(7);
    if (name.rfind("Glass ", 0) == 0) return name.substr(6);
    return "none";
}

// Places the vertices with m before measuring, so scaling in the frame counts in the area. The
// area is half the length of the cross product, hence positive for either winding and for mirrored
// frames too.
void add_mesh(const Mesh& mesh, const Matrix& m, const std::string& colour, SceneWalk& walk) {
    auto point = [&](long i, double out[3]) {
        const double* v = &mesh.vertices[static_cast<std::size_t>(3 * i)];
        for (int r = 0; r < 3; ++r)
            out[r] = m[r * 4] * v[0] + m[r * 4 + 1] * v[1] + m[r * 4 + 2] * v[2] + m[r * 4 + 3];
    };
    const long count = static_cast<long>(mesh.vertices.size() / 3);
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        double a[3], b[3], c[3];
        // A triangle that names a vertex past the end of the list is left out instead of being
        // read from outside it.
        if (mesh.triangles[t] >= count || mesh.triangles[t + 1] >= count ||
            mesh.triangles[t + 2] >= count)
            continue;
        point(mesh.triangles[t], a), point(mesh.triangles[t + 1], b),
            point(mesh.triangles[t + 2], c);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The mean of the corners is the triangle's centre, which add weights by its area.
        walk.sums.add(colour, area, (a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                      (a[2] + b[2] + c[2]) / 3);
    }
}

// Reads the scene line by line with a stack of open blocks, relying on each block opening at the
// end of a line and closing with a line of its own. Data gathered inside an object or definition
// is used when that block closes. A definition must therefore come before the objects that refer
// to it.
bool walk_scene(const std::string& path, SceneWalk& walk) {
    std::ifstream in(path);
    if (!in) return false;
    // The identity at the bottom stays for the whole walk, so frames.back() exists outside any
    // group and an open group has a parent frame below its own.
    std::vector<Matrix> frames{identity()};  // one per open group
    std::vector<char> blocks;                // g group, d definition, o object, x other
    std::vector<bool> holds_objects;         // per open group: a placement is written in it
    std::map<unsigned, Mesh> defined;
    Mesh mesh;
    unsigned id = 0, instance = 0;
    std::string geometry, material, array;
    std::vector<double> numbers;
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(' ');
        line = first == std::string::npos ? "" : line.substr(first);
        // This is a plain text search, so lines that may carry names are excepted: a group called
        // "infill" is not a number that went wrong.
        if (line.find("inf") != std::string::npos || line.find("nan") != std::string::npos)
            if (line[0] != '"' && line.rfind("group", 0) != 0 && line.rfind("object", 0) != 0 &&
                line.rfind("#define", 0) != 0 && line.rfind("material", 0) != 0)
                walk.nonfinite = true;
        // A non-empty array name means an earlier line opened a list that is still running, so
        // this line is more of its numbers.
        if (!array.empty() || line.rfind("\"vertices\" [", 0) == 0 ||
            line.rfind("\"triangles\" [", 0) == 0) {
            if (array.empty()) array = quoted_text(line), numbers.clear();
            // On the opening line this drops the quoted name. A continuation line has no quote, so
            // find returns npos, adding 1 wraps to 0 and the whole line is kept.
            std::string text = array.empty() ? line : line.substr(line.find('"', 1) + 1);
            for (char& c : text)
                if (c == ',' || c == '[' || c == ']') c = ' ';
            std::istringstream words(text);
            for (std::string w; words >> w;) numbers.push_back(std::strtod(w.c_str(), nullptr));
            if (line.find(']') != std::string::npos) {
                if (array == "vertices")
                    mesh.vertices = numbers;
                else
                    mesh.triangles.assign(numbers.begin(), numbers.end());
                array.clear();
            }
            continue;
        }
        const bool opens = !line.empty() && line.back() == '{';
        if (opens && line.rfind("group ", 0) == 0) {
            blocks.push_back('g');
            // A group starts with its parent's frame, which holds if no transform line follows.
            frames.push_back(frames.back());
            holds_objects.push_back(false);
        } else if (opens && line.rfind("#define object ", 0) == 0) {
            blocks.push_back('d');
            mesh = Mesh{}, geometry.clear(), id = 0;
        } else if (opens && line.rfind("object ", 0) == 0) {
            blocks.push_back('o');
            mesh = Mesh{}, geometry.clear(), material.clear(), instance = 0;
        } else if (opens && line.rfind("geometry ", 0) == 0) {
            blocks.push_back('x');
            geometry = quoted_text(line);
        } else if (opens) {
            blocks.push_back('x');
        } else if (line.rfind("transform ", 0) == 0 && !blocks.empty() && blocks.back() == 'g') {
            std::istringstream words(line.substr(10));
            Matrix local{};
            for (double& v : local) words >> v;
            // Composed with the parent's frame, the second from the top, and not with the group's
            // own copy of it, so the parent's placement enters just once.
            frames.back() = compose(frames[frames.size() - 2], local);
        } else if (line.rfind("id ", 0) == 0 && !blocks.empty() && blocks.back() == 'd') {
            id = static_cast<unsigned>(std::stoul(line.substr(3)));
        } else if (line.rfind("\"id\" ", 0) == 0) {
            // The quoted "id" is the parameter by which an instance names its definition; the bare
            // id above is the definition's own number.
            instance = static_cast<unsigned>(std::stoul(line.substr(5)));
        } else if (line.rfind("material ", 0) == 0 && !blocks.empty() && blocks.back() == 'o') {
            material = quoted_text(line);
        } else if (line == "}" && !blocks.empty()) {
            const char closed = blocks.back();
            blocks.pop_back();
            if (closed == 'g') {
                frames.pop_back();
                // One placement of a part is one group that holds its objects.
                if (holds_objects.back()) ++walk.placements;
                holds_objects.pop_back();
            }
            if (closed == 'd' && geometry == "triangles") defined[id] = mesh;
            // The single index -1 cannot be taken for a triangle list, which has three entries per
            // triangle; the size test at the object's close recognises it.
            if (closed == 'd' && geometry == "nurbs") defined[id] = Mesh{{}, {-1}};
            if (closed == 'o') {
                if (!holds_objects.empty()) holds_objects.back() = true;
                const Mesh* placed = &mesh;
                if (geometry == "instance") {
                    const auto found = defined.find(instance);
                    // An instance of an unknown id gives null and adds neither area nor a NURBS
                    // count.
                    placed = found == defined.end() ? nullptr : &found->second;
                }
                // NURBS surfaces are counted but not measured, so they add nothing to the scene's
                // area.
                if (geometry == "nurbs" || (placed && placed->triangles.size() == 1))
                    ++walk.nurbs;
                else if (placed)
                    add_mesh(*placed, frames.back(), material_key(material), walk);
            }
        }
    }
    return true;
}

}  // namespace

// Exit codes: 2 for wrong usage, 1 when either file cannot be read, 0 otherwise, however large the
// differences are.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cad_part_check FILE.step SCENE.rdscene\n");
        return 2;
    }
    FileWalk file;
    SceneWalk scene;
    if (!walk_step(argv[1], file)) return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
    if (!walk_scene(argv[2], scene)) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
    const double exact = file.sums.area, written = scene.sums.area;
    double differing = 0;
    std::map<std::string, double> colours = file.sums.by_colour;
    // Indexing the scene's map gives 0 for a colour it lacks, and inserts it, so the whole area of
    // that colour counts as differing.
    for (auto& entry : colours)
        entry.second = std::fabs(entry.second - scene.sums.by_colour[entry.first]);
    for (const auto& entry : scene.sums.by_colour)
        differing += file.sums.by_colour.count(entry.first) ? colours[entry.first] : entry.second;
    for (const auto& entry : colours)
        if (!scene.sums.by_colour.count(entry.first)) differing += entry.second;
    // Area with the wrong colour is counted twice, as missing from one and extra in the other,
    // hence the half. If 2 of 10 units are red in the file but blue in the scene, the sum is 4 and
    // the share 0.5 * 4 / 10 = 0.2.
    const double colour_share = exact > 0 ? 0.5 * differing / exact : 0;
    double offset = 0;
    // Each of the three is a divisor below; if one is zero the offset is reported as 0.
    if (exact > 0 && written > 0 && file.size > 0) {
        const double dx = file.sums.mx / exact - scene.sums.mx / written;
        const double dy = file.sums.my / exact - scene.sums.my / written;
        const double dz = file.sums.mz / exact - scene.sums.mz / written;
        offset = std::sqrt(dx * dx + dy * dy + dz * dz) / file.size;
    }
    // The relative difference is negative when the triangles cover less than the faces: 99 against
    // 100 gives -0.01. Surfaces counted as NURBS lower it as well.
    std::printf("%s\t%.9g\t%.9g\t%.6f\t%d\t%d\t%d\t%d\t%.6f\t%.6f\t%s\n", argv[1], exact, written,
                exact > 0 ? written / exact - 1 : 0.0, file.placements, scene.placements,
                scene.nurbs, file.faces, colour_share, offset,
                scene.nonfinite ? "nonfinite" : "finite");
    return 0;
}
