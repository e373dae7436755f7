// Times cad_export's steps on CAD files (read, mesh, write the scene through the host functions)
// beside OpenCASCADE's own exporters of the same document and triangulation (text OBJ and binary
// glTF) and fwrite of as many bytes as the scene has (the limit of writing).
//
//   cad_bench [--dir DIR] [--deflection D] [--angular A] [--serial] [--repeat N] FILE...
//
// Reading and meshing run once; each writer runs N times (5) and its median is reported.
//
// --deflection sets the linear deflection for all files (default: cad_export's relative one).
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWObj_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cad_reader.h"
#include "host_text.h"
#include "model_prepare.h"
#include "model_write.h"
#include "occ_guard.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double file_mb(const std::string& path) {
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    return failed ? 0 : double(size) / 1e6;
}

void fwrite_file(const std::string& path, const std::vector<char>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

template <class Work>
double median_of(int runs, Work&& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(seconds_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "/dev/shm";
    cad::ExportOptions options;
    options.camera = true;
    std::vector<std::string> files;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--deflection" && i + 1 < argc)
            options.linear_deflection = std::atof(argv[++i]);
        else if (arg == "--angular" && i + 1 < argc)
            options.angular_deflection = std::atof(argv[++i]);
        else if (arg == "--serial")
            options.parallel = false;
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(arg);
    }
    cad::prepare_occ_runtime();
    std::printf("%-26s %9s %8s %8s %9s %8s %9s %8s %9s %8s %9s\n", "file", "triangles", "read_ms",
                "mesh_ms", "scene_ms", "scene_MB", "obj_ms", "obj_MB", "gltf_ms", "gltf_MB",
                "fwrite_ms");
    for (const std::string& file : files) {
        auto start = Clock::now();
        cad::CadModel model;
        std::string error;
        if (!cad::read_cad_file(file, model, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const double read_s = seconds_since(start);

        start = Clock::now();
        cad::PreparedModel prepared;
        cad::ExportStats stats;
        if (!cad::prepare_model(model, options, prepared, stats, error)) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        const double mesh_s = seconds_since(start);

        // The writers run several times over the same data; the medians are reported.
        const std::string scene = dir + "/cad_bench.rdscene";
        const double scene_s = median_of(repeat, [&] {
            openFile(cad::HostText(scene), nullptr, 1, float(prepared.meter_scale),
                     cad::HostText(""), 1);
            cad::write_model(prepared, options);
            closeFile();
        });
        const double scene_mb = file_mb(scene);

        // OpenCASCADE's writers over the same document, which now holds the same triangulation.
        const TColStd_IndexedDataMapOfStringString info;
        const std::string obj = dir + "/cad_bench.obj", glb = dir + "/cad_bench.glb";
        const double obj_s = median_of(repeat, [&] {
            RWObj_CafWriter(obj.c_str()).Perform(model.doc, info, Message_ProgressRange());
        });
        const double gltf_s = median_of(repeat, [&] {
            RWGltf_CafWriter(glb.c_str(), Standard_True)
                .Perform(model.doc, info, Message_ProgressRange());
        });
        const std::vector<char> bytes(std::size_t(scene_mb * 1e6), 'x');
        const double limit_s =
            median_of(repeat, [&] { fwrite_file(dir + "/cad_bench.raw", bytes); });

        std::printf("%-26s %9lld %8.1f %8.1f %9.2f %8.2f %9.2f %8.2f %9.2f %8.2f %9.2f\n",
                    std::filesystem::path(file).filename().c_str(), stats.placed_triangles,
                    1e3 * read_s, 1e3 * mesh_s, 1e3 * scene_s, scene_mb, 1e3 * obj_s, file_mb(obj),
                    1e3 * gltf_s, file_mb(glb), 1e3 * limit_s);
        for (const char* f : {"/cad_bench.rdscene", "/cad_bench.obj", "/cad_bench.glb",
                              "/cad_bench.raw", "/cad_bench.bin"})
            std::filesystem::remove(dir + f);
    }
    return 0;
}
