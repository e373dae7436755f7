// The stand-in RayDeck live library. Built several times under the live library's file names;
// the variants differ only in what raydeck_live_initialize does:
//   STANDIN_NO_EXPORT  the library does not export it at all;
//   STANDIN_NULL_LIVE  it returns null;
//   STANDIN_NULL_SCENE its live object has no scene API.
// Its objects are table objects (standin_tables.h): the live object's slots are the deleting
// destructor (0), scene_api (1) and query_api (2).
#include <cstdint>
#include <new>
#include <string>

#include "instance_folder.h"
#include "standin_query.h"
#include "standin_scene_api.h"
#include "standin_tables.h"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace standin {
namespace {

// The live object: `self` is what the library hands out; it owns the scene API and the query
// object.
struct StandinLive {
    TableObject self;
    StandinSceneApi scene_impl;
    StandinQuery query_impl;
    TableObject scene{scene_table(), &scene_impl};
    TableObject query{query_table(), &query_impl};

    ~StandinLive() {
        scene_impl.disconnect();
        append_note(folder_from_environment(), "library.log", "release " STANDIN_VARIANT);
    }
};

StandinLive& live(void* self) {
    return *static_cast<StandinLive*>(static_cast<TableObject*>(self)->impl);
}

// Slot 0, as the deleting destructor of the live library's compiler: destroys the object, frees its
// memory when bit 0 of the flags is set, and returns the object's address.
void* live_deleting_destructor(void* self, std::uint32_t flags) {
    StandinLive* object = &live(self);
    if (flags != 1)
        append_note(folder_from_environment(), "library.log", "flags " + std::to_string(flags));
    if (flags & 1) {
        delete object;
    } else {
        object->~StandinLive();
    }
    return self;
}
void* live_scene_api(void* self) {
#if defined(STANDIN_NULL_SCENE)
    (void)self;
    return nullptr;
#else
    return &live(self).scene;
#endif
}
void* live_query_api(void* self) { return &live(self).query; }

const SlotFn kLiveTable[kLiveSlots] = {
    slot_entry(live_deleting_destructor),
    slot_entry(live_scene_api),
    slot_entry(live_query_api),
};

}  // namespace
}  // namespace standin

#if !defined(STANDIN_NO_EXPORT)
STANDIN_EXPORT void* raydeck_live_initialize() {
    using namespace standin;
    append_note(folder_from_environment(), "library.log", "initialize " STANDIN_VARIANT);
#if defined(STANDIN_NULL_LIVE)
    return nullptr;
#else
    if (!scene_table() || !query_table()) return nullptr;
    StandinLive* object = new (std::nothrow) StandinLive();
    if (!object) return nullptr;
    object->self = TableObject{kLiveTable, object};
    return &object->self;
#endif
}
#else
// Something else is exported, so that the library loads like any other.
STANDIN_EXPORT int raydeck_live_version() { return 0; }
#endif
