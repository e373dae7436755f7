// Write errors of the background thread reach the caller like those of its own writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kivoutput_sink.h"

namespace {

TEST(OutputSink, ErrorsOfEitherThreadAreKept) {
    for (const bool background : {false, true}) {
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        std::setvbuf(full, nullptr, _IONBF, 0);
        {
            kiv::OutputSink sink(full, 64);
            const std::string text(1000, 'x');
            if (background) {
                kiv::BackgroundWrites writes(sink);
                sink.write(text.data(), 10);  // the buffer, handed to the thread
                for (int i = 0; i < 20; ++i) sink.write(text.data(), 40);
            } else {
                for (int i = 0; i < 20; ++i) sink.write(text.data(), 40);
            }
            EXPECT_TRUE(sink.failed()) << background;
            EXPECT_FALSE(sink.finish()) << background;
        }
        std::fclose(full);
    }
}

}  // namespace
