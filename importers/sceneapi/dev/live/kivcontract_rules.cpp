// The compiler's share of the rules in kivcontract_rules.h; this file has no code of its own.
#include "kivcontract_rules.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "kivscene_api.h"
#include "raydecklive_api.h"

namespace {

// False for pointers and references, even to classes, so operations may still take a record by
// address.
template <typename T>
constexpr bool by_value_class = std::is_class_v<T> || std::is_union_v<T>;

// Left undefined, so a member whose type does not fit the specialization below, such as a const
// one, stops the build instead of slipping through unchecked.
template <typename Pointer>
struct Operation;
template <typename Class, typename Result, typename... Params>
struct Operation<Result (Class::*)(Params...)> {
    static constexpr bool class_result = by_value_class<Result>;
    // The fold over an operation without parameters is false.
    static constexpr bool class_parameter = (by_value_class<Params> || ...);
};

// Rules 2 and 4: &Class::operation names one function only when it is not overloaded.
#define KIV_CHECK_OPERATION(slot, Class, operation)                         \
    static_assert(!Operation<decltype(&Class::operation)>::class_result,    \
                  #Class "::" #operation " returns a class by value");      \
    static_assert(!Operation<decltype(&Class::operation)>::class_parameter, \
                  #Class "::" #operation " takes a class by value");
// Each list entry expands to two assertions, one on the result and one on the parameters.
KIV_SCENE_API_SLOTS(KIV_CHECK_OPERATION)
KIV_LIVE_SLOTS(KIV_CHECK_OPERATION)
KIV_QUERY_SLOTS(KIV_CHECK_OPERATION)
#undef KIV_CHECK_OPERATION

// The lists hold every slot once, in order.
#define KIV_SLOT_NUMBER(slot, Class, operation) slot,
constexpr int kSceneSlots[] = {KIV_SCENE_API_SLOTS(KIV_SLOT_NUMBER)};
constexpr int kLiveSlots[] = {KIV_LIVE_SLOTS(KIV_SLOT_NUMBER)};
constexpr int kQuerySlots[] = {KIV_QUERY_SLOTS(KIV_SLOT_NUMBER)};
#undef KIV_SLOT_NUMBER
template <std::size_t N>
constexpr bool in_order(const int (&slots)[N]) {
    // Entry i must carry number i, so a swapped, repeated or skipped number fails: 0, 1, 3 stops
    // at i = 2.
    for (std::size_t i = 0; i < N; ++i)
        if (slots[i] != static_cast<int>(i)) return false;
    return true;
}
// The size test is needed as well, since a list cut off at its end would still be in order.
static_assert(std::size(kSceneSlots) == 68 && in_order(kSceneSlots),
              "kivScene_api has slots 0 to 67");
static_assert(std::size(kLiveSlots) == 3 && in_order(kLiveSlots),
              "the live object has slots 0 to 2");
// These numbers are table positions from 0 to 6, one less than the slot names such as unused_slot3
// at position 2.
static_assert(std::size(kQuerySlots) == 7 && in_order(kQuerySlots), "the query object has 7 slots");

// Rules 1 and 3.
template <typename Class>
constexpr bool one_table_pointer = std::is_polymorphic_v<Class> && sizeof(Class) == sizeof(void*);
// Destructibility is judged from outside the class, so a protected destructor satisfies the second
// assertion. The size test rejects data members and a second table pointer.
#define KIV_CHECK_CLASS(Class)                                                                     \
    static_assert(!std::has_virtual_destructor_v<Class>, #Class " has a virtual destructor");      \
    static_assert(!std::is_destructible_v<Class>, #Class " can be deleted through the interface"); \
    static_assert(one_table_pointer<Class>, #Class " is more than one table pointer");
KIV_CHECK_CLASS(kivScene_api)
KIV_CHECK_CLASS(kiv::RayDeckLive)
KIV_CHECK_CLASS(kiv::QueryApi)
#undef KIV_CHECK_CLASS

// Rule 5.
static_assert(sizeof(bool) == 1, "bool crosses as one byte");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "float32 and float64");
// A fixed underlying type keeps the enumeration's width the same under both compilers.
static_assert(std::is_same_v<std::underlying_type_t<ParamType>, std::int32_t>,
              "ParamType is 32-bit");
static_assert(std::is_same_v<std::underlying_type_t<ShaderKind>, std::int32_t>,
              "ShaderKind is 32-bit");
// Three doubles of 8 bytes make 24, which leaves no room for padding or a further member.
static_assert(sizeof(kivVector) == 24 && std::is_standard_layout_v<kivVector>,
              "kivVector: three doubles");
static_assert(sizeof(kivColor) == 12 && std::is_standard_layout_v<kivColor>,
              "kivColor: three floats");
// Sixteen doubles of 8 bytes make 128.
static_assert(sizeof(kivMatrix) == 128 && std::is_standard_layout_v<kivMatrix>,
              "kivMatrix: sixteen doubles");
// The count must follow the pointer without a gap, at offset 8 where pointers have 8 bytes.
static_assert(std::is_standard_layout_v<ArrayValue> && offsetof(ArrayValue, count) == sizeof(void*),
              "ArrayValue: the pointer, then the count");
// A handle must fit exactly where a pointer is passed, on whichever target this is built for.
static_assert(sizeof(ShaderHandle) == sizeof(void*) && sizeof(std::intptr_t) == sizeof(void*),
              "handles and pointer-sized values");

}  // namespace
