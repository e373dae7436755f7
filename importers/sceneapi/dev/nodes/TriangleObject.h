// A triangle mesh collected vertex by vertex (or in whole buffers) and written as a definition
// object and placed objects that refer to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kivlightnode.h"
#include "kivmesh_array.h"

namespace kiv {

// Copyable with value semantics: arrays, flags and error text are copied, the material is shared.
// All arrays are flat arrays of scalars; their lengths count floats or indices. They grow without
// copying, so that a mesh of millions of triangles costs its own bytes and little more.
class TriangleObject : public LightGeometry {
  public:
    // Starts with its own Diffuse material named "default".
    explicit TriangleObject(std::string name);

    // Inline: a host hands over a large mesh one call per vertex and per triangle.
    void add_vertex(float x, float y, float z) { vertices_.append(x, y, z); }
    void add_normal(float x, float y, float z) { normals_.append(x, y, z); }
    void add_vertex_color(float r, float g, float b) { vcolors_.append(r, g, b); }
    void add_uv(float u, float v) { uvs_.append(u, v); }
    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        triangles_.append(a, b, c);
    }
    void add_uv_index(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        uv_indices_.append(a, b, c);
    }
    void add_normal_index(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        normal_indices_.append(a, b, c);
    }
    void set_object_flags(std::uint32_t flags) { flags_ = flags; }
    std::uint32_t get_object_flags() const { return flags_; }

    // Bulk replacement: `count` scalars are copied from `data` (a null `data` gives an empty
    // array).
    void set_vertices(const float* data, std::size_t count);
    void set_uvs(const float* data, std::size_t count);
    void set_normals(const float* data, std::size_t count);
    void set_triangles(const std::uint32_t* data, std::size_t count);
    void set_normal_indices(const std::uint32_t* data, std::size_t count);
    void set_uv_indices(const std::uint32_t* data, std::size_t count);
    void set_uv_indices(const std::vector<std::uint32_t>& indices);

    // A placed object, after validate; the findings follow it through the scene's error report.
    void emit(kivSceneapi_oo& fe) override;
    // A definition object under a new identifier; empties the arrays and marks the mesh defined.
    void define(kivSceneapi_oo& fe) override;
    std::size_t data_size() override;

    // The geometry block: "instance" of the definition once defined, else "triangles".
    void emit_geometry(kivSceneapi_oo& fe);
    // Checks the arrays against each other and keeps the findings in error_text. False only when
    // there are no triangles; a defined mesh passes unchecked.
    bool validate(kivSceneapi_oo& fe);
    const std::string& error_text() const { return error_; }
    // Empties the seven arrays; flags, name, material and identifier stay.
    void clear_data();

    const MeshArray<float>& vertices() const { return vertices_; }
    const MeshArray<std::uint32_t>& triangles() const { return triangles_; }
    const MeshArray<float>& uvs() const { return uvs_; }
    const MeshArray<std::uint32_t>& uv_indices() const { return uv_indices_; }
    const MeshArray<float>& normals() const { return normals_; }
    const MeshArray<std::uint32_t>& normal_indices() const { return normal_indices_; }
    const MeshArray<float>& vertex_colors() const { return vcolors_; }

  private:
    MeshArray<float> vertices_;
    MeshArray<std::uint32_t> triangles_;
    MeshArray<float> uvs_;
    MeshArray<std::uint32_t> uv_indices_;
    MeshArray<float> normals_;
    MeshArray<std::uint32_t> normal_indices_;
    MeshArray<float> vcolors_;
    std::uint32_t flags_ = 0;
    std::string error_;
};

}  // namespace kiv
