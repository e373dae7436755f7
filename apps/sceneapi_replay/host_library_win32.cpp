/*
 * Loads a DLL from a UTF-8 path, looks up its exports and frees it again, converting between the
 * UTF-8 strings of the shared interface and the UTF-16 that the Windows calls take. The module
 * handle is kept as a plain pointer in HostLibrary and released by its destructor, so a pointer
 * from symbol() must not be called after that.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "host_library.h"

namespace sceneapi::replay {

namespace {

// The program links nothing of the library: paths are converted by Windows itself.
std::wstring wide_path(const std::string& utf8) {
    // With no output buffer the call only returns the number of UTF-16 units needed. The length is
    // passed explicitly, so no terminator is counted; empty input gives 0 and an empty string
    // comes back.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8_path(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

}  // namespace

std::unique_ptr<HostLibrary> HostLibrary::open(const std::string& utf8_path, std::string& error) {
    const std::wstring path = wide_path(utf8_path);
    // The library's own folder is searched for what it loads, as for a host's plug-in.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<HostLibrary>(new HostLibrary(module));
}

HostLibrary::~HostLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* HostLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string default_library_path() {
    std::vector<wchar_t> self(32768);
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // n is the length without the terminator, and 0 on failure: the folder is then empty, no
    // separator is found, and the result is ".\sceneapi_wrapper.dll".
    std::wstring folder(self.data(), n);
    const auto slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
    return utf8_path(folder) + "\\sceneapi_wrapper.dll";
}

}  // namespace sceneapi::replay
