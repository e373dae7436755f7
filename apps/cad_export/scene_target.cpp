#include "scene_target.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "host_text.h"

namespace cad {

namespace {

constexpr unsigned kUpVectorZ = 1;
constexpr unsigned kMinRayDeckMajor = 1;
constexpr unsigned kMaxRayDeckMajor = 100;

std::string temporary_beside(const std::string& output) {
    const std::filesystem::path path = std::filesystem::u8path(output);
    std::filesystem::path name = path.filename();
    name += ".part-" + std::to_string(std::random_device()());
    return (path.parent_path() / ("." + name.u8string())).u8string();
}

}  // namespace

OpenScene::OpenScene(const SceneTarget& target, float meter_scale, const std::string& camera,
                     unsigned file_id)
    : target_(target) {
    if (!target.live_model.empty()) {
        char text[1024] = {};
        const std::string version = "cad_export " CAD_EXPORT_VERSION;
        open_ = connectToRaydeck(HostText(target.live_model), text, sizeof text - 1, kUpVectorZ,
                                 meter_scale, kMinRayDeckMajor, kMaxRayDeckMajor, true,
                                 HostText(camera), file_id, version.c_str()) == 0;
        if (!open_) {
            disconnect();
            error_ = std::string("could not connect to RayDeck: ") +
                     (text[0] ? text : "no reason given");
        }
        return;
    }
    temporary_ = target.output == "-" ? "-" : temporary_beside(target.output);
    open_ = openFile(HostText(temporary_), nullptr, kUpVectorZ, meter_scale, HostText(camera),
                     file_id) == 0;
    if (!open_)
        error_ = "cannot write " +
                 (target.output == "-" ? std::string("to the standard output") : target.output);
}

OpenScene::~OpenScene() {
    if (!open_) return;
    closeFile();
    std::error_code ignored;
    if (temporary_ != "-") std::filesystem::remove(std::filesystem::u8path(temporary_), ignored);
}

bool OpenScene::finish() {
    if (!open_) return false;
    open_ = false;
    if (!target_.live_model.empty()) {
        disconnect();
        return true;
    }
    closeFile();
    if (temporary_ == "-") return true;
    std::error_code failed;
    const auto written = std::filesystem::file_size(std::filesystem::u8path(temporary_), failed);
    if (!failed && written > 0)
        std::filesystem::rename(std::filesystem::u8path(temporary_),
                                std::filesystem::u8path(target_.output), failed);
    else if (!failed)
        failed = std::make_error_code(std::errc::io_error);
    if (failed) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(temporary_), ignored);
        error_ = "cannot write " + target_.output + ": " + failed.message();
        return false;
    }
    return true;
}

}  // namespace cad
