/*
 * Turns the options into jobs: an input, or the sample when none is given, becomes a job with its
 * scene path. A folder is expanded into its CAD files only when recursive is set. The last pass
 * marks jobs whose scene path an earlier job holds, so it has to follow the expansion of all
 * inputs.
 */
#include "batch_inputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "cad_formats.h"

namespace cad {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSceneExtension = ".rdscene";
constexpr const char* kSampleOutput = "cad_sample.rdscene";

// The scene's path under the output folder for an input at relative (inside its folder INPUT) or
// given as it stands: a relative path that stays below the current folder is kept, else only the
// file's name.
fs::path relative_place(const fs::path& given) {
    // Normalizing first brings a hidden climb to the front: "a/../../b.step" becomes "../b.step"
    // and is cut to "b.step", while "a/./b.step" stays "a/b.step".
    const fs::path normal = given.lexically_normal();
    const bool below = !normal.is_absolute() && !normal.empty() && *normal.begin() != "..";
    return below ? normal : normal.filename();
}

}  // namespace

bool is_cad_name(const std::string& path) {
    CadFormat format{};
    bool gzipped = false;
    return cad_format_of(path, format, gzipped);
}

std::string scene_beside(const std::string& input) {
    fs::path path = fs::u8path(input);
    // Without this step "b.stp.gz" would lose only ".gz" and become "b.stp.rdscene".
    if (path.extension() == ".gz" || path.extension() == ".GZ") path.replace_extension();
    path.replace_extension(kSceneExtension);
    return path.u8string();
}

bool plan_jobs(const Options& options, std::vector<Job>& jobs, std::string& error) {
    const bool to_folder = !options.output_dir.empty();
    auto add = [&](const std::string& input, const fs::path& place) {
        Job job;
        job.input = input;
        if (!options.live_model.empty() || options.output == "-")
            job.output.clear();
        else if (!options.output.empty())
            job.output = options.output;
        else if (to_folder)
            job.output = scene_beside((fs::u8path(options.output_dir) / place).u8string());
        else
            job.output = scene_beside(input);
        jobs.push_back(std::move(job));
    };
    if (options.inputs.empty()) {
        add("", fs::path(kSampleOutput));
        // For an empty input scene_beside gives just ".rdscene", so the sample's scene is named
        // here.
        if (options.output.empty() && !to_folder && options.live_model.empty())
            jobs.back().output = kSampleOutput;
        else if (to_folder)
            jobs.back().output = (fs::u8path(options.output_dir) / kSampleOutput).u8string();
    }
    for (const std::string& input : options.inputs) {
        std::error_code failed;
        const fs::path root = fs::u8path(input);
        // A path that cannot be examined counts as no folder and becomes a plain job, which leaves
        // the failure to its conversion.
        if (!options.recursive || !fs::is_directory(root, failed)) {
            add(input, relative_place(root));
            continue;
        }
        std::vector<fs::path> found;
        fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                              failed);
        // increment() resets failed, so an entry whose type cannot be read is skipped, and only a
        // failure of the walk itself is reported below.
        for (; !failed && walk != fs::recursive_directory_iterator(); walk.increment(failed))
            if (walk->is_regular_file(failed) && is_cad_name(walk->path().u8string()))
                found.push_back(walk->path());
        if (failed) return error = input + ": cannot be walked: " + failed.message(), false;
        // Directory order is unspecified; sorting fixes the order of the jobs and so which input
        // keeps a contested scene.
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) {
            // With the folder "in" and the output folder "out", "in/sub/a.step" has the place
            // "sub/a.step" and the scene "out/sub/a.rdscene".
            add(file.u8string(), file.lexically_relative(root));
            jobs.back().walked_from = to_folder ? options.output_dir : input;
        }
    }
    // Two inputs that would write one scene: the later one is not run.
    std::map<std::string, std::string> owners;
    for (Job& job : jobs) {
        if (job.output.empty() || job.output == "-" || !options.output.empty()) continue;
        // Normalized, "./a.rdscene" and "a.rdscene" are one key. emplace keeps the first owner, so
        // of a.step and a.stp side by side the later one gets the conflict.
        const std::string key = fs::u8path(job.output).lexically_normal().u8string();
        const auto [owner, fresh] = owners.emplace(key, job.input);
        if (!fresh)
            job.conflict = "its scene " + job.output + " is already the one of " + owner->second;
    }
    return true;
}

}  // namespace cad
