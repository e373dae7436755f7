// The recorder under load: calls from two threads, and lines far larger than its buffer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"
#include "trace_reader.h"

using sceneapi::trace::index_of;
using testing_support::ScratchDir;
using testing_support::Wide;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// A host may poll getVersion from a thread of its own while another exports; with the trace on,
// each call still becomes one whole line.
TEST(TraceRecorder, CallsFromTwoThreadsEachGiveAWholeLine) {
    constexpr int kVertices = 20000, kPolls = 5000;
    ScratchDir dir;
    ASSERT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    ASSERT_EQ(openFile(Wide((dir / "s.rds").string()), nullptr, 1, 1.0f, nullptr, 0), 0);
    std::thread poller([] {
        for (int i = 0; i < kPolls; ++i) {
            char version[4];
            getVersion(version);
        }
    });
    beginTriangleObject(Wide("m"));
    for (int i = 0; i < kVertices; ++i) addVertex(static_cast<float>(i), 0, 0);
    poller.join();
    closeFile();
    sceneapi::trace::stop();

    int polls = 0, vertices = 0;
    sceneapi::trace::TraceReader reader;
    for (const std::string& line : lines_of(testing_support::read_file(dir / "t.jsonl"))) {
        sceneapi::trace::TraceCall call;
        sceneapi::trace::LineKind kind;
        std::string error;
        ASSERT_TRUE(reader.read(line, call, kind, error)) << error << ": " << line;
        if (kind != sceneapi::trace::LineKind::call) continue;
        polls += call.function == index_of("getVersion");
        vertices += call.function == index_of("addVertex");
    }
    EXPECT_EQ(polls, kPolls);
    EXPECT_EQ(vertices, kVertices);
}

// A line of a large array is written out in pieces as it is made: the recorder keeps no more than
// its buffer, whatever the size of the largest line.
TEST(TraceRecorder, KeepsNoMoreThanItsBufferAfterAHugeLine) {
    constexpr int kFloats = 3 * 200000;
    std::vector<float> vertices(kFloats);
    for (int i = 0; i < kFloats; ++i) vertices[i] = 1.0f / static_cast<float>(i + 3);
    ScratchDir dir;
    ASSERT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    addFrameDeformable(0, vertices.data(), kFloats, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                       nullptr, 0, 0, 0);
    endGroup();
    EXPECT_LE(sceneapi::trace::buffer_capacity(), std::size_t{256} << 10);
    sceneapi::trace::stop();

    // The line of the trace's format, the frame's, the end call's.
    const auto lines = lines_of(testing_support::read_file(dir / "t.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GT(lines[1].size(), std::size_t{4} << 20);
    sceneapi::trace::TraceCall call;
    std::string error;
    ASSERT_TRUE(sceneapi::trace::read_trace_line(lines[1], call, error)) << error;
    EXPECT_EQ(call.fields[1].floats, vertices);
    EXPECT_EQ(lines[2], R"({"call":"endGroup"})");
}
