// The scene walker: gives the syntax its meaning by the block each statement stands in.
#include <cmath>
#include <memory>
#include <set>

#include "scene_records.h"

namespace scene_reader {
namespace {

// Turns the syntax reader's events (blocks, arrays, items, directives) into typed records for a
// SceneVisitor. Open blocks form a stack of frames, and the kind of the top frame decides how the
// next header, array or item is read. A record is filled while its block is open; when the block
// closes it goes to the visitor, moves into its parent's record or is dropped. Array numbers
// stream through one shared buffer between begin_array and end_array. Numbered shaders are filed
// as they close, so a material can take its colour only from those closed before it. A statement
// with the wrong form is reported as a problem and the walk goes on.
enum class FrameKind { Scope, Load, Material, Shader, Object, Geometry, Camera, Animation, Other };

// The kind decides which record pointer is set: a Shader frame has shader, a Load frame has
// module, and so on, while Scope and Other frames have none. The walker dereferences the pointer
// on the strength of kind alone, so whoever pushes a frame must create its record at once.
struct Frame {
    FrameKind kind = FrameKind::Other;
    Position open;
    // Set for scopes opened by a group block; the bottom frame, the scene itself, leaves it false.
    bool group = false;
    std::string slot;  // a shader's place: "surface", "reflection map", a parameter name, ...
    std::unique_ptr<ModuleRecord> module;
    std::unique_ptr<MaterialRecord> material;
    std::unique_ptr<ShaderRecord> shader;
    std::unique_ptr<ObjectRecord> object;
    std::unique_ptr<GeometryRecord> geometry;
    std::unique_ptr<CameraRecord> camera;
    std::unique_ptr<AnimationRecord> animation;
    // A material's surface shader: in place, or a numbered one.
    std::unique_ptr<ShaderRecord> surface;
    // Zero stands for no number given. An in-place surface shader takes precedence over it in
    // finish_material.
    std::uint32_t surface_number = 0;
};

// The range check is part of the test, so callers may probe an index past the end of a short
// header. A quoted string with the same text does not match, because its kind is not Word.
bool is_word(const std::vector<Token>& t, std::size_t i, const char* word) {
    return i < t.size() && t[i].kind == TokenKind::Word && t[i].text == word;
}
bool is_kind(const std::vector<Token>& t, std::size_t i, TokenKind kind) {
    return i < t.size() && t[i].kind == kind;
}

// The arrays that stay small whatever the scene's size: knots, trims, a face's control points,
// shader lists.
bool always_kept(const std::string& name) {
    // Names in this set are stored only with keep_geometry, though array_values gathers their
    // statistics either way. A name that is not listed, known or not, is kept.
    static const std::set<std::string> big = {"vertices", "triangles",      "triangles_uv",
                                              "uv_tex",   "triangles_norm", "normals",
                                              "vcolors",  "matrices",       "timestamps"};
    return big.count(name) == 0;
}

// How many numbers make up one element. array_values uses it as a divisor and as the bound of its
// component index, so it must stay from 1 to 4, the number of component ranges begin_array resets.
int stride_of(const std::string& name) {
    if (name == "Pw") return 4;
    if (name == "uv_tex") return 2;
    if (name == "edge_uvw" || name == "vertices" || name == "normals" || name == "vcolors")
        return 3;
    return 1;
}

// Writes light only for the three light types and otherwise leaves it as it was; a caller that
// does not need it may pass null.
MaterialKind kind_of_type(const std::string& type, std::string* light) {
    if (type == "kiv_diffuse") return MaterialKind::Diffuse;
    if (type == "kiv_plastic_simple") return MaterialKind::Plastic;
    if (type == "kiv_metal") return MaterialKind::Metal;
    if (type == "kiv_window_glass") return MaterialKind::Glass;
    if (type == "kiv_emissive") return MaterialKind::Emissive;
    if (type == "kiv_point_light" || type == "kiv_ies_light" || type == "kiv_mesh_light") {
        if (light)
            *light = type == "kiv_point_light" ? "point" : type == "kiv_ies_light" ? "ies" : "line";
        return MaterialKind::Light;
    }
    return MaterialKind::Other;
}

// The text in the format's hex form, which shows any bytes safely.
std::string hex_form(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex = "xX";
    // The byte must be unsigned: 0xe9 then gives the indices 14 and 9, "e9", where a negative char
    // would index before the table.
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Control bytes (but the tab) between double quotes reach a terminal or an editor as they are;
// the hex form carries any bytes without that.
void report_raw_control_bytes(const std::vector<Token>& tokens, SceneVisitor& visitor) {
    for (const Token& t : tokens) {
        // Text already written in the hex form is what the message asks for, so it is passed over.
        if (t.kind != TokenKind::String || t.hex) continue;
        for (unsigned char c : t.text)
            if ((c < 0x20 && c != '\t') || c == 0x7f) {
                // The text goes into the message as hex, so that the report does not itself carry
                // the control bytes.
                visitor.problem(t.position, "quoted text " + hex_form(t.text) +
                                                " holds raw control bytes (the hex form carries "
                                                "them safely)");
                // One report for a token is enough, however many such bytes it holds.
                break;
            }
    }
}

class Walker : public SyntaxHandler {
  public:
    Walker(SceneVisitor& visitor, const WalkOptions& options)
        : visitor_(visitor), options_(options) {
        // The bottom frame stands for the scene level. end_block refuses to pop it, so top() has a
        // frame to return throughout the walk.
        frames_.emplace_back();
        frames_.back().kind = FrameKind::Scope;
    }

    void begin_block(const std::vector<Token>& h, Position open) override;
    void end_block(Position close) override;
    void begin_array(const std::vector<Token>& header, Position open) override;
    void array_values(const double* values, std::size_t count) override;
    void end_array(const ArrayShape& shape) override;
    void item(const std::vector<Token>& tokens) override;
    void directive(const std::string& name, const std::string& text, Position at) override {
        visitor_.directive(name, text, at);
    }

  private:
    Frame& top() { return frames_.back(); }
    // The reference points into the vector and is good only until the next push, which may move
    // the frames. Finish filling a frame before opening another.
    Frame& push(FrameKind kind, Position open) {
        frames_.emplace_back();
        frames_.back().kind = kind;
        frames_.back().open = open;
        return frames_.back();
    }
    void unknown_block(const std::vector<Token>& h, Position open, const char* where);
    void scope_item(const std::vector<Token>& t);
    void object_item(const std::vector<Token>& t);
    void camera_item(const std::vector<Token>& t);
    bool matrix_from(const std::vector<Token>& t, std::size_t first, Matrix& m);
    Param param_from(const std::vector<Token>& t, std::size_t name_tokens);
    void finish_material(Frame& frame);
    void describe(const ShaderRecord& shader, MaterialRecord& material, int depth);

    SceneVisitor& visitor_;
    WalkOptions options_;
    std::vector<Frame> frames_;
    // Shaders by number, added when their block closes. A later definition with the same number
    // replaces the earlier one.
    std::map<std::uint32_t, ShaderRecord> numbered_;
    // The one array being read; begin_array resets it and end_array moves it out or drops it.
    ArrayData array_;
    // Means something only once seen_ is above zero, which is why begin_array need not reset it.
    double previous_ = 0;
    // Counts the numbers of the current array across calls of array_values, so that components and
    // order stay right when an array arrives in several pieces.
    std::uint64_t seen_ = 0;
};

// Builds the excerpt used in problem messages: tokens joined by spaces, strings put back in
// quotes, at most 60 bytes.
std::string describe_header(const std::vector<Token>& h) {
    std::string text;
    for (const Token& t : h) {
        if (!text.empty()) text += ' ';
        text += t.kind == TokenKind::String ? "\"" + t.text + "\"" : t.text;
        // Stops a long statement from being joined in full; the substr below makes the exact cut.
        if (text.size() > 60) break;
    }
    return text.substr(0, 60);
}

// Reports once, then pushes an Other frame. That frame gives the block's close something to pop
// and makes item() and begin_block pass over the contents without further problems.
void Walker::unknown_block(const std::vector<Token>& h, Position open, const char* where) {
    visitor_.problem(open, "unexpected block '" + describe_header(h) + "' " + where);
    push(FrameKind::Other, open);
}

// Every path through here pushes exactly one frame, even for a header that is refused, because
// end_block pops one for each block. A new branch that returned without a push would make the
// close pop the parent instead.
void Walker::begin_block(const std::vector<Token>& h, Position open) {
    report_raw_control_bytes(h, visitor_);
    // Taken by value, since the pushes below may move the frames.
    FrameKind parent = top().kind;
    bool define = is_word(h, 0, "#define");
    // Groups and objects are accepted with or without #define. For #define object "a", k is 1, so
    // the keyword is h[1], the name h[2] and the size k + 2 = 3.
    std::size_t k = define ? 1 : 0;  // the keyword after #define
    // The form is #define shader 7 some_type. It is tested ahead of the switch because three kinds
    // of parent allow it.
    bool numbered_shader = define && is_word(h, 1, "shader") && is_kind(h, 2, TokenKind::Number) &&
                           h.size() == 4 && h[3].kind == TokenKind::Word;
    if (numbered_shader && (parent == FrameKind::Scope || parent == FrameKind::Material ||
                            parent == FrameKind::Shader)) {
        Frame& f = push(FrameKind::Shader, open);
        // This slot tells end_block to file the shader by number instead of attaching it to the
        // block around it.
        f.slot = "numbered";
        f.shader = std::make_unique<ShaderRecord>();
        f.shader->type = h[3].text;
        f.shader->number = to_u32(h[2].number);
        f.shader->position = open;
        return;
    }
    switch (parent) {
        case FrameKind::Scope: {
            if (!define && is_word(h, 0, "load") && h.size() == 2 &&
                is_kind(h, 1, TokenKind::String)) {
                Frame& f = push(FrameKind::Load, open);
                f.module = std::make_unique<ModuleRecord>();
                f.module->name = h[1].text;
                f.module->position = open;
            } else if (define && is_word(h, 1, "material") && h.size() == 3 &&
                       is_kind(h, 2, TokenKind::String)) {
                Frame& f = push(FrameKind::Material, open);
                f.material = std::make_unique<MaterialRecord>();
                f.material->name = h[2].text;
                f.material->position = open;
                // Sends the material to the visitor under its name on closing; one written inside
                // an object lacks the mark and stays with that object.
                f.material->definition = true;
            } else if (is_word(h, k, "group") && h.size() == k + 2 &&
                       is_kind(h, k + 1, TokenKind::String)) {
                // A group is a nested Scope, so it accepts whatever the scene level accepts,
                // further groups included.
                Frame& f = push(FrameKind::Scope, open);
                f.group = true;
                // Announced on opening, unlike the records, which are reported on closing. The
                // group's contents thus reach the visitor between begin_group and end_group.
                visitor_.begin_group(h[k + 1].text, define, open);
            } else if (is_word(h, k, "object") && h.size() == k + 2 &&
                       is_kind(h, k + 1, TokenKind::String)) {
                Frame& f = push(FrameKind::Object, open);
                f.object = std::make_unique<ObjectRecord>();
                f.object->name = h[k + 1].text;
                f.object->position = open;
                f.object->definition = define;
            } else if (!define && is_word(h, 0, "camera") &&
                       (h.size() == 1 || (h.size() == 2 && is_kind(h, 1, TokenKind::String)))) {
                Frame& f = push(FrameKind::Camera, open);
                f.camera = std::make_unique<CameraRecord>();
                if (h.size() == 2) f.camera->name = h[1].text;
                f.camera->position = open;
            } else if (!define && is_word(h, 0, "animation") && h.size() == 3 &&
                       is_kind(h, 1, TokenKind::String) && is_kind(h, 2, TokenKind::String)) {
                Frame& f = push(FrameKind::Animation, open);
                f.animation = std::make_unique<AnimationRecord>();
                f.animation->type = h[1].text;
                f.animation->name = h[2].text;
                f.animation->position = open;
            } else if (!define && (is_word(h, 0, "light") || is_word(h, 0, "options") ||
                                   is_word(h, 0, "image") || is_word(h, 0, "output") ||
                                   is_word(h, 0, "accel"))) {
                // Known blocks that nothing is read from: their contents are passed over, but
                // without a problem.
                push(FrameKind::Other, open);
            } else if (define && (is_word(h, 1, "matrix") || is_word(h, 1, "shader"))) {
                // A shader definition that does not have the numbered form above also ends up here
                // and is passed over.
                push(FrameKind::Other, open);
            } else {
                // The parent is a Scope here, so more than one frame means that the scope is a
                // group.
                unknown_block(h, open, frames_.size() > 1 ? "in a group" : "at scene level");
            }
            return;
        }
        case FrameKind::Object:
            if (is_word(h, 0, "geometry") && h.size() == 2 && is_kind(h, 1, TokenKind::String)) {
                // has_geometry is set when a geometry block closes. The second one is reported but
                // still read, and end_block lets it replace the first. The test has to precede the
                // push, after which top() is the new frame.
                if (top().object->has_geometry)
                    visitor_.problem(open, "second geometry in an object");
                Frame& f = push(FrameKind::Geometry, open);
                f.geometry = std::make_unique<GeometryRecord>();
                f.geometry->type = h[1].text;
                f.geometry->position = open;
            } else if (is_word(h, 0, "material") && h.size() == 2 &&
                       is_kind(h, 1, TokenKind::String)) {
                Frame& f = push(FrameKind::Material, open);
                f.material = std::make_unique<MaterialRecord>();
                f.material->name = h[1].text;
                f.material->position = open;
            } else {
                unknown_block(h, open, "in an object");
            }
            return;
        case FrameKind::Material: {
            bool slot =
                (is_word(h, 0, "surface") || is_word(h, 0, "shadow") || is_word(h, 0, "volume")) &&
                h.size() == 2 && is_kind(h, 1, TokenKind::String);
            bool reflection = is_word(h, 0, "reflection") && is_word(h, 1, "map") &&
                              h.size() == 3 && is_kind(h, 2, TokenKind::String);
            if (slot || reflection) {
                Frame& f = push(FrameKind::Shader, open);
                // end_block attaches only the "surface" slot to the material. A shader in another
                // slot is read for its references and then dropped.
                f.slot = slot ? h[0].text : "reflection map";
                f.shader = std::make_unique<ShaderRecord>();
                // The type is the last token in both forms, whether the header has two tokens or
                // three.
                f.shader->type = h.back().text;
                f.shader->position = open;
            } else if (define && is_word(h, 1, "shader")) {
                push(FrameKind::Other, open);  // a shader named by text: nothing refers to it here
            } else {
                unknown_block(h, open, "in a material");
            }
            return;
        }
        case FrameKind::Shader:
        case FrameKind::Camera: {
            // A shader bound to a parameter: "name" ! "type" {, or a shader value "name" "type" {;
            // in statement form (camera) the name is unquoted: reflection map "type" {.
            std::string name;
            bool ok = false;
            if (is_kind(h, 0, TokenKind::String) && h.size() == 3 && h[1].kind == TokenKind::Bang &&
                h[2].kind == TokenKind::String) {
                name = h[0].text;
                ok = true;
            } else if (is_kind(h, 0, TokenKind::String) && h.size() == 2 &&
                       h[1].kind == TokenKind::String) {
                name = h[0].text;
                ok = true;
            } else if (parent == FrameKind::Camera && is_word(h, 0, "reflection") &&
                       is_word(h, 1, "map") && h.size() == 3 && is_kind(h, 2, TokenKind::String)) {
                name = "reflection map";
                ok = true;
            } else if (parent == FrameKind::Camera && is_word(h, 0, "animation") && h.size() == 3 &&
                       is_kind(h, 1, TokenKind::String) && is_kind(h, 2, TokenKind::String)) {
                Frame& f = push(FrameKind::Animation, open);
                f.animation = std::make_unique<AnimationRecord>();
                f.animation->type = h[1].text;
                f.animation->name = h[2].text;
                f.animation->position = open;
                // Lets the visitor tell this animation from one written at scene or group level.
                f.animation->in_camera = true;
                return;
            }
            if (!ok) {
                unknown_block(h, open, parent == FrameKind::Camera ? "in a camera" : "in a shader");
                return;
            }
            // Under a shader, this one joins the parent's inner list when it closes. Under a
            // camera it is not attached to anything, and only its references reach the visitor.
            Frame& f = push(FrameKind::Shader, open);
            f.slot = name;
            f.shader = std::make_unique<ShaderRecord>();
            f.shader->type = h.back().text;
            f.shader->position = open;
            return;
        }
        case FrameKind::Other:
            // Blocks nested in a passed-over block are passed over too, whatever their headers
            // say.
            push(FrameKind::Other, open);
            return;
        // Load, Geometry and Animation blocks come here: they take items and arrays but no nested
        // blocks.
        default:
            unknown_block(h, open, "in a block that holds values only");
            return;
    }
}

// Fills the material's type, kind, colour and power from a shader, going through wrapping shaders
// to the one that describes the surface. If that one cannot be reached, the material keeps the
// values it had.
void Walker::describe(const ShaderRecord& shader, MaterialRecord& material, int depth) {
    // Depths 0 to 32 are handled, so the last shader in a chain of 33 still counts.
    if (depth > 32) return;  // a loop of references: the checker reports unknown numbers
    // A number with no shader filed under it is passed over without a message, since end_block and
    // item() already hand references to the visitor.
    auto follow = [&](double number) {
        auto it = numbered_.find(to_u32(number));
        if (it != numbered_.end()) describe(it->second, material, depth + 1);
    };
    if (shader.type == "kiv_bumpmap") {
        if (const Param* p = shader.param("shader"); p && p->numbers(1)) follow(p->number(0));
        return;
    }
    if (shader.type == "kiv_composite") {
        auto it = shader.arrays.find("shaders");
        // The last entry stands for the whole composite: with the shaders 3, 8, 5, shader 5 is
        // followed.
        if (it != shader.arrays.end() && !it->second.empty()) follow(it->second.back());
        return;
    }
    // Returns before anything is written, so the material shows a surface as given but keeps its
    // default type and colour.
    if (shader.type == "kiv_advanced") return;
    material.surface_type = shader.type;
    material.kind = kind_of_type(shader.type, &material.light_type);
    // The name of the parameter that holds the colour depends on the shader's type; "diffuse"
    // serves for the types not singled out below.
    const char* colour = "diffuse";
    if (shader.type == "kiv_metal" || shader.type == "kiv_emissive" ||
        shader.type == "kiv_point_light")
        colour = "color";
    if (shader.type == "kiv_window_glass") colour = "transmission";
    // White is the starting colour for a light that names none. It must be set before the loop,
    // which would otherwise have its result overwritten.
    if (material.kind == MaterialKind::Light) material.color = {1, 1, 1};
    // Parameters are taken in written order, so a repeated name lets the last usable value win.
    for (const Param& p : shader.params) {
        if (p.name == colour && p.numbers(3))
            material.color = {float(p.number(0)), float(p.number(1)), float(p.number(2))};
        // A value that starts with ! refers to another shader, so there is no plain colour to
        // read.
        if (p.name == colour && p.values.size() >= 1 && p.values[0].kind == TokenKind::Bang)
            material.textured = true;
        if (p.name == "power" && p.numbers(1)) material.power = float(p.number(0));
    }
    // An inner shader marks the material as textured whichever parameter it is bound to.
    if (!shader.inner.empty()) material.textured = true;
}

// Must run before the material is handed on. The number is looked up only at this point, so a
// numbered shader may stand inside the material itself; one defined after it is not found, and
// surface_given is then true with the other values left at their defaults.
void Walker::finish_material(Frame& f) {
    MaterialRecord& m = *f.material;
    m.surface_given = f.surface || f.surface_number != 0;
    if (f.surface) {
        describe(*f.surface, m, 0);
    } else if (f.surface_number != 0) {
        auto it = numbered_.find(f.surface_number);
        if (it != numbered_.end()) describe(it->second, m, 0);
    }
}

void Walker::end_block(Position close) {
    if (frames_.size() <= 1) return;  // the syntax reader never closes more than it opened
    // The frame is moved out before the pop, so its records outlive its place on the stack and
    // top() below is already the parent.
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    Frame& parent = top();
    switch (f.kind) {
        case FrameKind::Load:
            visitor_.module(*f.module);
            break;
        case FrameKind::Material:
            finish_material(f);
            // A definition goes to the visitor; a material in an object is copied into the
            // object's record and reaches the visitor with it.
            if (f.material->definition)
                visitor_.material(*f.material);
            else if (parent.kind == FrameKind::Object)
                parent.object->inline_material = *f.material;
            break;
        case FrameKind::Shader:
            // In these two types plain numbers refer to shaders. item() reports only the "name" !
            // number form, so these are reported here, once the type and all parameters are known.
            if (f.shader->type == "kiv_bumpmap") {
                for (const char* name : {"bumpmap", "shader"})
                    if (const Param* p = f.shader->param(name); p && p->numbers(1))
                        visitor_.shader_reference(p->number(0), p->position);
            } else if (f.shader->type == "kiv_composite") {
                // The numbers of an array carry no positions of their own, so the shader's
                // position is given for them.
                auto it = f.shader->arrays.find("shaders");
                if (it != f.shader->arrays.end())
                    for (double n : it->second) visitor_.shader_reference(n, f.shader->position);
            }
            if (f.slot == "numbered") {
                // Filed as a copy, because describe may need it for several later materials.
                numbered_[f.shader->number] = *f.shader;
                visitor_.shader(*f.shader);
            } else if (parent.kind == FrameKind::Material && f.slot == "surface") {
                // Kept in the material's frame until finish_material reads it at the material's
                // own close.
                parent.surface = std::move(f.shader);
            } else if (parent.kind == FrameKind::Shader) {
                parent.shader->inner.push_back(std::move(*f.shader));
            }
            break;
        case FrameKind::Object:
            visitor_.object(*f.object);
            break;
        case FrameKind::Geometry:
            // Geometry frames are opened only under an object, so parent.object is set here.
            parent.object->geometry = std::move(*f.geometry);
            parent.object->has_geometry = true;
            break;
        case FrameKind::Scope:
            if (f.group) visitor_.end_group(close);
            break;
        case FrameKind::Camera:
            visitor_.camera(*f.camera);
            break;
        case FrameKind::Animation:
            // The animation closes before its camera does, so the visitor receives it first and
            // the camera follows with animated already set.
            if (parent.kind == FrameKind::Camera) parent.camera->animated = true;
            visitor_.animation(*f.animation);
            break;
        case FrameKind::Other:
            break;
    }
}

void Walker::begin_array(const std::vector<Token>& header, Position open) {
    report_raw_control_bytes(header, visitor_);
    array_ = ArrayData();
    array_.position = open;
    // A header that starts with neither a string nor a word leaves the name empty; such an array
    // has stride 1 and is kept.
    if (!header.empty() &&
        (header[0].kind == TokenKind::String || header[0].kind == TokenKind::Word))
        array_.name = header[0].text;
    array_.stride = stride_of(array_.name);
    array_.kept = options_.keep_geometry || always_kept(array_.name);
    // Starting from the infinities lets the first finite number set both ends. A component that
    // gets no finite number ends with its minimum above its maximum.
    for (int i = 0; i < 4; ++i) {
        array_.component_min[i] = std::numeric_limits<double>::infinity();
        array_.component_max[i] = -std::numeric_limits<double>::infinity();
    }
    seen_ = 0;
}

void Walker::array_values(const double* values, std::size_t count) {
    ArrayData& a = array_;
    for (std::size_t i = 0; i < count; ++i) {
        double v = values[i];
        // NaN and infinities stay out of the ranges, where they would hide the finite extent. They
        // still count in seen_ below, so the components after them keep their places.
        if (!std::isfinite(v)) {
            a.finite = false;
            a.whole_numbers = false;
        } else {
            if (v < a.min) a.min = v;
            if (v > a.max) a.max = v;
            // Whole numbers here means usable as indices: -1 clears the flag just as 2.5 does.
            if (v < 0 || v != std::floor(v)) a.whole_numbers = false;
            // With stride 3, the number after seven others has 7 % 3 = 1 and belongs to the second
            // component.
            int c = static_cast<int>(seen_ % static_cast<std::uint64_t>(a.stride));
            if (v < a.component_min[c]) a.component_min[c] = v;
            if (v > a.component_max[c]) a.component_max[c] = v;
        }
        // Written as a negated >= so that a NaN on either side also clears the flag; v < previous_
        // would let it pass. Equal neighbours are allowed.
        if (seen_ > 0 && !(v >= previous_)) a.non_decreasing = false;
        previous_ = v;
        ++seen_;
    }
    // The statistics above cover the whole array in either case; only the storage of its numbers
    // depends on kept.
    if (a.kept) a.values.insert(a.values.end(), values, values + count);
}

// Hands the finished array to the open block. Under a geometry it goes whole, under a shader only
// its values, and under an animation only its counts; elsewhere it is dropped without a message.
void Walker::end_array(const ArrayShape& shape) {
    array_.shape = shape;
    Frame& f = top();
    if (f.kind == FrameKind::Geometry) {
        std::string name = array_.name;
        // Reported only: the later array then replaces the earlier one.
        if (f.geometry->arrays.count(name))
            visitor_.problem(array_.position, "array \"" + name + "\" given twice");
        f.geometry->arrays[name] = std::move(array_);
    } else if (f.kind == FrameKind::Shader) {
        f.shader->arrays[array_.name] = std::move(array_.values);
    } else if (f.kind == FrameKind::Animation) {
        if (array_.name == "timestamps") f.animation->timestamps = shape.elements;
        if (array_.name == "matrices") {
            f.animation->matrices = shape.elements;
            // The total alone is not enough: elements of 15 and 17 numbers add up to 32, just as
            // two of 16 do, so uniform is asked as well.
            if (shape.elements > 0 && (!shape.uniform || shape.values != 16 * shape.elements))
                visitor_.problem(array_.position, "matrices that are not 16 numbers each");
        }
    }
    array_ = ArrayData();
}

// Succeeds only if exactly 16 numbers follow the first tokens, so transform needs 17 tokens and
// set transform 18. On false, m may be partly written and must not be used.
bool Walker::matrix_from(const std::vector<Token>& t, std::size_t first, Matrix& m) {
    if (t.size() != first + 16) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        if (t[first + i].kind != TokenKind::Number) return false;
        m[i] = t[first + i].number;
    }
    return true;
}

// Joins the first name_tokens words with spaces, which makes reflection and map the name
// "reflection map", and takes the rest as values, possibly none. The statement must hold at least
// that many tokens and must not be empty.
Param Walker::param_from(const std::vector<Token>& t, std::size_t name_tokens) {
    Param p;
    for (std::size_t i = 0; i < name_tokens; ++i) {
        if (i) p.name += ' ';
        p.name += t[i].text;
    }
    p.values.assign(t.begin() + static_cast<std::ptrdiff_t>(name_tokens), t.end());
    p.position = t[0].position;
    return p;
}

void Walker::scope_item(const std::vector<Token>& t) {
    Matrix m;
    Position at = t[0].position;
    if (is_word(t, 0, "version") && t.size() == 2 && t[1].kind == TokenKind::Number) {
        visitor_.version(to_int(t[1].number), at);
    } else if (is_word(t, 0, "transform") && matrix_from(t, 1, m)) {
        // The flag tells the visitor whether to combine the matrix with what the scope has so far
        // (false) or to replace it (true, for set transform).
        visitor_.transform(m, false, at);
    } else if (is_word(t, 0, "set") && is_word(t, 1, "transform") && matrix_from(t, 2, m)) {
        visitor_.transform(m, true, at);
    } else if ((is_word(t, 0, "scale") || is_word(t, 0, "translate") || is_word(t, 0, "rotate")) &&
               t.size() == 4 && is_kind(t, 1, TokenKind::Number) &&
               is_kind(t, 2, TokenKind::Number) && is_kind(t, 3, TokenKind::Number)) {
        double x = t[1].number, y = t[2].number, z = t[3].number;
        // The identity supplies the entries that scale and translate leave alone.
        m = identity_matrix();
        if (t[0].text == "scale") {
            m[0] = x, m[5] = y, m[10] = z;
            visitor_.transform(m, false, at);
        } else if (t[0].text == "translate") {
            // Matrices are stored row by row with the translation in the last column: translate 2
            // 0 5 sets m[3] to 2, m[7] to 0 and m[11] to 5.
            m[3] = x, m[7] = y, m[11] = z;
            visitor_.transform(m, false, at);
        }  // rotate: its angle convention is the renderer's; left out of placement
    } else if ((is_word(t, 0, "progress") && t.size() == 3 && is_kind(t, 1, TokenKind::String) &&
                is_kind(t, 2, TokenKind::Number)) ||
               (is_word(t, 0, "attribute") && t.size() == 3 && is_kind(t, 1, TokenKind::String) &&
                is_kind(t, 2, TokenKind::String)) ||
               ((is_word(t, 0, "flags") || is_word(t, 0, "id")) && t.size() == 2 &&
                is_kind(t, 1, TokenKind::Number)) ||
               (is_word(t, 0, "#modify") && t.size() == 1) ||
               (is_word(t, 0, "render") && t.size() == 1) ||
               (is_word(t, 0, "icon") && t.size() == 2 && is_kind(t, 1, TokenKind::Bytes))) {
        // statements without meaning for what is shown here
    } else {
        // Known words with the wrong operands end here too, such as a scale with one number
        // instead of three.
        visitor_.problem(at, "unexpected statement '" + describe_header(t) + "'");
    }
}

void Walker::object_item(const std::vector<Token>& t) {
    ObjectRecord& o = *top().object;
    Matrix m;
    Position at = t[0].position;
    if (is_word(t, 0, "id") && t.size() == 2 && t[1].kind == TokenKind::Number) {
        // Reported, and the later id still replaces the earlier one.
        if (o.id) visitor_.problem(at, "second id in an object");
        o.id = to_u32(t[1].number);
        // Tests the number as written, because after to_u32 a fraction or an excess could no
        // longer be seen. NaN is caught as well, since it is unequal to its own floor.
        if (t[1].number < 0 || t[1].number != std::floor(t[1].number) || t[1].number > 4294967295.0)
            visitor_.problem(at, "id is not a whole number from 0 to 4294967295");
    } else if (is_word(t, 0, "flags") && t.size() == 2 && t[1].kind == TokenKind::Number) {
        o.flags = to_u32(t[1].number);
    } else if (is_word(t, 0, "transform") && matrix_from(t, 1, m)) {
        // Successive transforms build up a product in written order, while set transform below
        // discards what came before.
        o.transform = multiply(o.transform, m);
    } else if (is_word(t, 0, "set") && is_word(t, 1, "transform") && matrix_from(t, 2, m)) {
        o.transform = m;
    } else if (is_word(t, 0, "material") && t.size() == 2 && t[1].kind == TokenKind::String) {
        // Only the name is kept; finding the material is left to the visitor, with the position
        // saved for a message about it.
        o.material_use = t[1].text;
        o.material_position = at;
    } else if ((is_word(t, 0, "invisible") && t.size() == 2) ||
               (is_word(t, 0, "attribute") && t.size() == 3)) {
    } else {
        visitor_.problem(at, "unexpected statement '" + describe_header(t) + "' in an object");
    }
}

void Walker::camera_item(const std::vector<Token>& t) {
    CameraRecord& c = *top().camera;
    std::size_t names = 1;
    if (is_word(t, 0, "reflection") && is_word(t, 1, "map")) names = 2;
    if (t[0].kind != TokenKind::Word) {
        visitor_.problem(t[0].position, "unexpected item '" + describe_header(t) + "' in a camera");
        return;
    }
    Param p = param_from(t, names);
    // Writes its target only when three numbers are there, so a bad value leaves the camera's
    // earlier one in place.
    auto vec = [&](std::array<double, 3>& v) {
        if (p.numbers(3)) {
            v = {p.number(0), p.number(1), p.number(2)};
            return true;
        }
        return false;
    };
    // Stays true for a name not handled below; such a parameter is only stored in params.
    bool ok = true;
    if (p.name == "projection") {
        ok = p.values.size() == 1 && p.values[0].kind == TokenKind::String;
        if (ok) c.projection = p.values[0].text;
    } else if (p.name == "fov") {
        ok = p.numbers(1);
        if (ok) c.fov = static_cast<float>(p.number(0));
    } else if (p.name == "position") {
        ok = vec(c.eye);
    } else if (p.name == "direction") {
        ok = vec(c.direction);
    } else if (p.name == "up") {
        ok = vec(c.up);
    } else if (p.name == "look_at") {
        std::array<double, 3> v{};
        ok = vec(v);
        if (ok) c.look_at = v;
    }
    if (!ok)
        visitor_.problem(p.position, "camera \"" + p.name + "\" with a value of the wrong kind");
    // Parameters are stored even if their value was refused. This comes last because the move
    // empties p, whose name the message above needs.
    c.params.push_back(std::move(p));
}

// The statement must hold at least one token, as its first is read before any check.
void Walker::item(const std::vector<Token>& t) {
    report_raw_control_bytes(t, visitor_);
    Frame& f = top();
    Position at = t[0].position;
    switch (f.kind) {
        case FrameKind::Scope:
            scope_item(t);
            return;
        case FrameKind::Object:
            object_item(t);
            return;
        case FrameKind::Camera:
            camera_item(t);
            return;
        case FrameKind::Material:
            if ((is_word(t, 0, "surface") || is_word(t, 0, "shadow") || is_word(t, 0, "volume")) &&
                t.size() == 2 && t[1].kind == TokenKind::Number) {
                // Only the surface number is remembered, for finish_material; shadow and volume
                // numbers are just reported as references.
                if (t[0].text == "surface") f.surface_number = to_u32(t[1].number);
                visitor_.shader_reference(t[1].number, at);
            } else if (is_word(t, 0, "reflection") && is_word(t, 1, "map") && t.size() == 3 &&
                       t[2].kind == TokenKind::Number) {
                visitor_.shader_reference(t[2].number, at);
            } else if (!(is_word(t, 0, "flags") && t.size() == 2 &&
                         t[1].kind == TokenKind::Number)) {
                visitor_.problem(at,
                                 "unexpected statement '" + describe_header(t) + "' in a material");
            }
            return;
        case FrameKind::Other:
            return;
        // Load, Shader, Geometry and Animation blocks go on to the list form they share below.
        default:
            break;
    }
    // Blocks of list items: "name" value...,
    if (t[0].kind != TokenKind::String || t.size() < 2) {
        visitor_.problem(at, "unexpected item '" + describe_header(t) + "'");
        return;
    }
    Param p = param_from(t, 1);
    if (f.kind == FrameKind::Shader) {
        // In "name" ! 12 the values are the ! and the number. The parameter is stored as well,
        // since describe looks for the ! to tell a textured colour.
        if (p.values.size() == 2 && p.values[0].kind == TokenKind::Bang &&
            p.values[1].kind == TokenKind::Number) {
            f.shader->references.push_back(to_u32(p.values[1].number));
            visitor_.shader_reference(p.values[1].number, at);
        }
        f.shader->params.push_back(std::move(p));
    } else if (f.kind == FrameKind::Geometry) {
        std::string name = p.name;
        // A repeated name replaces the earlier value here, while shader and load parameters keep
        // all repeats in written order. Items of an animation match no branch: their form is
        // checked and they are dropped.
        f.geometry->params[name] = std::move(p);
    } else if (f.kind == FrameKind::Load) {
        f.module->params.push_back(std::move(p));
    }
}

}  // namespace

// The result is that of the syntax reader alone; problems told to the visitor do not make it
// false. On failure the visitor has already received the records closed so far, and a block that
// never closed is not handed over.
bool walk_scene(Input& input, SceneVisitor& visitor, const WalkOptions& options,
                SyntaxError& error) {
    Walker walker(visitor, options);
    return read_syntax(input, walker, error);
}

}  // namespace scene_reader
