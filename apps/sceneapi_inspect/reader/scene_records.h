// What the scene walker hands to a visitor: the scene's parts as records, in file order.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scene_syntax.h"

namespace scene_reader {

// Numbers of the file as identifiers and counts: out of range (or NaN) gives the largest value.
inline std::uint32_t to_u32(double v) {
    return v >= 0 && v <= 4294967295.0 ? static_cast<std::uint32_t>(v) : 0xffffffffu;
}
inline int to_int(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int>(v) : -1;
}

using Matrix = std::array<double, 16>;  // row by row; the translation is the last column
Matrix identity_matrix();
Matrix multiply(const Matrix& a, const Matrix& b);
std::array<double, 3> transform_point(const Matrix& m, const std::array<double, 3>& p);
std::array<double, 3> transform_direction(const Matrix& m, const std::array<double, 3>& d);

// One array as read: its shape, summaries taken while it streamed by, and its values when the
// walker was asked to keep them (or the array is one of the small kinds it always keeps).
struct ArrayData {
    std::string name;
    Position position;
    ArrayShape shape;
    bool finite = true;          // no NaN or infinity
    bool whole_numbers = true;   // every value is an integer >= 0 (an index)
    bool non_decreasing = true;  // every value >= the one before (knots)
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    int stride = 1;  // values per point for the component bounds below
    std::array<double, 4> component_min{}, component_max{};
    bool kept = false;
    std::vector<double> values;
};

// A parameter of a block: its name and value tokens (an Array token for an array).
struct Param {
    std::string name;
    std::vector<Token> values;
    Position position;
    bool numbers(std::size_t count) const;  // exactly count number tokens
    double number(std::size_t i) const { return values[i].number; }
};

struct ShaderRecord {
    std::string type;          // "kiv_diffuse", "texture2_rgb", ...
    std::uint32_t number = 0;  // 0 for a shader written in place
    Position position;
    std::vector<Param> params;
    std::vector<std::uint32_t> references;  // numbered shaders it refers to
    std::vector<ShaderRecord> inner;        // shaders written in place inside it
    std::map<std::string, std::vector<double>> arrays;
    const Param* param(const std::string& name) const;
};

enum class MaterialKind { Diffuse, Plastic, Metal, Glass, Emissive, Light, Other, None };
const char* material_kind_name(MaterialKind kind);

struct MaterialRecord {
    std::string name;
    Position position;
    bool definition = false;  // #define material at scene level; false: written in an object
    MaterialKind kind = MaterialKind::None;
    std::string surface_type;    // the shader type that gives the kind
    bool surface_given = false;  // a surface statement or block was there
    std::array<float, 3> color{0.75f, 0.5f, 0.5f};
    bool textured = false;
    float power = 0;         // lights
    std::string light_type;  // "point", "ies", "line" for light shaders
};

struct GeometryRecord {
    std::string type;  // "triangles", "nurbs", "instance"
    Position position;
    std::map<std::string, ArrayData> arrays;
    std::map<std::string, Param> params;
    const ArrayData* array(const std::string& name) const;
    const Param* param(const std::string& name) const;
};

struct ObjectRecord {
    std::string name;
    Position position;
    bool definition = false;  // #define object
    std::optional<std::uint32_t> id;
    std::uint32_t flags = 0;
    bool has_geometry = false;
    GeometryRecord geometry;
    std::string material_use;  // material "name" without a block
    Position material_position;
    std::optional<MaterialRecord> inline_material;
    Matrix transform = identity_matrix();
};

struct CameraRecord {
    std::string name;
    Position position;
    std::string projection;
    std::optional<float> fov;
    std::array<double, 3> eye{0, 0, 0}, direction{0, 0, -1}, up{0, 1, 0};
    std::optional<std::array<double, 3>> look_at;
    bool animated = false;
    std::vector<Param> params;
};

struct AnimationRecord {
    std::string type;
    std::string name;
    Position position;
    std::uint64_t timestamps = 0;
    std::uint64_t matrices = 0;
    bool in_camera = false;
};

struct ModuleRecord {
    std::string name;
    Position position;
    std::vector<Param> params;
};

class SceneVisitor {
  public:
    virtual ~SceneVisitor() = default;
    virtual void module(const ModuleRecord&) {}
    virtual void material(const MaterialRecord&) {}
    virtual void shader(const ShaderRecord&) {}  // numbered shaders as they are defined
    // A place that refers to a numbered shader (surface N, "diffuse" ! N, "shader" N, ...).
    virtual void shader_reference(double /*number*/, Position) {}
    virtual void begin_group(const std::string& /*name*/, bool /*definition*/, Position) {}
    // A transform statement in the open group (or at scene level): multiplies the current
    // transform, or replaces it.
    virtual void transform(const Matrix&, bool /*replace*/, Position) {}
    virtual void end_group(Position) {}
    virtual void object(const ObjectRecord&) {}
    virtual void camera(const CameraRecord&) {}
    virtual void animation(const AnimationRecord&) {}
    virtual void version(int, Position) {}
    virtual void directive(const std::string& /*name*/, const std::string& /*text*/, Position) {}
    // A statement or block the format does not have where it stands, or a value of the
    // wrong kind.
    virtual void problem(Position, const std::string& /*message*/) {}
};

struct WalkOptions {
    bool keep_geometry = false;  // keep mesh and control-point arrays (a conversion needs them)
};

// Reads a scene and hands its parts to the visitor; false with the syntax error when the file
// is not well formed (the visitor has seen everything before it).
bool walk_scene(Input& input, SceneVisitor& visitor, const WalkOptions& options,
                SyntaxError& error);

}  // namespace scene_reader
