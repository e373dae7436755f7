// Blocks formatted on helper threads reach the writer complete and in order, with any number of
// helpers, including none, whichever side is slower; the time line of a call records every block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kivblock_timing.h"
#include "kivordered_blocks.h"

namespace {

// Block k is "<k>:" followed by k % 50 letters: texts of different lengths, some empty of letters.
std::string block_text(std::size_t k) {
    return std::to_string(k) + ":" + std::string(k % 50, static_cast<char>('a' + k % 26));
}

enum class Slow { none, format, write };

void pause_now_and_then(std::size_t k) {
    if (k % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

struct Result {
    std::string written;
    std::size_t formatted = 0;
    bool ok = false;
};

Result format_all(std::size_t blocks, unsigned helpers, Slow slow, kiv::BlockRoom* room,
                  std::size_t block_room = 64) {
    std::atomic<std::size_t> formatted{0};
    const kiv::FormatBlock format = [&](std::size_t k, char* out) {
        if (slow == Slow::format) pause_now_and_then(k);
        if (k % 97 == 0) std::this_thread::yield();  // uneven speeds shuffle the finishing order
        const std::string text = block_text(k);
        std::memcpy(out, text.data(), text.size());
        ++formatted;
        return out + text.size();
    };
    Result run;
    const kiv::EmitBlock emit = [&](const char* text, std::size_t size) {
        // A slow writer lets the helpers fill every slot and sleep until it empties some.
        if (slow == Slow::write) pause_now_and_then(run.written.size());
        run.written.append(text, size);
        run.written += '|';
    };
    run.ok = kiv::format_blocks_in_order(blocks, block_room, helpers, format, emit, room);
    run.formatted = formatted.load();
    return run;
}

std::string expected_text(std::size_t blocks) {
    std::string expected;
    for (std::size_t k = 0; k < blocks; ++k) expected += block_text(k) + "|";
    return expected;
}

TEST(OrderedBlocks, EveryBlockOnceAndInOrder) {
    struct Case {
        std::size_t blocks;
        unsigned helpers;
        Slow slow;
    };
    kiv::BlockRoom room;  // shared by the calls, as a writer shares it by its arrays
    for (const Case c :
         {Case{0, 3, Slow::none}, Case{1, 0, Slow::none}, Case{1, 3, Slow::none},
          Case{2, 1, Slow::none}, Case{7, 0, Slow::none}, Case{500, 1, Slow::none},
          Case{500, 3, Slow::none}, Case{3000, 8, Slow::none}, Case{300, 3, Slow::format},
          Case{300, 3, Slow::write}, Case{300, 0, Slow::write}}) {
        for (kiv::BlockRoom* r : {static_cast<kiv::BlockRoom*>(nullptr), &room}) {
            const Result run = format_all(c.blocks, c.helpers, c.slow, r);
            ASSERT_TRUE(run.ok);
            EXPECT_EQ(run.written, expected_text(c.blocks))
                << c.blocks << " blocks, " << c.helpers << " helpers, slow " << int(c.slow);
            EXPECT_EQ(run.formatted, c.blocks);
        }
    }
}

TEST(OrderedBlocks, KeptRoomGrowsForLargerBlocks) {
    kiv::BlockRoom room;
    for (const std::size_t block_room : {64, 128, 4096, 64}) {
        const Result run = format_all(200, 3, Slow::none, &room, block_room);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.written, expected_text(200)) << "block room " << block_room;
    }
}

TEST(OrderedBlocks, TimeLineHasEveryBlockFormattedBeforeItIsWritten) {
    std::vector<kiv::BlockRunTiming> log;
    kiv::set_block_timing_log(&log);
    const Result run = format_all(400, 3, Slow::write, nullptr);
    kiv::set_block_timing_log(nullptr);
    EXPECT_EQ(format_all(10, 1, Slow::none, nullptr).written, expected_text(10));
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(log.size(), 1u) << "only the call made while the log was set";
    const kiv::BlockRunTiming& t = log.front();
    EXPECT_LE(t.helpers, 3u);
    ASSERT_EQ(t.blocks.size(), 400u);
    EXPECT_LE(t.start, t.started);
    for (std::size_t k = 0; k < t.blocks.size(); ++k) {
        const kiv::BlockTiming& b = t.blocks[k];
        EXPECT_EQ(b.size, block_text(k).size()) << k;
        EXPECT_LE(b.formatter, t.helpers) << k;
        EXPECT_LE(b.format_start, b.format_end) << k;
        EXPECT_LE(b.format_end, b.write_start) << k;
        EXPECT_LE(b.write_start, b.write_end) << k;
        EXPECT_LE(b.wait_start, b.wait_end) << k;
        if (k > 0) {
            EXPECT_LE(t.blocks[k - 1].write_end, b.write_start) << k;
        }
    }
    EXPECT_LE(t.blocks.back().write_end, t.joined);
    EXPECT_LE(t.joined, t.end);
}

}  // namespace
