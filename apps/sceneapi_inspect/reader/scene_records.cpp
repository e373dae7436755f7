/*
 * Supplies the matrix arithmetic and the small lookups of the scene records. Matrices act on
 * column vectors, so multiply(a, b) applies b first and then a. The lookups return null for an
 * unknown name, and otherwise a pointer into the record, which stays its owner.
 */
#include "scene_records.h"

namespace scene_reader {

Matrix identity_matrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    return r;
}

// The bottom row is not used and nothing is divided by w, so the matrix is taken as affine.
std::array<double, 3> transform_point(const Matrix& m, const std::array<double, 3>& p) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2] + m[i * 4 + 3];
    return r;
}

// Leaves out the last column: under a translation by 5, 0, 0 the point 1, 0, 0 moves to 6, 0, 0,
// but the direction stays 1, 0, 0.
std::array<double, 3> transform_direction(const Matrix& m, const std::array<double, 3>& d) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i * 4] * d[0] + m[i * 4 + 1] * d[1] + m[i * 4 + 2] * d[2];
    return r;
}

bool Param::numbers(std::size_t count) const {
    if (values.size() != count) return false;
    for (const Token& t : values)
        if (t.kind != TokenKind::Number) return false;
    return true;
}

// Parameters are a list here, so with a repeated name the first one wins.
const Param* ShaderRecord::param(const std::string& name) const {
    for (const Param& p : params)
        if (p.name == name) return &p;
    return nullptr;
}

const ArrayData* GeometryRecord::array(const std::string& name) const {
    auto it = arrays.find(name);
    return it == arrays.end() ? nullptr : &it->second;
}

const Param* GeometryRecord::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
}

const char* material_kind_name(MaterialKind kind) {
    switch (kind) {
        case MaterialKind::Diffuse:
            return "diffuse";
        case MaterialKind::Plastic:
            return "plastic";
        case MaterialKind::Metal:
            return "metal";
        case MaterialKind::Glass:
            return "glass";
        case MaterialKind::Emissive:
            return "emissive";
        case MaterialKind::Light:
            return "light";
        case MaterialKind::Other:
            return "other";
        case MaterialKind::None:
            return "none";
    }
    // Reached only by a value that matches no enumerator.
    return "other";
}

}  // namespace scene_reader
