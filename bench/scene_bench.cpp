// scene_bench: one mesh of N triangles written several ways in a single run, each timed over
// repetitions (min and median):
//   ours      the library through the exported host functions; ingest is the time of the host's
//             calls that fill the mesh, ours the time from endTriangleObject until closeFile
//             has returned
//   fwrite    the limit: the library's bytes, already formatted, written to the same file system
//   fprintf   the yardstick: a plain writer that formats every number with fprintf; its file
//             must equal the library's
//   assimp    the peer: assimp's ASCII PLY and OBJ exports of the same mesh
// The peak resident memory is taken right after the library's runs, before anything else of the
// benchmark holds the mesh.
//
// --helpers N sets the library's helper threads for long arrays (0: the calling thread alone);
// --timeline adds one untimed write of ours with its time line: per long array, where the
// calling thread's time went (writing, waiting for a helper, formatting itself); --timeline-blocks
// FILE also writes every block's times (formatted when and by which thread, written when) to FILE.
//
//   scene_bench [--triangles N] [--data random|cad] [--dir D] [--reps R] [--peer-reps R]
//               [--only-ours] [--no-assimp] [--keep] [--helpers N] [--timeline]
//               [--timeline-blocks FILE]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "assimp_export.h"
#include "block_timeline.h"
#include "kivblock_timing.h"
#include "kivbuild_stamp.h"
#include "kivordered_blocks.h"
#include "peak_rss.h"
#include "reference_writer.h"
#include "scene_mesh.h"
#include "sceneapi_wrapper.h"

using namespace scene_bench;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    std::uint32_t triangles = 1000000;
    DataSet data = DataSet::random;
    std::string dir = "/dev/shm";
    int reps = 7;
    int peer_reps = 3;
    bool only_ours = false;
    bool assimp = true;
    bool keep = false;
    int helpers = -1;  // the library's own choice
    bool timeline = false;
    std::string timeline_blocks;
};

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr,
                 "scene_bench: %s\nusage: scene_bench [--triangles N] [--data random|cad] "
                 "[--dir D] [--reps R] [--peer-reps R] [--only-ours] [--no-assimp] [--keep] "
                 "[--helpers N] [--timeline] [--timeline-blocks FILE]\n",
                 problem);
    std::exit(2);
}

long parse_count(const char* text, long low, long high) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) usage("bad number");
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage("missing value");
            return argv[++i];
        };
        if (a == "--triangles") {
            o.triangles = static_cast<std::uint32_t>(parse_count(value(), 1, 100000000));
        } else if (a == "--data") {
            const std::string d = value();
            if (d == "random")
                o.data = DataSet::random;
            else if (d == "cad")
                o.data = DataSet::cad;
            else
                usage("data is random or cad");
        } else if (a == "--dir") {
            o.dir = value();
        } else if (a == "--reps") {
            o.reps = static_cast<int>(parse_count(value(), 1, 1000));
        } else if (a == "--peer-reps") {
            o.peer_reps = static_cast<int>(parse_count(value(), 1, 1000));
        } else if (a == "--only-ours") {
            o.only_ours = true;
        } else if (a == "--no-assimp") {
            o.assimp = false;
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "--helpers") {
            o.helpers = static_cast<int>(parse_count(value(), 0, 64));
        } else if (a == "--timeline") {
            o.timeline = true;
        } else if (a == "--timeline-blocks") {
            o.timeline = true;
            o.timeline_blocks = value();
        } else {
            usage("unknown option");
        }
    }
    return o;
}

struct Times {
    std::vector<double> ms;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

void report(const char* what, const Times& t) {
    std::printf("%-12s min %9.1f ms   median %9.1f ms   (%zu runs)\n", what, t.min(), t.median(),
                t.ms.size());
    std::fflush(stdout);
}

std::u16string host_path(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

const kiv_wchar* w(const std::u16string& s) {
    return reinterpret_cast<const kiv_wchar*>(s.c_str());
}

// Runs `body` over the stream in pieces: generating a piece is not timed, handing it over is.
template <typename T, typename Generate, typename Hand>
double in_pieces(std::size_t count, std::size_t width, Generate generate, Hand hand) {
    constexpr std::size_t kPiece = 4096;  // small: the peak memory is the library's
    std::vector<T> piece(kPiece * width);
    double ms = 0;
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        generate(piece.data(), n);
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < n; ++i) hand(piece.data() + i * width);
        ms += ms_since(start);
    }
    return ms;
}

