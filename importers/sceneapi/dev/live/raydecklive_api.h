// What the library relies on in the RayDeck live library: its entry point, the live object and the
// query object. The live library, built by another compiler, hands back objects whose tables of
// virtual operations have exactly these layouts, so the declaration order below is a binary
// contract: never add, remove or move an operation. The rules such a table keeps are in
// kivcontract_rules.h; the stand-in live library of the tests lays its tables out by slot number
// without this header.
#pragma once

#include <cstdint>

#include "kivscene_api.h"

namespace kiv {

// Lists the running RayDeck instances and describes their scenes, as XML texts. Returned texts
// belong to the live library and stay valid until its next call; callers read them at once.
// Its table has no destructor entry: the slots below count from 1, slot 1 at the table's start.
class QueryApi {
  public:
    // Slot 1: the running instances, a zero-terminated XML text, or null.
    virtual const char* instances_xml() = 0;
    // Slot 2: opens an instance for scene_xml; true when it can be queried.
    virtual bool open_instance(std::int64_t process_id) = 0;
    // Slot 3: never called.
    virtual bool unused_slot3() = 0;
    // Slot 4: ends an open_instance; the result carries no meaning for callers.
    virtual bool close_instance() = 0;
    // Slots 5 and 6: never called.
    virtual bool unused_slot5() = 0;
    virtual bool unused_slot6() = 0;
    // Slot 7: the scene of the open instance, a zero-terminated XML text, or null.
    virtual const char* scene_xml() = 0;

  protected:
    // The live library owns the object; nobody deletes it through this interface.
    ~QueryApi() = default;
};

// The flag of a deleting destructor that makes it free the object after destroying it.
constexpr std::uint32_t kDeleteFlag = 1;

// The object that "raydeck_live_initialize" returns.
class RayDeckLive {
  public:
    // Slot 0, the live library's deleting destructor: called with kDeleteFlag, it destroys and
    // frees the object and everything it handed out; returns the object's address.
    virtual void* deleting_destructor(std::uint32_t flags) = 0;
    // Slot 1: the live scene API, or null; owned by the live library.
    virtual kivScene_api* scene_api() = 0;
    // Slot 2: the query object, or null; owned by the live library.
    virtual QueryApi* query_api() = 0;

  protected:
    // Only the live library frees the object, through slot 0.
    ~RayDeckLive() = default;
};

// The live library's one export: no arguments, the live object or null.
constexpr const char* kLiveInitializeSymbol = "raydeck_live_initialize";
using LiveInitializeFn = RayDeckLive* (*)();

}  // namespace kiv
