// The output buffer: every byte arrives once and in order, whatever the sizes of the writes and
// of the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kivoutput_sink.h"
#include "test_files.h"

namespace {

using kiv::OutputSink;
using testing_support::read_file;
using testing_support::ScratchDir;

// A mix of the sink's ways in; returns what the stream must end up holding.
std::string write_mix(OutputSink& sink, std::size_t rounds) {
    // The sink's own position is never asked for; each call is mirrored here by hand, so a lost,
    // doubled or reordered byte shows in the comparison.
    std::string expected;
    for (std::size_t i = 0; i < rounds; ++i) {
        const std::string small = "line " + std::to_string(i) + "\n";
        sink.write(small.data(), small.size());
        expected += small;
        if (i % 7 == 0) {
            // At three times the capacity or more, this text cannot fit the buffer whole, even at
            // capacity 4096.
            const std::string large(3 * sink.capacity() + i, static_cast<char>('a' + i % 26));
            sink.write(large.data(), large.size());
            expected += large;
        }
        if (i % 5 == 0) {
            // i is 0 in the first round, so an empty direct write is covered too.
            const std::string direct(i, static_cast<char>('A' + i % 26));
            sink.write_direct(direct.data(), direct.size());
            expected += direct;
        }
        sink.write_blanks(i % 5);
        expected.append(i % 5, ' ');
        // The request stays within 1 to capacity(): at capacity 7, i = 6 asks for all 7 bytes and
        // i = 7 for 1 again.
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
        ScratchDir dir;
        const auto path = dir / "out.txt";
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string expected;
        {
            // The inner scope destroys the sink before fclose(), so it never outlives its stream.
            OutputSink sink(file, capacity);
            expected = write_mix(sink, 300);
            EXPECT_TRUE(sink.finish());
        }
        std::fclose(file);
        EXPECT_EQ(read_file(path), expected) << "capacity " << capacity;
    }
}

TEST(OutputSink, WithoutStreamNothingHappens) {
    OutputSink sink(nullptr, 8);
    // Even without a stream, reserve() must hand out writable memory, because write_mix() fills
    // it.
    write_mix(sink, 10);
    EXPECT_TRUE(sink.finish());
}

}  // namespace
