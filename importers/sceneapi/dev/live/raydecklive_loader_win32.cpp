#include <windows.h>

#include <string>

#include "raydecklive_loader.h"

namespace kiv {

SharedLibrary shared_library_load(const std::u16string& path) {
    // The libraries that this one imports come from its own folder and the system's, never from
    // the host's current folder, where a file the user opened may have planted one.
    return reinterpret_cast<SharedLibrary>(
        LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}

void* shared_library_symbol(SharedLibrary library, const char* name) {
    if (!library || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool shared_library_close(SharedLibrary library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
    return true;
}

std::u16string shared_library_own_folder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&shared_library_own_folder), &self))
        return std::u16string();
    // Long paths are allowed: grow the buffer until the whole name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::u16string();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return std::u16string();
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(path.data()), separator);
}

}  // namespace kiv
