// The stand-in RayDeck live library. Built several times under the live library's file names;
// the variants differ only in what raydeck_live_initialize does:
//   STANDIN_NO_EXPORT  the library does not export it at all;
//   STANDIN_NULL_LIVE  it returns null.
#include <new>

#include "instance_folder.h"
#include "raydecklive_api.h"
#include "standin_query.h"
#include "standin_scene_api.h"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace standin {
namespace {

class StandinLive : public kiv::RayDeckLive {
public:
    ~StandinLive() override {
        scene_.disconnect();
        append_note(folder_from_environment(), "library.log", "release " STANDIN_VARIANT);
    }
    kivScene_api* scene_api() override { return &scene_; }
    kiv::QueryApi* query_api() override { return &query_; }

private:
    StandinSceneApi scene_;
    StandinQuery query_;
};

}  // namespace
}  // namespace standin

#if !defined(STANDIN_NO_EXPORT)
STANDIN_EXPORT kiv::RayDeckLive* raydeck_live_initialize() {
    standin::append_note(standin::folder_from_environment(), "library.log", "initialize " STANDIN_VARIANT);
#if defined(STANDIN_NULL_LIVE)
    return nullptr;
#else
    return new (std::nothrow) standin::StandinLive();
#endif
}
#else
// Something else is exported, so that the library loads like any other.
STANDIN_EXPORT int raydeck_live_version() { return 0; }
#endif
