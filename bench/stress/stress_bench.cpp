// Large scenes through the exported functions into a scene file: meshes of 1 to 10 million
// triangles, 100,000 placed objects, 10,000 materials and groups nested 10,000 deep. Each workload
// runs at three sizes, each ten times the one before, each run in a fresh process so that its peak
// memory is its own (the fastest of three runs counts); time and peak memory must grow at most
// twelvefold from one size to the next.
//
//   stress_bench                       all workloads, a table and the growth ratios
//   stress_bench <workload> <size> <result file>    one run (used by the above)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "kiv_text.h"
#include "peak_rss.h"
#include "sceneapi_wrapper.h"

namespace fs = std::filesystem;

namespace {

class Wide {
  public:
    explicit Wide(const std::string& utf8) : text_(kiv::utf8_to_utf16(utf8)) {}
    operator const kiv_wchar*() const { return reinterpret_cast<const kiv_wchar*>(text_.c_str()); }

  private:
    std::u16string text_;
};

// One triangle over three vertices, between the mesh's begin and end.
void add_one_triangle() {
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
}

// ---- workloads: each writes one scene of `n` units ----

// A grid mesh of n triangles: about n / 2 vertices, two triangles per cell.
void mesh(std::uint64_t n) {
    const std::uint64_t cells = n / 2;
    const auto columns = static_cast<unsigned>(1000);
    const auto rows = static_cast<unsigned>((cells + columns - 1) / columns);
    beginTriangleObject(Wide("grid"));
    for (unsigned r = 0; r <= rows; ++r)
        for (unsigned c = 0; c <= columns; ++c)
            addVertex(0.25f * static_cast<float>(c), 0.25f * static_cast<float>(r),
                      0.001f * static_cast<float>((r * 7 + c * 13) % 100));
    std::uint64_t written = 0;
    for (unsigned r = 0; r < rows && written < n; ++r) {
        for (unsigned c = 0; c < columns && written < n; ++c) {
            const unsigned a = r * (columns + 1) + c;
            const unsigned b = a + columns + 1;
            addTriangle(a, a + 1, b);
            addTriangle(a + 1, b + 1, b);
            written += 2;
        }
    }
    unsigned id = 0;
    endTriangleObject(&id, true);
}

// n placed objects: instances of one small mesh, each moved by its own transform in a group.
void placed(std::uint64_t n) {
    beginTriangleObject(Wide("bolt"));
    add_one_triangle();
    unsigned id = 0;
    endTriangleObject(&id, false);
    for (std::uint64_t i = 0; i < n; ++i) {
        beginGroup(Wide("bolt " + std::to_string(i)));
        const double m[16] = {
            1, 0, 0, 0.01 * double(i % 1000), 0, 1, 0, 0.01 * double(i / 1000), 0, 0, 1, 0, 0,
            0, 0, 1};
        transform(m);
        beginInstanceObject(Wide("bolt"));
        setInstanceId(static_cast<int>(id));
        endInstanceObject();
        endGroup();
    }
}

// n materials of every simple kind and textured ones, each given to a small mesh.
void materials(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto number = static_cast<unsigned>(i + 1);
        const Wide name("material " + std::to_string(i));
        const float shade = static_cast<float>(i % 256) / 255.0f;
        switch (i % 6) {
            case 0:
                setDiffuse(number, name, shade, 0.5f, 0.5f);
                break;
            case 1:
                setPlastic(number, name, shade, 0.1f, 0.1f);
                break;
            case 2:
                setMetal(number, name, shade, shade, shade);
                break;
            case 3:
                setGlass(number, name, 0.9f, 0.9f, shade);
                break;
            case 4:
                setEmissive(number, name);
                break;
            default:
                setGeneric(number, name, Wide("textures/t" + std::to_string(i) + ".png"), true,
                           Wide("textures/b" + std::to_string(i) + ".png"), shade, shade, 0.5f);
        }
        beginTriangleObject(Wide("swatch"));
        add_one_triangle();
        setMaterial(number);
        unsigned id = 0;
        endTriangleObject(&id, true);
    }
}

// Groups nested n deep with a small placed mesh at the bottom.
void nested(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) beginGroup(Wide("level " + std::to_string(i)));
    beginTriangleObject(Wide("leaf"));
    add_one_triangle();
    unsigned id = 0;
    endTriangleObject(&id, true);
    for (std::uint64_t i = 0; i < n; ++i) endGroup();
}

struct Workload {
    const char* name;
    void (*write)(std::uint64_t);
    std::uint64_t sizes[3];  // each ten times the one before
    const char* unit;
};

