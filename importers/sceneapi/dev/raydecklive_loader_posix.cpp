/*
 * Hands the calls to the dlopen family, with the path turned into UTF-8 first.
 */
#include <dlfcn.h>

#include "kiv_text.h"
#include "raydecklive_loader.h"

namespace kiv {

SharedLibrary shared_library_load(const std::u16string& path) {
    return ::dlopen(utf16_to_utf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* shared_library_symbol(SharedLibrary library, const char* name) {
    // On Linux a null handle is RTLD_DEFAULT, with which dlsym would search the whole process.
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

bool shared_library_close(SharedLibrary library) {
    if (library) ::dlclose(library);
    return true;
}

}  // namespace kiv
