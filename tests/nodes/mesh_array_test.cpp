/*
 * Checks that MeshArray keeps its contents as its storage grows, is copied, moved, replaced or
 * released. Sizes run from a few elements to millions, so that both small heap blocks and separate
 * pages are used.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kivmesh_array.h"

using kiv::MeshArray;

namespace {

std::vector<std::uint32_t> values_of(const MeshArray<std::uint32_t>& a) {
    return std::vector<std::uint32_t>(a.begin(), a.end());
}

std::vector<std::uint32_t> counting(std::size_t n) {
    std::vector<std::uint32_t> v(n);
    // The multiplier is odd, so the products stay distinct after truncation to 32 bits and a
    // misplaced element shows up.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint32_t>(i * 2654435761u);
    return v;
}

// Appending through small heap blocks, the move to pages of their own and several page moves
// keeps every value in place.
TEST(MeshArray, GrowthFromHeapToPagesKeepsEveryValue) {
    // A multiple of three, so the loop below never reads past the end.
    const std::vector<std::uint32_t> expected = counting(3 * 1000000);
    MeshArray<std::uint32_t> a;
    for (std::size_t i = 0; i < expected.size(); i += 3)
        a.append(expected[i], expected[i + 1], expected[i + 2]);
    EXPECT_EQ(values_of(a), expected);
}

TEST(MeshArray, CopiesAreIndependentAndMovesLeaveTheSourceEmpty) {
    for (std::size_t n : {std::size_t{4}, std::size_t{600000}}) {  // a heap block and pages
        const std::vector<std::uint32_t> expected = counting(n);
        MeshArray<std::uint32_t> a(expected.data(), expected.size());
        MeshArray<std::uint32_t> copy = a;
        a.append(1, 2);
        EXPECT_EQ(values_of(copy), expected);
        copy = a;
        EXPECT_EQ(copy.size(), n + 2);
        MeshArray<std::uint32_t> moved = std::move(a);
        EXPECT_TRUE(a.empty());
        EXPECT_EQ(values_of(moved), values_of(copy));
        moved.append(7, 8, 9);  // still growable after the move
        // The moved array held n + 2 values, so 7, 8 and 9 land at n + 2 to n + 4.
        EXPECT_EQ(moved[n + 4], 9u);
    }
}

TEST(MeshArray, AssignReplacesAndNullOrReleaseEmpties) {
    const std::vector<std::uint32_t> big = counting(400000);
    MeshArray<std::uint32_t> a(big.data(), big.size());
    const std::uint32_t three[] = {5, 6, 7};
    a.assign(three, 3);
    EXPECT_EQ(values_of(a), std::vector<std::uint32_t>({5, 6, 7}));
    // A null source empties the array whatever the count says.
    a.assign(nullptr, 10);
    EXPECT_TRUE(a.empty());
    a.assign(big.data(), big.size());
    a.release();
    EXPECT_TRUE(a.empty());
    // Released storage must be able to grow again from nothing.
    a.append(1, 2);
    EXPECT_EQ(values_of(a), std::vector<std::uint32_t>({1, 2}));
}

}  // namespace
