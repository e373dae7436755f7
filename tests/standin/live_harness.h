// What the live tests share: a scratch world with a registry file of RayDeck installations, the
// stand-in live libraries and the folder where stand-in renderers make themselves known. Every
// renderer started in it (by a test or by the library's launch) is ended and reaped with it, after
// the library's open scene, live library and log have been closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "instance_folder.h"
#include "standin_process.h"

namespace standin {

// The built stand-in peers.
std::string renderer_program();
// The folder of a build of the stand-in live library: "v6" (kivraydecklive6_32.so and
// kivraydecklive6_64.so), "v5" (kivraydecklive64.so), "noexport" and "nulllive" (both
// kivraydecklive6_64.so, without the export or with an initialisation that returns null),
// "nullscene" (kivraydecklive6_64.so whose live object has no scene API) and "both"
// (kivraydecklive6_32.so, kivraydecklive6_64.so, kivraydecklive32.so and kivraydecklive64.so).
std::filesystem::path library_folder(const std::string& variant);

// One installation key of the registry file. Ports are written as given: "dword:0000138a" or
// "\"5002\""; nothing for a port that is absent.
struct Installation {
    int version = 11;
    std::string bin_name;         // default: the stand-in renderer
    std::string bin_folder;       // default: library_folder("v6")
    std::string resource_folder;  // default: the world's resource folder
    std::optional<std::string> tether_port;
    std::optional<std::string> tether_max_port;
};

std::string dword(int value);

class LiveWorld {
  public:
    LiveWorld();
    ~LiveWorld();
    LiveWorld(const LiveWorld&) = delete;
    LiveWorld& operator=(const LiveWorld&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path instances() const { return root_ / "instances"; }
    std::filesystem::path resources() const { return root_ / "resources"; }

    // Replaces the registry file; no installations at all when empty.
    void install(const std::vector<Installation>& installations);

    // Sets a variable for this world and for every renderer the library launches in it.
    void set_env(const std::string& name, const std::string& value);

    // Starts a renderer with these variables (on top of the world's) and waits until it has made
    // itself known; the process id, or -1 when it did not show up within the time.
    std::int64_t start_renderer(const Environment& extra = {}, bool wait_until_known = true);
    // Waits until that many renderers are known; false when they did not show up within the time.
    bool wait_for_instances(std::size_t count, std::chrono::milliseconds limit) const;

    // Waits until that many renderers have started (whether or not they made themselves known).
    bool wait_for_started(std::size_t count, std::chrono::milliseconds limit) const;

    // The library's log (sceneapi.log in the resource folder), its line ends as '\n' on every
    // system (the runtime writes a text file's line ends as CRLF on Windows).
    std::string log_text() const;

    // The library's notes ("query.log", "connect.log").
    std::vector<std::string> notes(const char* log) const { return read_notes(instances(), log); }
    // Lines of a note that start with the prefix.
    int count_notes(const char* log, const std::string& prefix) const;

  private:
    std::filesystem::path root_;
    std::vector<std::string> variables_;
};

// A first port P such that P to P + count - 1 are all free on the loopback interface now.
int free_port_run(int count);

}  // namespace standin
