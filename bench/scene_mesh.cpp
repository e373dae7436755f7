/*
 * Generates a repeatable random mesh, either in pieces or whole in memory. MeshSource draws each
 * kind of data from its own stream, so calls for different kinds can be interleaved freely, while
 * each call continues where the last one of its kind stopped. materialize reads a fresh source
 * from the start, so its arrays match what a piecewise reader gets.
 */
#include "scene_mesh.h"

#include <cmath>

namespace scene_bench {

const char* data_set_name(DataSet set) { return set == DataSet::random ? "random" : "cad"; }

// Never fewer than 3 vertices: 4 triangles would give 2, so 3 is used.
MeshSource::MeshSource(DataSet set, std::uint32_t triangles)
    : set_(set), triangles_(triangles), vertices_(triangles / 2 < 3 ? 3 : triangles / 2) {}

std::size_t MeshSource::array_bytes() const {
    // Widened before multiplying to avoid 32-bit overflow; 1,000,000 triangles give 4,000,000
    // floats and 9,000,000 indices, 52,000,000 bytes.
    const std::size_t floats = std::size_t{vertices_} * (3 + 3 + 2);
    const std::size_t indices = std::size_t{triangles_} * 9;
    return 4 * (floats + indices);
}

float MeshSource::coordinate() {
    if (set_ == DataSet::random) return -500.0f + 1000.0f * point_stream_.unit();
    // The float nearest to k / 1000.
    return static_cast<float>(point_stream_.below(500001)) / 1000.0f;
}

void MeshSource::points(float* out, std::size_t count) {
    for (std::size_t i = 0; i < 3 * count; ++i) out[i] = coordinate();
}

void MeshSource::normals(float* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        float x, y, z, length;
        // Keeping only points inside the unit ball makes directions uniform; the lower bound
        // avoids dividing by almost zero.
        do {
            x = 2.0f * normal_stream_.unit() - 1.0f;
            y = 2.0f * normal_stream_.unit() - 1.0f;
            z = 2.0f * normal_stream_.unit() - 1.0f;
            length = std::sqrt(x * x + y * y + z * z);
        } while (length < 0.01f || length > 1.0f);
        out[0] = x / length;
        out[1] = y / length;
        out[2] = z / length;
    }
}

void MeshSource::uvs(float* out, std::size_t count) {
    for (std::size_t i = 0; i < 2 * count; ++i) {
        out[i] = set_ == DataSet::random ? uv_stream_.unit()
                                         : static_cast<float>(uv_stream_.below(1001)) / 1000.0f;
    }
}

void MeshSource::corners(std::uint32_t* out, std::size_t count) {
    // One range serves all nine indices because the three counts are equal; a triangle may repeat
    // a corner.
    for (std::size_t i = 0; i < 9 * count; ++i) out[i] = corner_stream_.below(vertices_);
}

MeshArrays materialize(DataSet set, std::uint32_t triangles) {
    MeshSource source(set, triangles);
    const std::size_t v = source.vertex_count();
    MeshArrays m;
    m.vertices.resize(3 * v);
    m.normals.resize(3 * v);
    m.uvs.resize(2 * v);
    source.points(m.vertices.data(), v);
    source.normals(m.normals.data(), v);
    source.uvs(m.uvs.data(), v);
    m.triangles.resize(3 * std::size_t{triangles});
    m.normal_indices.resize(m.triangles.size());
    m.uv_indices.resize(m.triangles.size());
    std::uint32_t c[9];
    for (std::size_t t = 0; t < triangles; ++t) {
        // Each draw holds three vertex, three normal, then three texture indices, split here into
        // separate arrays.
        source.corners(c, 1);
        for (int k = 0; k < 3; ++k) {
            m.triangles[3 * t + k] = c[k];
            m.normal_indices[3 * t + k] = c[3 + k];
            m.uv_indices[3 * t + k] = c[6 + k];
        }
    }
    return m;
}

}  // namespace scene_bench
