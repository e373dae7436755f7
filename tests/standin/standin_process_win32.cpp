// windows.h first, in a block of its own: tlhelp32.h uses its types and includes nothing.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <cwctype>
#include <vector>

#include "standin_process.h"

namespace standin {

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// The parent recorded for a process by the system; -1 when the process is not listed.
std::int64_t listed_parent(DWORD pid) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::int64_t parent = -1;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// An open process handle, closed with the object.
class ProcessHandle {
  public:
    ProcessHandle(DWORD access, std::int64_t pid)
        : handle_(pid > 0 ? OpenProcess(access, FALSE, static_cast<DWORD>(pid)) : nullptr) {}
    ~ProcessHandle() {
        if (handle_) CloseHandle(handle_);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool running() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

  private:
    HANDLE handle_;
};

}  // namespace

std::int64_t current_process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

// Windows keeps the parent's id after the parent has ended; 0 then stands for "adopted".
std::int64_t parent_process_id() {
    static const std::int64_t parent = listed_parent(GetCurrentProcessId());
    static const ProcessHandle handle(SYNCHRONIZE, parent);
    return handle.running() ? parent : 0;
}

std::int64_t spawn(const std::string& program, const Environment& extra) {
    std::vector<std::pair<std::wstring, std::wstring>> added;
    for (const auto& [name, value] : extra) added.emplace_back(wide(name), wide(value));

    std::wstring block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Names such as "=C:" (a drive's current folder) start with '='.
            const std::size_t equals = text.find(L'=', 1);
            const std::wstring name = text.substr(0, equals);
            bool overridden = false;
            for (const auto& pair : added) overridden = overridden || same_name(pair.first, name);
            if (!overridden) block += text + L'\0';
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : added) block += name + L'=' + value + L'\0';
    block += L'\0';

    const std::wstring application = wide(program);
    std::wstring command_line = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<std::int64_t>(process.dwProcessId);
}

void end_child(std::int64_t pid, int grace_ms) {
    // Only a running child of ours: an ended one's id may already name another process. There is
    // no polite request to end a windowless program, so it is terminated and waited for.
    if (pid <= 0 || listed_parent(static_cast<DWORD>(pid)) != current_process_id()) return;
    const ProcessHandle process(PROCESS_TERMINATE | SYNCHRONIZE, pid);
    if (!process.running()) return;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), grace_ms > 0 ? static_cast<DWORD>(grace_ms) : 0);
}

// Windows keeps no ended children around.
int reap_ended_children() { return 0; }

void set_environment(const std::string& name, const std::string& value) {
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

void unset_environment(const std::string& name) { _wputenv_s(wide(name).c_str(), L""); }

bool library_loaded(const std::filesystem::path& file) {
    return GetModuleHandleW(file.wstring().c_str()) != nullptr;
}

bool process_exists(std::int64_t pid) {
    return ProcessHandle(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, pid).running();
}

void adopt_orphaned_descendants() {}

}  // namespace standin
