// The output buffer, alone and with its background writing thread: every byte arrives once and
// in order, whatever the sizes of the writes and of the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kivoutput_sink.h"
#include "test_files.h"

namespace {

using kiv::BackgroundWrites;
using kiv::OutputSink;
using testing_support::read_file;
using testing_support::ScratchDir;

// A mix of the sink's ways in: small and oversized writes, blanks, reserved room. Returns what
// the stream must end up holding.
std::string write_mix(OutputSink& sink, std::size_t rounds) {
    std::string expected;
    for (std::size_t i = 0; i < rounds; ++i) {
        const std::string small = "line " + std::to_string(i) + "\n";
        sink.write(small.data(), small.size());
        expected += small;
        if (i % 7 == 0) {
            const std::string large(3 * sink.capacity() + i, static_cast<char>('a' + i % 26));
            sink.write(large.data(), large.size());
            expected += large;
        }
        sink.write_blanks(i % 5);
        expected.append(i % 5, ' ');
        const std::size_t room = 1 + i % sink.capacity();
        char* out = sink.reserve(room);
        for (std::size_t j = 0; j < room; ++j) out[j] = static_cast<char>('0' + j % 10);
        sink.commit(out + room);
        for (std::size_t j = 0; j < room; ++j) expected += static_cast<char>('0' + j % 10);
    }
    return expected;
}

TEST(OutputSink, EveryByteArrivesInOrder) {
    for (const std::size_t capacity : {1, 7, 64, 4096}) {
        for (const bool background : {false, true}) {
            ScratchDir dir;
            const auto path = dir / "out.txt";
            std::FILE* file = std::fopen(path.string().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::string expected;
            {
                OutputSink sink(file, capacity);
                expected = "head\n";
                sink.write(expected.data(), expected.size());
                if (background) {
                    BackgroundWrites writes(sink);
                    expected += write_mix(sink, 300);
                } else {
                    expected += write_mix(sink, 300);
                }
                // Writing goes on after the thread has gone.
                sink.write("tail", 4);
                expected += "tail";
                EXPECT_TRUE(sink.finish());
            }
            std::fclose(file);
            EXPECT_EQ(read_file(path), expected) << "capacity " << capacity << " background "
                                                 << background;
        }
    }
}

TEST(OutputSink, BackgroundStartsOnceAndSurvivesNesting) {
    ScratchDir dir;
    const auto path = dir / "out.txt";
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string expected;
    {
        OutputSink sink(file, 16);
        BackgroundWrites outer(sink);
        expected += write_mix(sink, 20);
        {
            BackgroundWrites inner(sink);  // already running: nothing changes
            expected += write_mix(sink, 20);
        }
        expected += write_mix(sink, 20);
        // The sink's own end (finish, then destruction) ends the thread before the guard does.
        EXPECT_TRUE(sink.finish());
    }
    std::fclose(file);
    EXPECT_EQ(read_file(path), expected);
}

TEST(OutputSink, WithoutStreamNothingHappens) {
    OutputSink sink(nullptr, 8);
    BackgroundWrites writes(sink);
    write_mix(sink, 10);
    EXPECT_TRUE(sink.finish());
}

}  // namespace
