// Allocation failures while a scene file opens: whichever allocation fails, the open fails with
// std::bad_alloc and leaves no file descriptor behind; while a call is recorded, the trace keeps
// its whole lines and says once that it stops. The test program's operator new fails on request;
// it is otherwise the ordinary allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "LightFileFactory.h"
#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

namespace {

// The number of allocations still allowed before one fails; negative: none fails.
long g_allocations_left = -1;

void* allocate(std::size_t size) {
    if (g_allocations_left == 0) {
        g_allocations_left = -1;
        throw std::bad_alloc();
    }
    if (g_allocations_left > 0) --g_allocations_left;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(AllocationFaults, FailedOpenLeavesNoDescriptor) {
    testing_support::ScratchDir dir;
    const std::string path = (dir / "scene.rds").string();
    // Each allocation of the open in turn fails, until the open needs no more than allowed.
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the open never succeeded";
        const std::size_t before = open_descriptors();
        bool opened = false;
        try {
            g_allocations_left = allowed;
            kiv::LightFileFactory factory(path);
            g_allocations_left = -1;
            opened = true;
        } catch (const std::bad_alloc&) {
        }
        g_allocations_left = -1;
        EXPECT_EQ(open_descriptors(), before) << "allocation " << allowed << " failed";
        if (opened) break;
    }
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Records a few calls with `allowed` allocations (-1: any number); the trace's lines and the
// standard error stream.
std::vector<std::string> record_with(long allowed, const testing_support::ScratchDir& dir,
                                     std::string& report) {
    const auto trace = dir / "t.jsonl";
    EXPECT_TRUE(sceneapi::trace::start(trace.string()));
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        // A short line, then one far longer than the recorder's buffer (a frame of 100,000
        // vertices), then an end call.
        static const std::vector<float> vertices(300000, 0.25f);
        g_allocations_left = allowed;
        setAttribute("key", "value");
        addFrameDeformable(0, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0,
                           nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        endGroup();
        g_allocations_left = -1;
    }
    sceneapi::trace::stop();
    report = testing_support::read_file(dir / "stderr.txt");
    return lines_of(testing_support::read_file(trace));
}

}  // namespace

TEST(AllocationFaults, TraceKeepsWholeLinesAndSaysOnceThatItStops) {
    testing_support::ScratchDir dir;
    std::string report, vertices = "[0.25";
    for (int i = 1; i < 300000; ++i) vertices += ",0.25";
    // After the line that names the trace's format.
    const auto whole = record_with(-1, dir, report);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1], R"({"call":"setAttribute","name":"key","value":"value"})");
    EXPECT_EQ(whole[2], R"({"call":"addFrameDeformable","frame":0,"vertices":)" + vertices +
                            R"(],"nv":300000,"triangles":null,"nt":0,"normals":null,"nn":0,)"
                            R"("normal_indices":null,"nni":0,"uvs":null,"nuv":0,)"
                            R"("uv_indices":null,"nuvi":0,"material":0,"flags":0})");
    EXPECT_EQ(whole[3], R"({"call":"endGroup"})");
    for (long allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 1000) << "the calls were never recorded whole";
        const auto lines = record_with(allowed, dir, report);
        if (lines == whole) break;
        // What was recorded is whole lines, the first ones, and the stop is reported once.
        ASSERT_LE(lines.size(), whole.size()) << "allocation " << allowed;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], whole[i]) << "allocation " << allowed;
        std::size_t reports = 0;
        for (auto at = report.find("SCENEAPI_TRACE"); at != std::string::npos;
             at = report.find("SCENEAPI_TRACE", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << "allocation " << allowed << ": " << report;
    }
}
