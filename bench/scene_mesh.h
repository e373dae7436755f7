// The benchmark's mesh: N triangles over N/2 vertices, with as many normals and texture
// coordinates as vertices, all three referenced by index. Values come from seeded streams, so
// the host calls and the in-memory copy for the other writers see the same numbers however they
// are read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scene_bench {

enum class DataSet {
    random,  // coordinates anywhere in [-500, 500], every bit of the mantissa in use
    cad,     // coordinates that are multiples of 0.001 in [0, 500], as a CAD kernel hands out
};

const char* data_set_name(DataSet set);

// splitmix64: cheap and good enough for benchmark data.
class Stream {
  public:
    explicit Stream(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) with 24 random bits.
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }

  private:
    std::uint64_t state_;
};

class MeshSource {
  public:
    MeshSource(DataSet set, std::uint32_t triangles);

    std::uint32_t triangle_count() const { return triangles_; }
    std::uint32_t vertex_count() const { return vertices_; }
    // Bytes of the mesh's arrays as the library holds them.
    std::size_t array_bytes() const;

    // The next `count` items of each stream: points and normals are 3 floats, texture
    // coordinates 2, corners 9 indices per triangle (vertex, normal and texture coordinate
    // indices, 3 each).
    void points(float* out, std::size_t count);
    void normals(float* out, std::size_t count);
    void uvs(float* out, std::size_t count);
    void corners(std::uint32_t* out, std::size_t count);

  private:
    float coordinate();
    DataSet set_;
    std::uint32_t triangles_;
    std::uint32_t vertices_;
    Stream point_stream_{1}, normal_stream_{2}, uv_stream_{3}, corner_stream_{4};
};

// The whole mesh in memory, for the writers that take arrays.
struct MeshArrays {
    std::vector<float> vertices, normals, uvs;
    std::vector<std::uint32_t> triangles, normal_indices, uv_indices;
};

MeshArrays materialize(DataSet set, std::uint32_t triangles);

}  // namespace scene_bench
