#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host_library.h"

namespace sceneapi::replay {

namespace {

std::wstring wide_of(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8_of(const std::wstring& wide) {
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
    const std::wstring given = wide_of(utf8_path);
    // The library's own folder is searched for what it loads, as for a host's plug-in. That
    // search is defined for an absolute path only: a relative one is made absolute first.
    const wchar_t* name = given.c_str();
    std::vector<wchar_t> path(GetFullPathNameW(name, 0, nullptr, nullptr) + 1);
    const DWORD n = GetFullPathNameW(name, static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (n == 0 || n >= path.size()) {
        error = "cannot be found (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    HMODULE module = LoadLibraryExW(path.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
    std::wstring folder(self.data(), n);
    const auto slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
    return utf8_of(folder) + "\\sceneapi_wrapper.dll";
}

bool clear_trace_request() {
    const bool was_set = _wgetenv(L"SCENEAPI_TRACE") != nullptr;
    // Both copies: the C runtime's, which the library reads, and the process's.
    _wputenv_s(L"SCENEAPI_TRACE", L"");
    SetEnvironmentVariableW(L"SCENEAPI_TRACE", nullptr);
    return was_set;
}

}  // namespace sceneapi::replay
