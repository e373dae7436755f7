/*
 * Turns scene calls into binary frames and sends them over a loopback socket to the renderer,
 * which replays them. Frames collect in pending_ and leave in order when the buffer is full or
 * when connect, get_shader or disconnect needs an answer; the other calls do not wait for a reply.
 * The session identifier has to be given through id before connect, because it travels in the
 * greeting. Once sending fails the connection is dropped, and nothing more goes out until the next
 * connect.
 */
#include "standin_scene_api.h"

#include <cstring>
#include <string>

#include "instance_folder.h"

namespace standin {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = kPeerTimeoutMs;
// Reaching this many bytes triggers a flush: with 262,100 bytes pending, a 44-byte frame makes
// exactly 262,144 and the buffer goes out.
constexpr std::size_t kFlushAt = 256 * 1024;

bool same(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

}  // namespace

bool StandinSceneApi::connect(const char* host, std::int32_t port, std::int32_t mode) {
    // Discards a previous connection and its unsent frames, so that the greeting is the first
    // thing the renderer reads; its serve gives up on any other first frame.
    drop_connection();
    // Only the loopback host: by name with mode 4, by address with mode 1.
    const bool accepted =
        (same(host, kHostName) && mode == 4) || (same(host, kHostAddress) && mode == 1);
    if (accepted) {
        socket_ = Socket::connect_loopback(port, kConnectTimeoutMs);
        FrameWriter hello(kHello);
        hello.u32(kMagic).u32(session_id_);
        std::vector<unsigned char> answer;
        // The order matters, since send only queues the greeting and await does not flush. If the
        // socket did not open, send fails and the rest is skipped. The answer has to echo kMagic,
        // or the peer is not accepted as a renderer.
        if (!send(hello) || !flush() || !await(kHelloAck, answer, kAnswerTimeoutMs) ||
            FrameReader(answer.data(), answer.size()).u32() != kMagic)
            drop_connection();
    }
    const bool connected = socket_.valid();
    // Refused and failed attempts are noted too. A null host is replaced because std::string
    // cannot be built from one.
    append_note(folder_from_environment(), "connect.log",
                std::string(host ? host : "(null)") + " " + std::to_string(port) + " " +
                    std::to_string(mode) + (connected ? " ok" : " failed"));
    return connected;
}

bool StandinSceneApi::disconnect() {
    if (!socket_.valid()) return false;
    std::vector<unsigned char> answer;
    // The request is queued behind the pending operations, so they reach the renderer before it.
    // The connection is closed whatever the outcome.
    const bool stored = send(FrameWriter(slot::disconnect)) && flush() &&
                        await(kDisconnectAck, answer, kAnswerTimeoutMs);
    drop_connection();
    return stored;
}

void StandinSceneApi::drop_connection() {
    socket_.close();
    pending_.clear();
}

// Inside, frame is a named lvalue, so the call picks the other overload and does not recurse.
bool StandinSceneApi::send(FrameWriter&& frame) { return send(frame); }

bool StandinSceneApi::send(FrameWriter& frame) {
    if (!socket_.valid()) return false;
    const auto& bytes = frame.frame();
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // True means queued, not delivered: a broken connection may only show at a later flush.
    return pending_.size() < kFlushAt || flush();
}

bool StandinSceneApi::flush() {
    if (!socket_.valid()) return false;
    const bool sent = socket_.send_all(pending_.data(), pending_.size(), kAnswerTimeoutMs);
    // Cleared even on failure: part of a frame may already have gone out, so sending the buffer
    // again would break the framing.
    pending_.clear();
    if (!sent) drop_connection();
    return sent;
}

// Reads one frame and hands over its payload without the code. The caller must flush first, or the
// renderer never sees the request it should answer. On failure the connection stays open here; the
// callers drop it.
bool StandinSceneApi::await(std::uint16_t code, std::vector<unsigned char>& payload,
                            int timeout_ms) {
    unsigned char head[4];
    if (socket_.recv_exact(head, 4, timeout_ms) != Socket::Read::ok) return false;
    const std::uint32_t size = FrameReader(head, 4).u32();
    // The length counts the 2-byte code but not the 4 bytes of head: a shader token has size 10
    // and leaves an 8-byte payload.
    if (size < 2 || size > kMaxFrame) return false;
    std::vector<unsigned char> body(size);
    if (socket_.recv_exact(body.data(), size, timeout_ms) != Socket::Read::ok) return false;
    FrameReader in(body.data(), body.size());
    if (in.u16() != code) return false;
    payload.assign(body.begin() + 2, body.end());
    return true;
}

bool StandinSceneApi::begin_group(const char* name, bool placed) {
    return send(FrameWriter(slot::begin_group).text(name).boolean(placed));
}

bool StandinSceneApi::begin_object(const char* name, bool placed) {
    return send(FrameWriter(slot::begin_object).text(name).boolean(placed));
}

bool StandinSceneApi::begin_geometry(const char* type) {
    return send(FrameWriter(slot::begin_geometry).text(type));
}

bool StandinSceneApi::begin_animation(const char* type, const char* name) {
    return send(FrameWriter(slot::begin_animation).text(type).text(name));
}

std::int32_t StandinSceneApi::end_animation() {
    // The result of send is ignored and 0 returned either way, so a lost connection shows only in
    // calls that report success.
    send(FrameWriter(slot::end_animation));
    return 0;
}

bool StandinSceneApi::begin_load(const char* name) {
    return send(FrameWriter(slot::begin_load).text(name));
}

bool StandinSceneApi::begin_camera(const char* name) {
    return send(FrameWriter(slot::begin_camera).text(name));
}

bool StandinSceneApi::begin_output(const char* a, const char* b, const char* c) {
    return send(FrameWriter(slot::begin_output).text(a).text(b).text(c));
}

bool StandinSceneApi::begin_light(const char* name) {
    return send(FrameWriter(slot::begin_light).text(name));
}

bool StandinSceneApi::begin_accel(const char* name) {
    return send(FrameWriter(slot::begin_accel).text(name));
}

void StandinSceneApi::transform(const kivMatrix& m) {
    send(FrameWriter(slot::transform).matrix(m));
}

void StandinSceneApi::set_transform(const kivMatrix& m) {
    send(FrameWriter(slot::set_transform).matrix(m));
}

void StandinSceneApi::scale(const double& x, const double& y, const double& z) {
    send(FrameWriter(slot::scale).f64(x).f64(y).f64(z));
}

void StandinSceneApi::rotate(const double& x, const double& y, const double& z) {
    send(FrameWriter(slot::rotate).f64(x).f64(y).f64(z));
}

void StandinSceneApi::translate(const double& x, const double& y, const double& z) {
    send(FrameWriter(slot::translate).f64(x).f64(y).f64(z));
}

bool StandinSceneApi::begin_matrix(const char* name) {
    return send(FrameWriter(slot::begin_matrix).text(name));
}

bool StandinSceneApi::begin_material(const char* name, bool placed) {
    return send(FrameWriter(slot::begin_material).text(name).boolean(placed));
}

bool StandinSceneApi::use_material(const char* name) {
    return send(FrameWriter(slot::use_material).text(name));
}

void StandinSceneApi::set_shader(std::int32_t kind, ShaderHandle shader) {
    // token_of gives the 64-bit number that goes on the wire, the counterpart of handle_of in
    // get_shader.
    send(FrameWriter(slot::set_shader).i32(kind).u64(token_of(shader)));
}

void StandinSceneApi::set_shader_id(std::int32_t kind, std::int32_t id) {
    send(FrameWriter(slot::set_shader_id).i32(kind).i32(id));
}

bool StandinSceneApi::begin_shader(const char* name, const char* type) {
    return send(FrameWriter(slot::begin_shader).text(name).text(type));
}

bool StandinSceneApi::begin_shader_with_id(const char* type, std::int32_t id) {
    return send(FrameWriter(slot::begin_shader_with_id).text(type).i32(id));
}

ShaderHandle StandinSceneApi::get_shader() {
    std::vector<unsigned char> answer;
    if (!send(FrameWriter(slot::get_shader)) || !flush() ||
        !await(kShaderToken, answer, kAnswerTimeoutMs)) {
        // A late answer left in the stream would be taken for the reply to the next request, so
        // the connection cannot be kept.
        drop_connection();
        return nullptr;
    }
    return handle_of(FrameReader(answer.data(), answer.size()).u64());
}

bool StandinSceneApi::set_parameter(const char* name, std::int32_t type, const void* value) {
    // The type is sent ahead of the value because the value's encoding depends on it.
    return send(FrameWriter(slot::set_parameter).text(name).i32(type).value(type, value));
}

bool StandinSceneApi::set_parameter_id(const char* name, std::int32_t id) {
    return send(FrameWriter(slot::set_parameter_id).text(name).i32(id));
}

bool StandinSceneApi::set_parameter_shader(const char* name, ShaderHandle shader) {
    return send(FrameWriter(slot::set_parameter_shader).text(name).u64(token_of(shader)));
}

bool StandinSceneApi::begin_array(const char* name) {
    return send(FrameWriter(slot::begin_array).text(name));
}

void StandinSceneApi::add_array_value(std::int32_t type, const void* value) {
    send(FrameWriter(slot::add_array_value).i32(type).value(type, value));
}

void StandinSceneApi::set_attribute(const char* name, const char* value) {
    send(FrameWriter(slot::set_attribute).text(name).text(value));
}

void StandinSceneApi::raw_text(const char* text) { send(FrameWriter(slot::raw_text).text(text)); }

void StandinSceneApi::set_output_flags(std::uint32_t flags) {
    send(FrameWriter(slot::set_output_flags).u32(flags));
}

void StandinSceneApi::set_version(std::int32_t version) {
    send(FrameWriter(slot::set_version).i32(version));
}

void StandinSceneApi::set_switch(bool on) { send(FrameWriter(slot::set_switch).boolean(on)); }

// Queued like the scene calls, so the text may reach the renderer well after this returns.
void StandinSceneApi::progress(const char* text, float fraction) {
    send(FrameWriter(slot::progress).text(text).f32(fraction));
}

void StandinSceneApi::icon(const void* data, std::int32_t size) {
    send(FrameWriter(slot::icon).bytes(data, size));
}

void StandinSceneApi::blob(const char* name, const void* data, std::int32_t size) {
    send(FrameWriter(slot::blob).text(name).bytes(data, size));
}

void StandinSceneApi::id(std::uint32_t id) {
    // Before a connection the identifier names the session; afterwards it is a scene operation.
    if (!socket_.valid()) {
        // Kept across connections: after id(7), each connect greets with session 7 until id is
        // called again while unconnected. The renderer writes the number into the session
        // attribute of its model set.
        session_id_ = id;
        return;
    }
    send(FrameWriter(slot::id).u32(id));
}

void StandinSceneApi::flags(std::uint32_t flags) { send(FrameWriter(slot::flags).u32(flags)); }

void StandinSceneApi::print(const char* text) { send(FrameWriter(slot::print).text(text)); }

void StandinSceneApi::error(const char* text) { send(FrameWriter(slot::error).text(text)); }

}  // namespace standin
