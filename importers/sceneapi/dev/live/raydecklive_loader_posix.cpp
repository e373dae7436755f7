#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "kiv_text.h"
#include "raydecklive_loader.h"

namespace kiv {

SharedLibrary shared_library_load(const std::u16string& path) {
    return ::dlopen(utf16_to_utf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* shared_library_symbol(SharedLibrary library, const char* name) {
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

bool shared_library_close(SharedLibrary library) {
    if (library) ::dlclose(library);
    return true;
}

namespace {

// The absolute folder of the file that holds this code. The loader's name for it is the text the
// host passed to dlopen, which may be relative to the current folder of that moment.
std::u16string folder_of_this_code() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&folder_of_this_code), &info) == 0 || !info.dli_fname)
        return std::u16string();
    // A bare name gives no folder: the loader's search rules must not pick one.
    const std::string name = info.dli_fname;
    if (name.find('/') == std::string::npos) return std::u16string();
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(name.c_str(), nullptr), &::free);
    if (!real) return std::u16string();
    const std::string path = real.get();
    const std::size_t slash = path.rfind('/');
    return utf8_to_utf16(slash == 0 ? std::string("/") : path.substr(0, slash));
}

// Taken while the library is being loaded, before the host can change its current folder; a
// name that could not be made absolute then gives no folder.
const std::u16string g_own_folder = folder_of_this_code();

}  // namespace

std::u16string shared_library_own_folder() { return g_own_folder; }

}  // namespace kiv
