// The stand-in RayDeck renderer. Started without a command line, as RayDeck is launched, and
// configured by the environment:
//   RAYDECK_STANDIN_DIR        folder where it makes itself known (required)
//   STANDIN_VERSION            "major.minor", default 11.0
//   STANDIN_PORT               loopback port to listen on, default 0 (any free port)
//   STANDIN_TETHER_PORT        port announced to the library, default the port it listens on
//   STANDIN_OUTPUT             scene text file for the first connection; the n-th connection
//                              goes to the same name followed by "." and n
//   STANDIN_SCENE_XML          a fixed scene text to announce instead of the received scene
//   STANDIN_ANNOUNCE_DELAY_MS  pause before it makes itself known, default 0
//   STANDIN_LIFETIME_MS        it ends by itself after this long, default 30000 (at most 120000);
//                              it also ends when the process that started it has gone.
//   STANDIN_REFUSE             "1": every connection is closed at once, unanswered
//   STANDIN_DROP_AFTER         the first connection is closed, unanswered, after this many scene
//                              operations (what came before is stored); later ones are served
// Every operation received is replayed into the project's text writer, so the output file holds
// the scene the renderer was sent. Its scene text lists one model set per connection (only the
// latest "active") with the placed top-level groups and objects received over it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instance_folder.h"
#include "kivscene_api_file.h"
#include "loopback_socket.h"
#include "replay.h"
#include "standin_process.h"
#include "wire.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Config {
    fs::path folder;
    int version_major = 11;
    int version_minor = 0;
    int port = 0;
    std::optional<int> tether_port;
    std::string output;
    std::optional<std::string> scene_xml;
    int announce_delay_ms = 0;
    int lifetime_ms = 30000;
    bool refuse = false;
    int drop_after = -1;  // negative: never
};

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

int env_int(const char* name, int fallback) {
    const auto value = env(name);
    return value && !value->empty() ? std::atoi(value->c_str()) : fallback;
}

Config read_config() {
    Config c;
    c.folder = standin::folder_from_environment();
    if (const auto version = env("STANDIN_VERSION")) {
        c.version_major = std::atoi(version->c_str());
        const auto dot = version->find('.');
        c.version_minor = dot == std::string::npos ? 0 : std::atoi(version->c_str() + dot + 1);
    }
    c.port = env_int("STANDIN_PORT", 0);
    if (const auto tether = env("STANDIN_TETHER_PORT")) c.tether_port = std::atoi(tether->c_str());
    c.output = env("STANDIN_OUTPUT").value_or("");
    c.scene_xml = env("STANDIN_SCENE_XML");
    c.announce_delay_ms = std::clamp(env_int("STANDIN_ANNOUNCE_DELAY_MS", 0), 0, 60000);
    c.lifetime_ms = std::clamp(env_int("STANDIN_LIFETIME_MS", 30000), 100, 120000);
    c.refuse = env_int("STANDIN_REFUSE", 0) == 1;
    c.drop_after = env_int("STANDIN_DROP_AFTER", -1);
    return c;
}

struct ModelSet {
    std::string name;
    std::uint32_t session = 0;
    std::vector<std::string> nodes;
};

class Renderer {
  public:
    Renderer(Config config, standin::Listener listener)
        : config_(std::move(config)),
          listener_(std::move(listener)),
          pid_(standin::current_process_id()),
          parent_(standin::parent_process_id()),
          owner_(owner_from_environment()),
          deadline_(Clock::now() + std::chrono::milliseconds(config_.lifetime_ms)) {}

    int run();

  private:
    // Until the deadline, while the test that started it runs: the owner the environment names
    // (the library's launch leaves the renderer no child of the test), else the parent.
    bool should_run() const {
        const bool owned =
            owner_ > 0 ? standin::process_exists(owner_) : standin::parent_process_id() == parent_;
        return Clock::now() < deadline_ && owned;
    }
    static std::int64_t owner_from_environment() {
        const char* owner = std::getenv(standin::kOwnerVariable);
        return owner ? std::atoll(owner) : 0;
    }
    void announce();
    void publish_scene();
    void serve(standin::Socket& connection);
    // Reads one frame while the renderer should run; false when the connection has ended.
    bool read_frame(standin::Socket& connection, std::vector<unsigned char>& body);
    bool send(standin::Socket& connection, standin::FrameWriter& frame) {
        const auto& bytes = frame.frame();
        return connection.send_all(bytes.data(), bytes.size(), standin::kPeerTimeoutMs);
    }

    Config config_;
    standin::Listener listener_;
    std::int64_t pid_;
    std::int64_t parent_;
    std::int64_t owner_;
    Clock::time_point deadline_;
    std::vector<ModelSet> model_sets_;
};

