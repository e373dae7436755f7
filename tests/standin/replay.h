// Replays the scene-operation frames that the stand-in renderer receives into a scene API (the
// project's text writer), and keeps what the renderer needs to describe its scene.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kivscene_api.h"
#include "wire.h"

namespace standin {

class Replayer {
  public:
    explicit Replayer(kivScene_api& target) : target_(target) {}

    // Applies one frame's operation; false when the frame is broken or unknown. When the
    // operation needs an answer (get_shader), `answer` receives the token to send back.
    bool apply(std::uint16_t code, FrameReader& in, std::optional<std::uint64_t>& answer);

    // Names of the placed groups and objects at the top of the scene, in the order received.
    const std::vector<std::string>& top_level_names() const { return top_level_; }
    // Tokens that named no shader this renderer handed out.
    int foreign_tokens() const { return foreign_tokens_; }

  private:
    ShaderHandle handle_for(std::uint64_t token);
    std::uint64_t token_for(ShaderHandle handle);
    void opened(const std::optional<std::string>& name, bool placed);

    kivScene_api& target_;
    std::map<std::uint64_t, ShaderHandle> handles_;
    std::uint64_t next_token_ = 1;
    int foreign_tokens_ = 0;
    int depth_ = 0;
    std::vector<std::string> top_level_;
};

}  // namespace standin
