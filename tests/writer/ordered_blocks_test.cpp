// Blocks formatted on helper threads reach the writer complete and in order, with any number of
// helpers, including none.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "kivordered_blocks.h"

namespace {

// Block k is "<k>:" followed by k % 50 letters: texts of different lengths, some empty of letters.
std::string block_text(std::size_t k) {
    return std::to_string(k) + ":" + std::string(k % 50, static_cast<char>('a' + k % 26));
}

TEST(OrderedBlocks, EveryBlockOnceAndInOrder) {
    struct Case {
        std::size_t blocks;
        unsigned helpers;
    };
    for (const Case c : {Case{0, 3}, Case{1, 0}, Case{1, 3}, Case{2, 1}, Case{7, 0}, Case{500, 1},
                         Case{500, 3}, Case{3000, 8}}) {
        std::atomic<std::size_t> formatted{0};
        const kiv::FormatBlock format = [&](std::size_t k, char* out) {
            if (k % 97 == 0) std::this_thread::yield();  // uneven speeds shuffle the finishing order
            const std::string text = block_text(k);
            std::memcpy(out, text.data(), text.size());
            ++formatted;
            return out + text.size();
        };
        std::string written, expected;
        const kiv::EmitBlock emit = [&](const char* text, std::size_t size) {
            written.append(text, size);
            written += '|';
        };
        ASSERT_TRUE(kiv::format_blocks_in_order(c.blocks, 64, c.helpers, format, emit));
        for (std::size_t k = 0; k < c.blocks; ++k) expected += block_text(k) + "|";
        EXPECT_EQ(written, expected) << c.blocks << " blocks, " << c.helpers << " helpers";
        EXPECT_EQ(formatted.load(), c.blocks);
    }
}

}  // namespace