void Renderer::announce() {
    standin::InstanceRecord record;
    record.version_major = config_.version_major;
    record.version_minor = config_.version_minor;
    record.process_id = pid_;
    record.listen_port = listener_.port();
    record.tether_port = config_.tether_port.value_or(listener_.port());
    record.started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The scene first: an instance is only listed once its scene can be asked for.
    publish_scene();
    standin::write_instance(config_.folder, record);
}

void Renderer::publish_scene() {
    if (config_.scene_xml) {
        standin::write_scene(config_.folder, pid_, *config_.scene_xml);
        return;
    }
    std::string xml = "<?xml version=\"1.0\"?>\n<scene>\n  <modelsets>\n";
    for (std::size_t i = 0; i < model_sets_.size(); ++i) {
        const ModelSet& set = model_sets_[i];
        xml += "    <modelset name=\"" + standin::xml_escape(set.name) + "\" session=\"" +
               std::to_string(set.session) + "\" modelset=\"" +
               (i + 1 == model_sets_.size() ? "active" : "inactive") + "\">\n";
        for (const std::string& node : set.nodes)
            xml += "      <node name=\"" + standin::xml_escape(node) + "\"/>\n";
        xml += "    </modelset>\n";
    }
    xml += "  </modelsets>\n</scene>\n";
    standin::write_scene(config_.folder, pid_, xml);
}

bool Renderer::read_frame(standin::Socket& connection, std::vector<unsigned char>& body) {
    unsigned char head[4];
    for (;;) {
        if (!should_run()) return false;
        const auto read = connection.recv_exact(head, 4, 200);
        if (read == standin::Socket::Read::ok) break;
        if (read != standin::Socket::Read::timeout) return false;
    }
    const std::uint32_t size = standin::FrameReader(head, 4).u32();
    if (size < 2 || size > standin::kMaxFrame) {
        std::fprintf(stderr, "standin_renderer: frame of %u bytes refused\n", size);
        return false;
    }
    body.resize(size);
    return connection.recv_exact(body.data(), size, standin::kPeerTimeoutMs) ==
           standin::Socket::Read::ok;
}

void Renderer::serve(standin::Socket& connection) {
    std::vector<unsigned char> body;
    if (!read_frame(connection, body)) return;
    standin::FrameReader hello(body.data(), body.size());
    if (hello.u16() != standin::kHello || hello.u32() != standin::kMagic) return;
    const std::uint32_t session = hello.u32();
    standin::FrameWriter ack(standin::kHelloAck);
    ack.u32(standin::kMagic);
    if (!send(connection, ack)) return;

    model_sets_.push_back(ModelSet{"live " + std::to_string(model_sets_.size() + 1), session, {}});
    std::string path = config_.output;
    if (!path.empty() && model_sets_.size() > 1) path += "." + std::to_string(model_sets_.size());
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    auto writer = std::make_unique<kivScene_api_file>(file, false);
    standin::Replayer replay(*writer);

    bool asked_to_disconnect = false;
    // Only the first connection is dropped, so that the host can connect again.
    const int drop_after = model_sets_.size() == 1 ? config_.drop_after : -1;
    for (int operations = 0; read_frame(connection, body); ++operations) {
        if (operations == drop_after) break;
        standin::FrameReader in(body.data(), body.size());
        const std::uint16_t code = in.u16();
        if (code == standin::slot::disconnect) {
            asked_to_disconnect = true;
            break;
        }
        std::optional<std::uint64_t> answer;
        if (!replay.apply(code, in, answer)) {
            std::fprintf(stderr, "standin_renderer: broken frame for operation %u\n", code);
            break;
        }
        if (answer) {
            standin::FrameWriter token(standin::kShaderToken);
            token.u64(*answer);
            if (!send(connection, token)) break;
        }
    }
    // Store the recording before answering, so that the library's disconnect means "stored".
    writer->finish();
    writer.reset();
    if (file) std::fclose(file);
    model_sets_.back().nodes = replay.top_level_names();
    publish_scene();
    if (asked_to_disconnect) {
        standin::FrameWriter done(standin::kDisconnectAck);
        send(connection, done);
    }
}

int Renderer::run() {
    standin::mark_started(config_.folder, pid_);
    const auto announce_at = Clock::now() + std::chrono::milliseconds(config_.announce_delay_ms);
    while (should_run() && Clock::now() < announce_at)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (should_run()) announce();
    while (should_run()) {
        standin::Socket connection = listener_.accept(100);
        if (connection.valid() && !config_.refuse) serve(connection);
    }
    standin::remove_instance(config_.folder, pid_);
    return 0;
}

}  // namespace

int main() {
    Config config = read_config();
    if (config.folder.empty()) {
        std::fprintf(stderr, "standin_renderer: %s is not set\n", standin::kFolderVariable);
        return 2;
    }
    standin::Listener listener = standin::Listener::open(config.port);
    if (!listener.valid()) {
        std::fprintf(stderr, "standin_renderer: cannot listen on port %d\n", config.port);
        return 3;
    }
    return Renderer(std::move(config), std::move(listener)).run();
}
