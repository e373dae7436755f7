#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host_library.h"

namespace sceneapi::replay {

std::unique_ptr<HostLibrary> HostLibrary::open(const std::string& utf8_path, std::string& error) {
    // A bare name would be looked up in the system's library folders, not taken as a file.
    const std::string path =
        utf8_path.find('/') == std::string::npos ? "./" + utf8_path : utf8_path;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = reason ? reason : "cannot be loaded";
        return nullptr;
    }
    return std::unique_ptr<HostLibrary>(new HostLibrary(handle));
}

HostLibrary::~HostLibrary() { ::dlclose(handle_); }

void* HostLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::string default_library_path() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    const auto slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    const std::string beside = folder + "/libsceneapi_wrapper.so";
#ifdef SCENEAPI_REPLAY_INSTALLED_LIBRARY
    // Installed, the program sits in the tree's bin folder and the library in its library folder.
    if (::access(beside.c_str(), F_OK) != 0) return folder + "/" SCENEAPI_REPLAY_INSTALLED_LIBRARY;
#endif
    return beside;
}

bool clear_trace_request() {
    const bool was_set = std::getenv("SCENEAPI_TRACE") != nullptr;
    ::unsetenv("SCENEAPI_TRACE");
    return was_set;
}

}  // namespace sceneapi::replay
