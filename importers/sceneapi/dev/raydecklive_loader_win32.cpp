/*
 * Keeps the HMODULE from LoadLibraryW as the opaque handle, which the other two functions cast
 * back.
 */
#include <windows.h>

#include "raydecklive_loader.h"

namespace kiv {

SharedLibrary shared_library_load(const std::u16string& path) {
    // wchar_t has 16 bits on Windows, so the path needs no conversion.
    return reinterpret_cast<SharedLibrary>(LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str())));
}

void* shared_library_symbol(SharedLibrary library, const char* name) {
    if (!library || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool shared_library_close(SharedLibrary library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
    return true;
}

}  // namespace kiv
