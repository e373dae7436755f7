// The stand-in live library's objects, laid out by hand instead of by a C++ compiler: each object
// is a plain structure whose first member points at its table, an array of function pointers at
// the slot numbers of the live library's contract, and each entry takes the object pointer first.
// The system calls these tables through its C++ contract headers, so a header whose tables differ
// from these slot numbers (an extra destructor entry, a moved operation) fails the live tests
// instead of agreeing with itself.
#pragma once

#include <cstddef>

namespace standin {

// A table entry; each one is stored as this type and called as its real type.
using SlotFn = void (*)();

// An object as the live library hands it out.
struct TableObject {
    const SlotFn* table;
    void* impl;  // what the entries forward to
};

constexpr std::size_t kLiveSlots = 3;  // deleting destructor, scene_api, query_api
constexpr std::size_t kSceneSlots =
    68;                                 // deleting destructor, then reserved_hook (1) to error (67)
constexpr std::size_t kQuerySlots = 7;  // instances_xml (1st) to scene_xml (7th)

// The tables of the scene API (impl: a StandinSceneApi) and of the query object (impl: a
// StandinQuery); every slot is filled.
const SlotFn* scene_table();
const SlotFn* query_table();

template <typename Fn>
SlotFn slot_entry(Fn* fn) {
    return reinterpret_cast<SlotFn>(fn);
}

}  // namespace standin