// The host's calls for one mesh, in the order a CAD add-in makes them; returns their time.
double ingest(MeshSource& source) {
    double ms = 0;
    const Clock::time_point start = Clock::now();
    beginTriangleObject(w(u"mesh"));
    ms += ms_since(start);
    const std::size_t v = source.vertex_count();
    ms += in_pieces<float>(
        v, 3, [&](float* p, std::size_t n) { source.points(p, n); },
        [](const float* p) { addVertex(p[0], p[1], p[2]); });
    ms += in_pieces<float>(
        v, 3, [&](float* p, std::size_t n) { source.normals(p, n); },
        [](const float* p) { addNormal(p[0], p[1], p[2]); });
    ms += in_pieces<float>(
        v, 2, [&](float* p, std::size_t n) { source.uvs(p, n); },
        [](const float* p) { addUV(p[0], p[1]); });
    ms += in_pieces<std::uint32_t>(
        source.triangle_count(), 9, [&](std::uint32_t* p, std::size_t n) { source.corners(p, n); },
        [](const std::uint32_t* p) {
            addTriangle(p[0], p[1], p[2]);
            addNormalIndex(p[3], p[4], p[5]);
            addUVIndex(p[6], p[7], p[8]);
        });
    return ms;
}

// One scene of ours: the host's calls that fill the mesh, then the write from endTriangleObject
// until closeFile has returned; the times of both.
bool write_ours(const Options& o, const std::string& path, double& ingest_ms,
                Clock::time_point& start, Clock::time_point& end) {
    std::remove(path.c_str());
    if (openFile(w(host_path(path)), nullptr, 1, 0.001f, w(u""), 0) != 0) {
        std::fprintf(stderr, "scene_bench: cannot open %s\n", path.c_str());
        return false;
    }
    MeshSource source(o.data, o.triangles);
    ingest_ms = ingest(source);
    start = Clock::now();
    unsigned id = 0;
    endTriangleObject(&id, true);
    closeFile();
    end = Clock::now();
    return true;
}

bool run_ours(const Options& o, const std::string& path, Times& ingest_times, Times& write_times) {
    for (int r = 0; r < o.reps; ++r) {
        double ingest_ms = 0;
        Clock::time_point start, end;
        if (!write_ours(o, path, ingest_ms, start, end)) return false;
        ingest_times.ms.push_back(ingest_ms);
        write_times.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return true;
}

// One more write of ours, untimed, with the library's block time line.
bool run_timeline(const Options& o, const std::string& path) {
    std::vector<kiv::BlockRunTiming> runs;
    kiv::set_block_timing_log(&runs);
    double ingest_ms = 0;
    Clock::time_point start, end;
    const bool written = write_ours(o, path, ingest_ms, start, end);
    kiv::set_block_timing_log(nullptr);
    if (!written) return false;
    std::FILE* blocks = nullptr;
    if (!o.timeline_blocks.empty() && !(blocks = std::fopen(o.timeline_blocks.c_str(), "w"))) {
        std::fprintf(stderr, "scene_bench: cannot write %s\n", o.timeline_blocks.c_str());
        return false;
    }
    print_block_account(runs, start, end, blocks);
    if (blocks) std::fclose(blocks);
    return true;
}

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same bytes, already formatted, written in 1 MiB pieces to a new file.
bool run_fwrite(const std::string& text, const std::string& path, int reps, Times& times) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (int r = 0; r < reps; ++r) {
        std::remove(path.c_str());
        const Clock::time_point start = Clock::now();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = true;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - at);
            ok = std::fwrite(text.data() + at, 1, n, f) == n && ok;
        }
        ok = std::fclose(f) == 0 && ok;
        times.ms.push_back(ms_since(start));
        if (!ok) return false;
    }
    return true;
}

template <typename Write>
bool run_timed(const std::string& path, int reps, Times& times, Write write) {
    for (int r = 0; r < reps; ++r) {
        std::remove(path.c_str());
        const Clock::time_point start = Clock::now();
        if (!write()) return false;
        times.ms.push_back(ms_since(start));
    }
    return true;
}