const Workload kWorkloads[] = {
    {"mesh", mesh, {100'000, 1'000'000, 10'000'000}, "triangles"},
    {"placed", placed, {1'000, 10'000, 100'000}, "placed objects"},
    {"materials", materials, {100, 1'000, 10'000}, "materials"},
    {"nested", nested, {100, 1'000, 10'000}, "groups deep"},
};

struct Result {
    double seconds = 0;
    long peak_kb = 0;
    std::uintmax_t bytes = 0;
};

// One run in this process: the whole scene from openFile to closeFile.
int run_one(const std::string& workload, std::uint64_t size, const std::string& result_file) {
    for (const Workload& w : kWorkloads) {
        if (workload != w.name) continue;
        const fs::path scene = fs::temp_directory_path() /
                               ("stress_" + workload + "_" + std::to_string(size) + ".rds");
        const auto start = std::chrono::steady_clock::now();
        if (openFile(Wide(scene.string()), nullptr, 1, 0.001f, Wide(""), 1) != 0) return 1;
        w.write(size);
        closeFile();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::error_code ignored;
        const std::uintmax_t bytes = fs::file_size(scene, ignored);
        fs::remove(scene, ignored);
        const long peak_kb = static_cast<long>(scene_bench::peak_rss_bytes() / 1024);
        std::ofstream(result_file) << elapsed.count() << ' ' << peak_kb << ' ' << bytes;
        return 0;
    }
    std::fprintf(stderr, "unknown workload %s\n", workload.c_str());
    return 2;
}

bool run_child(const std::string& self, const Workload& w, std::uint64_t size, Result& out) {
    const fs::path result = fs::temp_directory_path() / "stress_bench_result.txt";
    const std::string command =
        "\"" + self + "\" " + w.name + " " + std::to_string(size) + " \"" + result.string() + "\"";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(result);
    in >> out.seconds >> out.peak_kb >> out.bytes;
    std::error_code ignored;
    fs::remove(result, ignored);
    return static_cast<bool>(in);
}

// The fastest of a few runs, and its smallest peak: what the code needs, not what the machine
// was doing meanwhile.
bool measure(const std::string& self, const Workload& w, std::uint64_t size, Result& best) {
    constexpr int kRuns = 3;
    for (int i = 0; i < kRuns; ++i) {
        Result r;
        if (!run_child(self, w, size, r)) return false;
        if (i == 0 || r.seconds < best.seconds) best.seconds = r.seconds;
        if (i == 0 || r.peak_kb < best.peak_kb) best.peak_kb = r.peak_kb;
        best.bytes = r.bytes;
    }
    return true;
}

int run_all(const std::string& self) {
    constexpr double kLimit = 12.0;
    bool linear = true;
    std::printf("%-10s %12s %-15s %10s %11s %14s\n", "workload", "size", "", "seconds", "peak MB",
                "file MB");
    std::vector<std::string> ratios;
    for (const Workload& w : kWorkloads) {
        Result r[3];
        for (int i = 0; i < 3; ++i) {
            if (!measure(self, w, w.sizes[i], r[i])) {
                std::printf("%s %llu: the run failed\n", w.name,
                            static_cast<unsigned long long>(w.sizes[i]));
                return 1;
            }
            std::printf("%-10s %12llu %-15s %10.3f %11.1f %14.1f\n", w.name,
                        static_cast<unsigned long long>(w.sizes[i]), w.unit, r[i].seconds,
                        r[i].peak_kb / 1024.0, r[i].bytes / 1048576.0);
            std::fflush(stdout);
        }
        for (int i = 1; i < 3; ++i) {
            const double time_ratio = r[i].seconds / r[i - 1].seconds;
            const double memory_ratio = double(r[i].peak_kb) / double(r[i - 1].peak_kb);
            const double file_ratio = double(r[i].bytes) / double(r[i - 1].bytes);
            const bool ok = time_ratio <= kLimit && memory_ratio <= kLimit;
            linear = linear && ok;
            // A file that itself grows faster than the data is named, with the time per byte
            // written.
            char verdict[96] = "linear";
            if (!ok && file_ratio > kLimit) {
                std::snprintf(verdict, sizeof verdict,
                              "NOT LINEAR: the file grows faster; time per byte x%.2f",
                              time_ratio / file_ratio);
            } else if (!ok) {
                std::snprintf(verdict, sizeof verdict, "NOT LINEAR");
            }
            char line[240];
            std::snprintf(line, sizeof line,
                          "%-10s x10 from %-9llu time x%-6.2f peak memory x%-6.2f file x%-6.2f %s",
                          w.name, static_cast<unsigned long long>(w.sizes[i - 1]), time_ratio,
                          memory_ratio, file_ratio, verdict);
            ratios.emplace_back(line);
        }
    }
    std::printf("\ngrowth for ten times the data (limit x%.0f):\n", kLimit);
    for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
    return linear ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) return run_one(argv[1], std::strtoull(argv[2], nullptr, 10), argv[3]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [<workload> <size> <result file>]\n", argv[0]);
        return 2;
    }
    return run_all(fs::absolute(argv[0]).string());
}
