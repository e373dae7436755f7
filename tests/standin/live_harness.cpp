/*
 * Gives each live test its own world: a fresh temporary folder with renderer records, resources
 * and a registry text, announced through environment variables. The constructor sets this up with
 * no installation, and a test then calls install and start_renderer as needed. Waiting is done by
 * polling the record folder, which is also how the destructor finds the renderers it has to end.
 * Free functions supply program paths, registry values and free ports.
 */
#include "live_harness.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "kivlog.h"
#include "loopback_socket.h"
#include "raydecklive_loader.h"
#include "registry_fixture.h"
#include "sceneapi_wrapper.h"

namespace standin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRegistryVariable = "RAYDECK_REGISTRY";

// Registry text needs backslashes and quotes escaped, so C:\a becomes "C:\\a" with the quotes
// around it.
std::string reg_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A path of the build in the running system's own form: under Wine the build's Unix paths become
// drive paths (Z:\...) with backslashes, as the registry of a Windows installation holds them.
fs::path native(const char* build_path) {
    return fs::absolute(fs::path(build_path)).make_preferred();
}

}  // namespace

std::string renderer_program() { return native(STANDIN_RENDERER).u8string(); }

fs::path library_folder(const std::string& variant) {
    return native(STANDIN_LIBRARY_ROOT) / variant;
}

std::string dword(int value) {
    char text[32];
    // Eight hex digits: 17 gives dword:00000011. The cast to unsigned lets negative values through
    // as their bit pattern, so -1 gives dword:ffffffff.
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
    return text;
}

LiveWorld::LiveWorld() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() /
            ("sceneapi_live_" + std::to_string(random()) + std::to_string(random()));
        // False means that the folder already exists, perhaps from a parallel test, and another
        // name is drawn. Only a folder made here becomes the root, which the destructor deletes
        // whole.
        if (fs::create_directory(candidate)) root_ = candidate;
    }
    fs::create_directories(instances());
    fs::create_directories(resources());
    // The library launches renderers detached; they are still this process's to end.
    adopt_orphaned_descendants();
    set_env(kOwnerVariable, std::to_string(current_process_id()));
    set_env(kFolderVariable, instances().u8string());
    set_env(kRegistryVariable, (root_ / "registry.reg").u8string());
    // Writes a registry text without installations, so a test that installs nothing sees none.
    install({});
}

LiveWorld::~LiveWorld() {
    // The library first: an open live scene ends, the live library is unloaded, and the log of
    // this world is closed, so that the next world of the process starts from nothing.
    disconnect();
    kiv::kiv_unload_live();
    kiv::Output2FILE::reset();
    // Has to come before the folder is deleted, as the marks in it are the only list of process
    // ids used here. They also cover renderers that have already removed their record.
    for (std::int64_t pid : started_processes(instances())) end_child(pid, 2000);
    reap_ended_children();
    for (const std::string& name : variables_) unset_environment(name);
    testing_support::remove_registry_keys(root_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void LiveWorld::set_env(const std::string& name, const std::string& value) {
    set_environment(name, value);
    // Remembered so that the destructor can unset it; a value from before this world is not
    // restored.
    variables_.push_back(name);
}

void LiveWorld::install(const std::vector<Installation>& installations) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const Installation& i : installations) {
        text +=
            "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck " + std::to_string(i.version) + "]\r\n";
        text += "\"BinName\"=" + reg_text(i.bin_name.empty() ? renderer_program() : i.bin_name) +
                "\r\n";
        text += "\"BinFolder\"=" +
                reg_text(i.bin_folder.empty() ? library_folder("v6").u8string() : i.bin_folder) +
                "\r\n";
        text += "\"ResourceFolder\"=" +
                reg_text(i.resource_folder.empty() ? resources().u8string() : i.resource_folder) +
                "\r\n";
        // The port values go in unquoted and unchanged, so the caller supplies the registry type
        // as well, for instance with dword(). Left unset, the value is missing altogether.
        if (i.tether_port) text += "\"TetherPort\"=" + *i.tether_port + "\r\n";
        if (i.tether_max_port) text += "\"TetherMaxPort\"=" + *i.tether_max_port + "\r\n";
        text += "\r\n";
    }
    std::ofstream(root_ / "registry.reg", std::ios::binary | std::ios::trunc) << text;
    testing_support::import_registry_text(text, root_);
}

std::int64_t LiveWorld::start_renderer(const Environment& extra, bool wait_until_known) {
    const std::int64_t pid = spawn(renderer_program(), extra);
    // A failed start returns its negative id at once, and without waiting the id says nothing
    // about the renderer being ready.
    if (pid < 0 || !wait_until_known) return pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The record is looked for before the process, so one that is present counts even if the
        // renderer has just ended. Without a record, an ended process stops the wait early with
        // -1.
        if (read_instance(instances(), pid)) return pid;
        if (!process_exists(pid)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

bool LiveWorld::wait_for_instances(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the deadline, so a limit of zero still looks once. More instances than
        // asked for are fine.
        if (read_instances(instances()).size() >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool LiveWorld::wait_for_started(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Counts marks instead of records, so renderers that have already ended are included.
        if (started_processes(instances()).size() >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string LiveWorld::log_text() const {
    std::string text = testing_support::read_file(resources() / "sceneapi.log");
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the carriage return only in front of a line feed, so tests compare the same text
        // on every platform; a lone one is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    return lines;
}

int LiveWorld::count_notes(const char* log, const std::string& prefix) const {
    int n = 0;
    // A line shorter than the prefix does not match, and an empty prefix counts every line.
    for (const std::string& line : notes(log)) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

int free_port_run(int count) {
    std::random_device random;
    // Below the range from which the system hands out ports to listeners on port 0 (the other
    // renderers), so that no parallel test's renderer takes a port of the run.
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int first = pick(random);
        // Holds the ports already opened while the next is tried. With count 3 and first 25000,
        // ports 25000 to 25002 must all open; if one fails, the run is dropped and a new start is
        // drawn.
        std::vector<Listener> held;
        for (int i = 0; i < count; ++i) {
            Listener l = Listener::open(first + i);
            if (!l.valid()) break;
            held.push_back(std::move(l));
        }
        // The listeners are destroyed on return, before the caller uses the ports. After 200
        // failed runs the result is -1.
        if (static_cast<int>(held.size()) == count) return first;
    }
    return -1;
}

}  // namespace standin
