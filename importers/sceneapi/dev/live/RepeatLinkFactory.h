// The factory behind the live scene: on the first get_api it finds a running RayDeck that suits
// the host (or launches one and waits for it), connects the live library's scene API to it, and
// keeps the message of whatever failed. It also answers whether a suitable RayDeck runs (probe).
// Nothing here throws; every wait is bounded by the attempts and the retry delay.
#pragma once

#include <cstdint>
#include <string>

#include "instance_discovery.h"
#include "kivlight_factory.h"
#include "kivscene_api.h"

namespace kiv {

class RepeatLinkFactory : public LightFactory {
  public:
    static constexpr const char* kNoQueryApi =
        "Could not get a query api. Please check your RayDeck installation.\n";
    static constexpr const char* kLaunchFailed =
        "Unabled to launch RayDeck. Please check your RayDeck installation.";
    static constexpr const char* kNoSceneApi =
        "Could not get a scene api. Please check your RayDeck installation.\n";
    static constexpr const char* kNoPort =
        "Could not connect on any known port. Please check your RayDeck installation and Tether "
        "settings.";
    static constexpr const char* kPrefix = "Failed to connect. ";
    // How the scene API reaches an instance: by name on the port it announced, by address on
    // each port of the registry's range.
    static constexpr const char* kLoopbackName = "localhost";
    static constexpr const char* kLoopbackAddress = "127.0.0.1";
    static constexpr std::int32_t kAnnouncedPortMode = 4;
    static constexpr std::int32_t kPortRangeMode = 1;

    RepeatLinkFactory() = default;
    // Ends the live scene, if one is connected.
    ~RepeatLinkFactory() override;
    RepeatLinkFactory(const RepeatLinkFactory&) = delete;
    RepeatLinkFactory& operator=(const RepeatLinkFactory&) = delete;

    void set_attempts(std::uint32_t attempts) { attempts_ = attempts; }
    void set_retry_delay(std::uint32_t milliseconds) { retry_delay_ms_ = milliseconds; }
    void set_version_range(int min_major, int max_major) {
        min_version_major_ = min_major;
        max_version_major_ = max_major;
    }
    void set_model_name(const std::string& utf8_name) { model_name_ = utf8_name; }
    void set_accept_any_instance(bool accept) { accept_any_instance_ = accept; }
    void set_id(std::uint32_t id) { scene_id_ = id; }

    // Whether the last search chose an instance that already shows the model.
    bool model_loaded() const { return model_loaded_; }
    std::string get_error() const { return error_; }

    // The connected live scene API; connects first while there is none (null on failure).
    kivScene_api* get_api() override;
    void attach(kivSceneapi_oo*) override {}
    // Disconnects and unloads the live library; nothing when not connected.
    void close() override;

    // Whether a suitable instance runs; launches and connects nothing.
    bool probe();

  private:
    InstanceSelection selection() const;
    // The live library's query API for the version range; null, with the error kept, when missing.
    QueryApi* query_api();
    bool open_link();
    InstanceInfo find_or_launch(QueryApi& query);
    bool connect_to_instance(const InstanceInfo& instance);

    std::uint32_t attempts_ = 30;
    std::uint32_t retry_delay_ms_ = 1000;
    kivScene_api* api_ = nullptr;
    std::int32_t min_version_major_ = 7;
    std::int32_t max_version_major_ = 20;
    std::string model_name_;
    bool accept_any_instance_ = false;
    bool model_loaded_ = false;
    std::string error_;
    std::uint32_t scene_id_ = 1;
};

}  // namespace kiv
