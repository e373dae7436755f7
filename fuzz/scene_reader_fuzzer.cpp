// The scene reader of sceneapi_inspect on any bytes: check, stats and a walk that keeps the
// geometry as a conversion does. None may crash, hang or read out of bounds; a syntax error
// must name a place inside the input.
#include <cstdint>
#include <cstdlib>

#include "scene_check.h"
#include "scene_stats.h"

namespace {

struct Keep : scene_reader::SceneVisitor {};

std::uint64_t lines_in(const std::uint8_t* data, std::size_t size) {
    std::uint64_t lines = 1;
    for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    {
        scene_reader::MemoryInput input(text, size);
        for (const scene_reader::Problem& p : scene_reader::check_scene(input))
            if (p.position.line < 1 || p.position.line > lines_in(data, size)) std::abort();
    }
    {
        scene_reader::MemoryInput input(text, size);
        scene_reader::SceneStats stats;
        scene_reader::SyntaxError error;
        scene_reader::scene_stats(input, stats, error);
    }
    {
        scene_reader::MemoryInput input(text, size);
        Keep keep;
        scene_reader::WalkOptions options;
        options.keep_geometry = true;
        scene_reader::SyntaxError error;
        scene_reader::walk_scene(input, keep, options, error);
    }
    return 0;
}
