// The live path's reading of the peer's XML texts: the instances text and the scene texts of the
// instances, as a query object of the live library hands them over, go through the listing and
// the choice of an instance.
//
// Input: one byte of choices (bit 0: any instance may be used; bits 1 to 7: which instances
// cannot be opened), the lowest and the highest accepted major version (one byte each), the
// model name up to the first NUL, then the instances text and the scene texts, each up to the
// next NUL. Scene texts are handed out in turn, one per opened instance; a missing one is null.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "instance_discovery.h"
#include "raydecklive_api.h"

namespace {

class Texts {
  public:
    Texts(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool more() const { return at_ < size_; }
    // The bytes up to the next NUL (or the end).
    std::string text() {
        std::string out;
        while (at_ < size_ && data_[at_] != 0) out.push_back(static_cast<char>(data_[at_++]));
        if (at_ < size_) ++at_;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzedQuery : public kiv::QueryApi {
  public:
    FuzzedQuery(std::string instances, std::vector<std::string> scenes, unsigned refused)
        : instances_(std::move(instances)), scenes_(std::move(scenes)), refused_(refused) {}

    const char* instances_xml() override { return instances_.c_str(); }
    bool open_instance(std::int64_t) override {
        if (open_) std::abort();  // every open is closed before the next
        const bool refused = (refused_ >> (opens_++ % 7)) & 1;
        open_ = !refused;
        return open_;
    }
    bool unused_slot3() override { std::abort(); }
    bool close_instance() override {
        if (!open_) std::abort();  // closed only after a successful open
        open_ = false;
        return true;
    }
    bool unused_slot5() override { std::abort(); }
    bool unused_slot6() override { std::abort(); }
    const char* scene_xml() override {
        if (!open_) std::abort();
        if (next_scene_ >= scenes_.size()) return nullptr;
        return scenes_[next_scene_++].c_str();
    }
    bool balanced() const { return !open_; }

  private:
    std::string instances_;
    std::vector<std::string> scenes_;
    unsigned refused_;
    unsigned opens_ = 0;
    std::size_t next_scene_ = 0;
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No registry, so no log: the peer-text reports cost a lookup each, not a file write.
    static char no_registry[] = "RAYDECK_REGISTRY=/nonexistent/registry.reg";
    putenv(no_registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Texts in(data, size);
    const std::uint8_t choices = in.byte();
    kiv::InstanceSelection selection;
    selection.accept_any_instance = choices & 1;
    selection.min_version_major = static_cast<std::int8_t>(in.byte());
    selection.max_version_major = static_cast<std::int8_t>(in.byte());
    selection.model_name = in.text();
    std::string instances = in.text();
    std::vector<std::string> scenes;
    while (in.more()) scenes.push_back(in.text());

    FuzzedQuery query(std::move(instances), std::move(scenes), choices >> 1);
    bool model_loaded = false;
    const kiv::InstanceInfo chosen = kiv::select_instance(query, selection, model_loaded);
    if (!query.balanced()) std::abort();
    // A chosen instance lies in the range and was usable; the model is only loaded in one.
    if (chosen.found() &&
        (chosen.version_major < selection.min_version_major ||
         chosen.version_major > selection.max_version_major || chosen.tether_port < 0))
        std::abort();
    if (model_loaded && !chosen.found()) std::abort();
    return 0;
}
