/*
 * Unpacks flat number arrays and small structs into ordered calls to the host. Those calls carry
 * no handle to the object being built, so what is sent between a begin and its end belongs to that
 * object by order alone, and two objects must not be interleaved. Meshes and surfaces give back an
 * identifier, which instances use later to place them again.
 */
#include "host_calls.h"

#include "host_text.h"

namespace cad {

unsigned write_mesh(const std::string& name, const MeshChunk& chunk, unsigned material,
                    bool place) {
    beginTriangleObject(HostText(name));
    // The bound drops an incomplete last group: seven numbers give two vertices and the seventh is
    // ignored.
    for (std::size_t i = 0; i + 2 < chunk.vertices.size(); i += 3)
        addVertex(chunk.vertices[i], chunk.vertices[i + 1], chunk.vertices[i + 2]);
    for (std::size_t i = 0; i + 2 < chunk.normals.size(); i += 3)
        addNormal(chunk.normals[i], chunk.normals[i + 1], chunk.normals[i + 2]);
    for (std::size_t i = 0; i + 1 < chunk.uvs.size(); i += 2) addUV(chunk.uvs[i], chunk.uvs[i + 1]);
    // One normal and one texture coordinate per vertex: they share the vertices' numbering, which
    // the scene format states without index arrays of their own.
    for (std::size_t i = 0; i + 2 < chunk.triangles.size(); i += 3)
        addTriangle(chunk.triangles[i], chunk.triangles[i + 1], chunk.triangles[i + 2]);
    setMaterial(material);
    unsigned id = 0;
    endTriangleObject(&id, place);
    return id;
}

unsigned write_nurbs(const std::string& name, const NurbsFace& face, unsigned material,
                     bool place) {
    beginNURBSObject(HostText(name));
    setKnotDomain(face.umin, face.umax, face.vmin, face.vmax);
    setOrderUV(face.uorder, face.vorder);
    for (double k : face.uknots) addUKnot(k);
    for (double k : face.vknots) addVKnot(k);
    // Surface control points take four numbers each, the trim points below three.
    for (std::size_t i = 0; i + 3 < face.points.size(); i += 4)
        addControlPoint(face.points[i], face.points[i + 1], face.points[i + 2], face.points[i + 3]);
    beginTrim();
    for (const TrimLoop& loop : face.loops) {
        // The edge count is announced first, so it has to equal the number of edges the loop then
        // sends.
        addTrimCurve(static_cast<unsigned>(loop.edges.size()), loop.outer ? 1 : 0);
        for (const TrimEdge& edge : loop.edges) {
            setTrimDomain(edge.min, edge.max);
            setTrimOrder(static_cast<unsigned>(edge.order));
            // Here too the count goes ahead of the knots.
            addTrimNumKnots(static_cast<unsigned>(edge.knots.size()));
            for (double k : edge.knots) addTrimKnot(k);
            for (std::size_t i = 0; i + 2 < edge.uvw.size(); i += 3)
                addTrimControlPoint(edge.uvw[i], edge.uvw[i + 1], edge.uvw[i + 2]);
        }
    }
    endTrim();
    setMaterial(material);
    unsigned id = 0;
    endNURBSObject(&id, place);
    return id;
}

void write_instance(const std::string& name, unsigned id, unsigned material) {
    beginInstanceObject(HostText(name));
    setInstanceId(static_cast<int>(id));
    setMaterial(material);
    endInstanceObject();
}

void write_transform(const gp_Trsf& location) {
    // The matrix is stored row by row with a fixed last row of 0, 0, 0, 1. gp_Trsf counts from 1
    // and has three rows, so the x translation, Value(1, 4), lands in m[3].
    double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m[row * 4 + column] = location.Value(row + 1, column + 1);
    transform(m);
}

void write_camera(const std::string& name, const CameraView& view) {
    beginCamera(HostText(name));
    auto f = [](double v) { return static_cast<float>(v); };
    setCamera(f(view.position[0]), f(view.position[1]), f(view.position[2]), f(view.direction[0]),
              f(view.direction[1]), f(view.direction[2]), f(view.up[0]), f(view.up[1]),
              f(view.up[2]), false, view.fov_degrees);
    endCamera();
}

}  // namespace cad
