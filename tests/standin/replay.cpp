/*
 * Decodes one frame at a time and makes the matching call on the target scene API. Shader handles
 * stay in this process: get_shader answers with a number from token_for, and later frames that
 * carry the number are turned back into the handle by handle_for. Both use the same table, so a
 * token means something only to the Replayer that issued it. Along the way the nesting of groups
 * and objects is tracked, to pick out the names at the top of the scene.
 */
#include "replay.h"

#include <cstdio>

namespace standin {

namespace {

using Text = std::optional<std::string>;

// Keeps an absent text (null) apart from an empty one. The pointer belongs to the optional, so
// that must outlive the call; a temporary passed straight into a call's argument lives until the
// call returns.
const char* c(const Text& t) { return t ? t->c_str() : nullptr; }

}  // namespace

// Token 0 is the agreed form of a null shader and is not counted as foreign. An unknown token also
// gives null, but is counted and reported on stderr.
ShaderHandle Replayer::handle_for(std::uint64_t token) {
    if (token == 0) return nullptr;
    const auto found = handles_.find(token);
    if (found != handles_.end()) return found->second;
    // Only tokens this renderer issued stand for shaders; anything else is no shader at all.
    ++foreign_tokens_;
    std::fprintf(stderr, "standin_renderer: unknown shader token %llu\n",
                 static_cast<unsigned long long>(token));
    return nullptr;
}

std::uint64_t Replayer::token_for(ShaderHandle handle) {
    if (!handle) return 0;
    // Searching by handle gives a shader that is asked for twice the same token both times. The
    // search is linear in the number of shaders handed out.
    for (const auto& [token, known] : handles_)
        if (known == handle) return token;
    // Numbering starts at 1, which keeps 0 free for null.
    const std::uint64_t token = next_token_++;
    handles_.emplace(token, handle);
    return token;
}

// Called after each begin of a group or object, placed or not, so that the matching end can lower
// the depth again. With a placed group A holding a placed object B, A is recorded at depth 0 and
// B, at depth 1, is not. An unplaced group at the top is not recorded but still hides what is
// inside it. An absent name is recorded as an empty string.
void Replayer::opened(const Text& name, bool placed) {
    if (depth_ == 0 && placed) top_level_.push_back(name.value_or(std::string()));
    ++depth_;
}

// The result is true only when the fields could be read and the frame has no bytes left over. A
// false result does not take back a call already made on the target.
bool Replayer::apply(std::uint16_t code, FrameReader& in, std::optional<std::uint64_t>& answer) {
    kivScene_api& t = target_;
    // Given to the value reader, so that shader tokens inside a value go through the same lookup
    // and count as those in set_shader.
    const auto value_handle = [this](std::uint64_t token) { return handle_for(token); };
    // One line a slot where the call fits on it.
    // clang-format off
    switch (code) {
        case slot::reserved_hook: t.reserved_hook(); break;
        case slot::begin_group: {
            // Fields are read into locals in frame order. C++ leaves the order of argument
            // evaluation open, so two reads inside one call could take the boolean before the
            // text.
            const Text name = in.text();
            const bool placed = in.boolean();
            t.begin_group(c(name), placed);
            opened(name, placed);
            break;
        }
        case slot::end_group: t.end_group(); --depth_; break;
        case slot::begin_object: {
            const Text name = in.text();
            const bool placed = in.boolean();
            t.begin_object(c(name), placed);
            opened(name, placed);
            break;
        }
        case slot::end_object: t.end_object(); --depth_; break;
        // A single field can be read inside the call, as there is no second read whose order could
        // change.
        case slot::begin_geometry: t.begin_geometry(c(in.text())); break;
        case slot::end_geometry: t.end_geometry(); break;
        case slot::begin_animation: {
            const Text type = in.text();
            const Text name = in.text();
            t.begin_animation(c(type), c(name));
            break;
        }
        case slot::end_animation: t.end_animation(); break;
        case slot::begin_load: t.begin_load(c(in.text())); break;
        case slot::end_load: t.end_load(); break;
        case slot::begin_options: t.begin_options(); break;
        case slot::end_options: t.end_options(); break;
        case slot::begin_camera: t.begin_camera(c(in.text())); break;
        case slot::end_camera: t.end_camera(); break;
        case slot::begin_image: t.begin_image(); break;
        case slot::end_image: t.end_image(); break;
        case slot::begin_output: {
            const Text a = in.text();
            const Text b = in.text();
            const Text d = in.text();
            t.begin_output(c(a), c(b), c(d));
            break;
        }
        case slot::end_output: t.end_output(); break;
        case slot::begin_light: t.begin_light(c(in.text())); break;
        case slot::end_light: t.end_light(); break;
        case slot::begin_accel: t.begin_accel(c(in.text())); break;
        case slot::end_accel: t.end_accel(); break;
        case slot::transform: t.transform(in.matrix()); break;
        case slot::set_transform: t.set_transform(in.matrix()); break;
        // These three share one layout of three doubles, so they are read together and the code
        // then picks the call.
        case slot::scale:
        case slot::rotate:
        case slot::translate: {
            const double x = in.f64();
            const double y = in.f64();
            const double z = in.f64();
            if (code == slot::scale) t.scale(x, y, z);
            else if (code == slot::rotate) t.rotate(x, y, z);
            else t.translate(x, y, z);
            break;
        }
        case slot::begin_matrix: t.begin_matrix(c(in.text())); break;
        case slot::end_matrix: t.end_matrix(); break;
        case slot::begin_material: {
            const Text name = in.text();
            const bool placed = in.boolean();
            t.begin_material(c(name), placed);
            break;
        }
        case slot::use_material: t.use_material(c(in.text())); break;
        case slot::end_material: t.end_material(); break;
        case slot::set_shader: {
            const std::int32_t kind = in.i32();
            const std::uint64_t token = in.u64();
            // The call is made even for an unknown token, with a null handle.
            t.set_shader(kind, handle_for(token));
            break;
        }
        case slot::set_shader_id: {
            const std::int32_t kind = in.i32();
            const std::int32_t id = in.i32();
            t.set_shader_id(kind, id);
            break;
        }
        case slot::begin_shader: {
            const Text name = in.text();
            const Text type = in.text();
            t.begin_shader(c(name), c(type));
            break;
        }
        case slot::begin_shader_with_id: {
            const Text type = in.text();
            const std::int32_t id = in.i32();
            t.begin_shader_with_id(c(type), id);
            break;
        }
        case slot::end_shader: t.end_shader(); break;
        // The one slot that sets the answer. A null shader is answered too, with token 0, so a set
        // answer does not mean that there is a shader.
        case slot::get_shader: answer = token_for(t.get_shader()); break;
        case slot::push_shader: t.push_shader(); break;
        case slot::pop_shader: t.pop_shader(); break;
        case slot::set_parameter: {
            const Text name = in.text();
            const std::int32_t type = in.i32();
            // The type comes first in the frame because it decides how the value's bytes are read.
            const auto value = in.value(type, value_handle);
            // The value may be dereferenced only after a successful read, so here a broken frame
            // makes no call at all.
            if (in.ok()) t.set_parameter(c(name), type, value->pointer());
            break;
        }
        case slot::set_parameter_id: {
            const Text name = in.text();
            const std::int32_t id = in.i32();
            t.set_parameter_id(c(name), id);
            break;
        }
        case slot::set_parameter_shader: {
            const Text name = in.text();
            const std::uint64_t token = in.u64();
            t.set_parameter_shader(c(name), handle_for(token));
            break;
        }
        case slot::begin_array: t.begin_array(c(in.text())); break;
        case slot::end_array: t.end_array(); break;
        case slot::add_array_value: {
            const std::int32_t type = in.i32();
            const auto value = in.value(type, value_handle);
            if (in.ok()) t.add_array_value(type, value->pointer());
            break;
        }
        case slot::set_attribute: {
            const Text name = in.text();
            const Text value = in.text();
            t.set_attribute(c(name), c(value));
            break;
        }
        case slot::raw_text: t.raw_text(c(in.text())); break;
        case slot::set_output_flags: t.set_output_flags(in.u32()); break;
        case slot::set_version: t.set_version(in.i32()); break;
        case slot::set_switch: t.set_switch(in.boolean()); break;
        case slot::progress: {
            const Text text = in.text();
            const float fraction = in.f32();
            t.progress(c(text), fraction);
            break;
        }
        case slot::icon: {
            const auto data = in.bytes();
            // An absent block reaches the target as a null pointer, with the size passed on as the
            // reader gave it. The local owns the bytes and must stay alive during the call.
            t.icon(data.present ? data.data.data() : nullptr, data.size);
            break;
        }
        case slot::blob: {
            const Text name = in.text();
            const auto data = in.bytes();
            t.blob(c(name), data.present ? data.data.data() : nullptr, data.size);
            break;
        }
        case slot::id: t.id(in.u32()); break;
        case slot::flags: t.flags(in.u32()); break;
        case slot::render: t.render(); break;
        case slot::print: t.print(c(in.text())); break;
        case slot::error: t.error(c(in.text())); break;
        // An unknown code is refused before any field is read or any call is made.
        default: return false;
    }
    // clang-format on
    return in.ok() && in.at_end();
}

}  // namespace standin
