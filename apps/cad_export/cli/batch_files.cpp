/*
 * Records the identities and paths of a run's inputs and scenes once, at construction, and later
 * answers whether a path would hit one of them. Lookups use that snapshot but identify the asked
 * path afresh. clash() asks input_at() first, then compares with the scenes by identity and last
 * by path.
 */
#include "batch_files.h"

#include <filesystem>
#include <system_error>

namespace cad {

namespace {

// The path a write to path reaches: its links followed, "." and ".." taken out.
std::string reached(const std::string& path) {
    std::error_code failed;
    // weakly_canonical resolves the part that exists and normalizes the rest, so a scene not yet
    // written still gets a comparable path.
    const std::filesystem::path place = std::filesystem::weakly_canonical(
        std::filesystem::u8path(tool::with_links_followed(path)), failed);
    return failed ? std::filesystem::u8path(path).lexically_normal().u8string() : place.u8string();
}

std::string input_name(const Job& job) {
    return job.input.empty() ? "the sample assembly" : job.input;
}

}  // namespace

BatchFiles::BatchFiles(const std::vector<Job>& jobs) {
    for (const Job& job : jobs) {
        tool::FileIdentity identity;
        if (!job.input.empty() && job.input != "-" && tool::identify(job.input, identity))
            inputs_.emplace(identity, job.input);
        // The input of a conflicting job is kept above, but its scene path belongs to an earlier
        // job.
        if (job.output.empty() || !job.conflict.empty()) continue;
        if (tool::identify(job.output, identity))
            existing_scenes_.emplace(identity, input_name(job));
        scene_paths_.emplace(reached(job.output), input_name(job));
    }
}

const std::string* BatchFiles::input_at(const std::string& path) const {
    tool::FileIdentity identity;
    if (!tool::identify(path, identity)) return nullptr;
    const auto input = inputs_.find(identity);
    return input == inputs_.end() ? nullptr : &input->second;
}

std::string BatchFiles::clash(const std::string& path) const {
    if (const std::string* input = input_at(path))
        return path + " is the input " + *input + ": not written over";
    const std::string* of = nullptr;
    tool::FileIdentity identity;
    if (tool::identify(path, identity)) {
        const auto scene = existing_scenes_.find(identity);
        if (scene != existing_scenes_.end()) of = &scene->second;
    }
    // A scene file that was absent at construction, or replaced since, has no match by identity,
    // so the path decides.
    if (!of) {
        const auto scene = scene_paths_.find(reached(path));
        if (scene != scene_paths_.end()) of = &scene->second;
    }
    return of ? path + " is the scene of " + *of + ": not written over" : std::string();
}

}  // namespace cad
