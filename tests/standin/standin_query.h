// The stand-in live library's query object: lists the renderers of the instance folder and
// serves their scene texts, noting every call in the folder's "query.log".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "raydecklive_api.h"

namespace standin {

class StandinQuery : public kiv::QueryApi {
  public:
    // An empty folder means the one the environment names at the time of each call.
    explicit StandinQuery(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

    const char* instances_xml() override;
    bool open_instance(std::int64_t process_id) override;
    bool unused_slot3() override { return false; }
    bool close_instance() override;
    bool unused_slot5() override { return false; }
    bool unused_slot6() override { return false; }
    const char* scene_xml() override;

  private:
    std::filesystem::path folder() const;

    std::filesystem::path folder_;
    std::string instances_;
    std::optional<std::string> scene_;
    bool open_ = false;
};

}  // namespace standin
