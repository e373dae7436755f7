// The library under replay, loaded at run time as a host loads it (the platform seam of the
// replay program: dlopen on POSIX systems, LoadLibraryW on Windows).
#pragma once

#include <memory>
#include <string>

namespace sceneapi::replay {

class HostLibrary {
  public:
    // Null with the reason in `error` when the library cannot be loaded.
    static std::unique_ptr<HostLibrary> open(const std::string& utf8_path, std::string& error);
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // The exported function of that name, or null.
    void* symbol(const char* name) const;

  private:
    explicit HostLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// The library built beside this program, else (installed) the one of the installed tree.
std::string default_library_path();

// Removes SCENEAPI_TRACE from this process's environment, so that the library, which reads it
// when it is loaded, records nothing: a replay's recording would be the trace it reads (or replace
// it). True when the variable was set.
bool clear_trace_request();

}  // namespace sceneapi::replay
