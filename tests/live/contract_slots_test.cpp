// The slot that this compiler gives each operation of the contract classes, read from the
// operation's member pointer, against the slot numbers of the live library's tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kivcontract_rules.h"
#include "kivscene_api.h"
#include "raydecklive_api.h"

namespace {

// GCC's and Clang's member pointer (the Itanium C++ ABI, also under MinGW-w64 on x86): for a
// virtual operation the first word is 1 plus the operation's byte offset in the table.
template <typename Member>
long table_slot(Member member) {
    struct {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(Member) == sizeof(raw), "a member pointer of the Itanium C++ ABI");
    std::memcpy(&raw, &member, sizeof raw);
    if ((raw.pointer & 1) == 0) return -1;  // not virtual
    return static_cast<long>((raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

struct Slot {
    std::string operation;
    long contract;
    long compiled;
};

#define KIV_SLOT_ROW(slot, Class, operation) \
    Slot{#Class "::" #operation, slot, table_slot(&Class::operation)},

}  // namespace

TEST(ContractTables, EveryOperationLiesAtItsContractSlot) {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    const std::vector<Slot> slots = {KIV_SCENE_API_SLOTS(KIV_SLOT_ROW) KIV_LIVE_SLOTS(KIV_SLOT_ROW)
                                         KIV_QUERY_SLOTS(KIV_SLOT_ROW)};
    ASSERT_EQ(slots.size(), 68u + 3u + 7u);
    for (const Slot& slot : slots) EXPECT_EQ(slot.compiled, slot.contract) << slot.operation;
#else
    GTEST_SKIP() << "member pointers of another C++ ABI";
#endif
}
