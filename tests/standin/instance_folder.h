// How stand-in renderers make themselves known to the stand-in live library: one folder, named by
// an environment variable, holds a small file per running renderer and the text of its scene. The
// library also notes there what it was asked (searches, opened instances, connections), so that a
// test can see what the system did.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace standin {

constexpr const char* kFolderVariable = "RAYDECK_STANDIN_DIR";

// The folder the environment names; empty when it names none.
std::filesystem::path folder_from_environment();

struct InstanceRecord {
    std::int32_t version_major = 11;
    std::int32_t version_minor = 0;
    std::int64_t process_id = 0;
    // The port announced in the instances text (may be 0 or negative).
    std::int32_t tether_port = 0;
    // The port the renderer really listens on.
    std::int32_t listen_port = 0;
    // Start order: instances are listed by it, then by process id.
    std::int64_t started = 0;
};

// Written whole or not at all, so that a reader never sees half a file.
void write_instance(const std::filesystem::path& folder, const InstanceRecord& record);
void write_scene(const std::filesystem::path& folder, std::int64_t process_id,
                 const std::string& xml);
void remove_instance(const std::filesystem::path& folder, std::int64_t process_id);
// A marker that outlives the renderer, so that a test can end (and reap) every renderer it started.
void mark_started(const std::filesystem::path& folder, std::int64_t process_id);
std::vector<std::int64_t> started_processes(const std::filesystem::path& folder);

std::vector<InstanceRecord> read_instances(const std::filesystem::path& folder);
std::optional<InstanceRecord> read_instance(const std::filesystem::path& folder,
                                            std::int64_t process_id);
std::optional<std::string> read_scene(const std::filesystem::path& folder, std::int64_t process_id);

// The instances text as the live library returns it; the version fields are nested one level
// deeper than the others.
std::string instances_xml(const std::vector<InstanceRecord>& records);
// A text that replaces the instances text when present (to serve broken texts).
std::filesystem::path instances_override(const std::filesystem::path& folder);

// The notes of the library: "query.log" (instances, open <pid>, close), "searches.log" (the
// steady_ms of each instances text) and "connect.log" (<host> <port> <mode> ok|failed).
void append_note(const std::filesystem::path& folder, const char* log, const std::string& line);
std::vector<std::string> read_notes(const std::filesystem::path& folder, const char* log);

std::string xml_escape(const std::string& text);

// Milliseconds of the steady clock, comparable within the process that loads the library.
std::int64_t steady_ms();

}  // namespace standin
