// The geometry of the demo scene: every material kind, a small assembly of meshes in a group, a
// transformed instance of one of them and a trimmed NURBS face with a hole.
#include <array>
#include <cstddef>

#include "demo_parts.h"

namespace demo {

namespace {

enum Materials : unsigned { kMatte = 1, kRed, kSteel, kGlass, kLamp, kOak, kSand };

void define_materials() {
    setDiffuse(kMatte, host(u"Matte grey"), 0.6f, 0.6f, 0.6f);
    setPlastic(kRed, host(u"Red plastic"), 0.8f, 0.05f, 0.05f);
    setMetal(kSteel, host(u"Brushed steel"), 0.7f, 0.72f, 0.75f);
    setGlass(kGlass, host(u"Window glass"), 0.9f, 0.95f, 0.9f);
    setEmissive(kLamp, host(u"Lamp"));
    // A textured and bumped material, and a plain one without images.
    setGeneric(kOak, host(u"Oak"), host(u"textures/oak.png"), false, host(u"textures/oak_bump.png"),
               0.55f, 0.4f, 0.25f);
    setGeneric(kSand, host(u"Sand"), host(u""), false, host(u""), 0.85f, 0.75f, 0.55f);
}

// The eight corners of an axis-aligned box, bit 0 of the index choosing x, bit 1 y, bit 2 z.
void add_box_vertices(float sx, float sy, float sz) {
    for (unsigned i = 0; i < 8; ++i)
        addVertex(i & 1 ? sx : 0.0f, i & 2 ? sy : 0.0f, i & 4 ? sz : 0.0f);
}

// Two triangles per face, outward, as corner indices of add_box_vertices.
constexpr std::array<std::array<unsigned, 6>, 6> kBoxFaces = {{
    {0, 2, 3, 0, 3, 1},  // -z
    {4, 5, 7, 4, 7, 6},  // +z
    {0, 1, 5, 0, 5, 4},  // -y
    {2, 6, 7, 2, 7, 3},  // +y
    {0, 4, 6, 0, 6, 2},  // -x
    {1, 3, 7, 1, 7, 5},  // +x
}};

// A plain box: vertices and triangles only; returns the definition's identifier.
unsigned plain_box(const char16_t* name, float sx, float sy, float sz, unsigned material,
                   bool place) {
    beginTriangleObject(host(name));
    add_box_vertices(sx, sy, sz);
    for (const auto& face : kBoxFaces) {
        addTriangle(face[0], face[1], face[2]);
        addTriangle(face[3], face[4], face[5]);
    }
    setMaterial(material);
    unsigned id = 0;
    endTriangleObject(&id, place);
    return id;
}

// A box with one normal per face and the texture square on every face, both by index.
void textured_box(const char16_t* name, float size, unsigned material) {
    beginTriangleObject(host(name));
    add_box_vertices(size, size, size);
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                 {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    for (const auto& n : normals) addNormal(n[0], n[1], n[2]);
    addUV(0, 0);
    addUV(1, 0);
    addUV(1, 1);
    addUV(0, 1);
    for (std::size_t f = 0; f < kBoxFaces.size(); ++f) {
        const auto& face = kBoxFaces[f];
        const unsigned n = static_cast<unsigned>(f);
        addTriangle(face[0], face[1], face[2]);
        addNormalIndex(n, n, n);
        addUVIndex(0, 1, 2);
        addTriangle(face[3], face[4], face[5]);
        addNormalIndex(n, n, n);
        addUVIndex(0, 2, 3);
    }
    setTriangleObjectFlags(0);
    setMaterial(material);
    endTriangleObject(nullptr, true);
}

// A flat quad in the x-y plane at height z.
void quad(const char16_t* name, float sx, float sy, float z, unsigned material) {
    beginTriangleObject(host(name));
    addVertex(0, 0, z);
    addVertex(sx, 0, z);
    addVertex(sx, sy, z);
    addVertex(0, sy, z);
    addTriangle(0, 1, 2);
    addTriangle(0, 2, 3);
    setMaterial(material);
    endTriangleObject(nullptr, true);
}

// A closed loop of straight edges through the given parameter-space corners.
template <std::size_t N>
void straight_loop(const double (&corners)[N][2], unsigned inside) {
    addTrimCurve(N, inside);
    for (std::size_t i = 0; i < N; ++i) {
        const double* a = corners[i];
        const double* b = corners[(i + 1) % N];
        setTrimDomain(0, 1);
        setTrimOrder(2);
        addTrimNumKnots(4);
        for (double k : {0.0, 0.0, 1.0, 1.0}) addTrimKnot(k);
        addTrimControlPoint(a[0], a[1], 1);
        addTrimControlPoint(b[0], b[1], 1);
    }
}

// A bilinear face of 120 x 80 with its outer boundary and a diamond-shaped hole.
void trimmed_face() {
    beginNURBSObject(host(u"Cover plate"));
    setKnotDomain(0, 1, 0, 1);
    setOrderUV(2, 2);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addUKnot(k);
    for (double k : {0.0, 0.0, 1.0, 1.0}) addVKnot(k);
    addControlPoint(0, 0, 30, 1);
    addControlPoint(120, 0, 30, 1);
    addControlPoint(0, 80, 30, 1);
    addControlPoint(120, 80, 30, 1);

    beginTrim();
    const double outer[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double hole[4][2] = {{0.5, 0.3}, {0.7, 0.5}, {0.5, 0.7}, {0.3, 0.5}};
    straight_loop(outer, 1);
    straight_loop(hole, 0);
    endTrim();

    setMaterial(kRed);
    endNURBSObject(nullptr, true);
}

}  // namespace

void write_geometry_and_materials() {
    define_materials();

    beginGroup(host(u"Assembly"));
    setAttribute("part number", "DK-100");
    plain_box(u"Floor", 400, 300, 2, kSand, true);
    const unsigned base = plain_box(u"Base plate", 120, 80, 10, kSteel, true);
    textured_box(u"Block", 40, kOak);
    quad(u"Window", 60, 40, 50, kGlass);
    quad(u"Lamp panel", 20, 20, 90, kLamp);
    trimmed_face();

    // The base plate once more, moved 150 along x.
    beginGroup(host(u"Second base"));
    const double shift[16] = {1, 0, 0, 150, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    transform(shift);
    beginInstanceObject(host(u"Base plate copy"));
    setInstanceId(static_cast<int>(base));
    setMaterial(kMatte);
    endInstanceObject();
    endGroup();

    endGroup();
}

}  // namespace demo