std::string median_text(const Times& t) {
    if (t.ms.empty()) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", t.median());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // Names of this run's own: other benchmark runs may share the folder at the same time.
    char token[16];
    std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(std::random_device{}()));
    const std::string stem = o.dir + "/scene_bench_" + data_set_name(o.data) + "_" + token;
    const std::string ours_path = stem + "_ours.rds";
    const std::string limit_path = stem + "_fwrite.rds";
    const std::string reference_path = stem + "_fprintf.rds";
    const std::string ply_path = stem + "_assimp.ply";
    const std::string obj_path = stem + "_assimp.obj";
    const MeshSource shape(o.data, o.triangles);
    std::printf(
        "scene_bench: %u triangles, %u vertices, normals and texture coordinates by index, "
        "%s data, files in %s\n",
        shape.triangle_count(), shape.vertex_count(), data_set_name(o.data), o.dir.c_str());

    kiv::set_block_helpers_override(o.helpers);
    std::printf("helpers      %u for long arrays\n", kiv::block_format_helpers());
    Times ingest_times, ours_times;
    if (!run_ours(o, ours_path, ingest_times, ours_times)) return 1;
    const double peak_mb = static_cast<double>(peak_rss_bytes()) / (1 << 20);
    const double mesh_mb = static_cast<double>(shape.array_bytes()) / (1 << 20);
    report("ingest", ingest_times);
    report("ours", ours_times);
    std::printf("%-12s %.1f MiB (mesh arrays %.1f MiB, bound 1.25 x arrays + 8 MiB = %.1f MiB)\n",
                "peak rss", peak_mb, mesh_mb, 1.25 * mesh_mb + 8);
    if (o.timeline && !run_timeline(o, ours_path)) return 1;

    Times limit_times, reference_times, ply_times, obj_times;
    const char* identical = "n/a";
    if (!o.only_ours) {
        std::optional<std::string> text = read_whole(ours_path);
        if (!text) {
            std::fprintf(stderr, "scene_bench: cannot read %s\n", ours_path.c_str());
            return 1;
        }
        std::printf("%-12s %zu bytes\n", "file", text->size());
        if (!run_fwrite(*text, limit_path, o.reps, limit_times)) {
            std::fprintf(stderr, "scene_bench: cannot write %s\n", limit_path.c_str());
            return 1;
        }
        report("fwrite", limit_times);

        const MeshArrays mesh = materialize(o.data, o.triangles);
        if (!run_timed(reference_path, o.peer_reps, reference_times,
                       [&] { return write_reference(reference_path, mesh, kiv::build_stamp()); })) {
            std::fprintf(stderr, "scene_bench: cannot write %s\n", reference_path.c_str());
            return 1;
        }
        report("fprintf", reference_times);
        const std::optional<std::string> reference = read_whole(reference_path);
        identical = reference && *reference == *text ? "yes" : "no";
        if (reference && *reference != *text) {
            const auto diff =
                std::mismatch(text->begin(), text->end(), reference->begin(), reference->end());
            std::printf("%-12s the files differ from byte %td\n", "check",
                        diff.first - text->begin());
        }
        text.reset();

        if (o.assimp) {
            const AssimpScene scene(mesh);
            if (!run_timed(ply_path, o.peer_reps, ply_times,
                           [&] { return scene.export_to("ply", ply_path); }) ||
                !run_timed(obj_path, o.peer_reps, obj_times,
                           [&] { return scene.export_to("obj", obj_path); })) {
                std::fprintf(stderr, "scene_bench: assimp export failed\n");
                return 1;
            }
            report("assimp ply", ply_times);
            report("assimp obj", obj_times);
        }
    }
    if (!o.keep) {
        for (const std::string* p :
             {&ours_path, &limit_path, &reference_path, &ply_path, &obj_path})
            std::remove(p->c_str());
        std::remove((stem + "_assimp.mtl").c_str());
    }
    std::printf(
        "summary: triangles=%u helpers=%u ingest_ms=%s ours_ms=%s fwrite_ms=%s fprintf_ms=%s "
        "assimp_ply_ms=%s assimp_obj_ms=%s peak_rss_mb=%.1f identical=%s\n",
        o.triangles, kiv::block_format_helpers(), median_text(ingest_times).c_str(),
        median_text(ours_times).c_str(), median_text(limit_times).c_str(),
        median_text(reference_times).c_str(), median_text(ply_times).c_str(),
        median_text(obj_times).c_str(), peak_mb, identical);
    return std::strcmp(identical, "no") == 0 ? 1 : 0;
}
