#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kiv_text.h"
#include "kiv_trace_file.h"

namespace kiv {

namespace {

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n ? utf16_to_utf8(std::u16string_view(reinterpret_cast<char16_t*>(text), n))
                        : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A security descriptor whose protected DACL grants the current user, and nobody else, access.
class OwnerOnly {
  public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> user(size ? size : 1);
        wchar_t* sid = nullptr;
        if (GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    ~OwnerOnly() {
        if (descriptor_) LocalFree(descriptor_);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
    PACL dacl() const {
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        if (!descriptor_ || !GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted))
            return nullptr;
        return present ? acl : nullptr;
    }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

std::string environment_path(const char* variable) {
    const std::wstring name(variable, variable + std::char_traits<char>::length(variable));
    const wchar_t* value = _wgetenv(name.c_str());
    if (!value) return {};
    return utf16_to_utf8(reinterpret_cast<const char16_t*>(value));
}

std::unique_ptr<TraceFile> TraceFile::open(const std::string& utf8_path, std::string& error) {
    const OwnerOnly owner_only;
    if (!owner_only.descriptor()) {
        error = "the owner-only access rights could not be made: " + last_error_text();
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, owner_only.descriptor(), FALSE};
    const std::u16string path = utf8_to_utf16(utf8_path);
    // The reparse point itself is opened, never what it points to; it is then refused.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()),
                              GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ, &attributes, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = last_error_text();
        return nullptr;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    std::string refusal;
    if (!GetFileInformationByHandle(file, &info)) {
        refusal = last_error_text();
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refusal = "it is a symbolic link";
    } else if (GetFileType(file) != FILE_TYPE_DISK) {
        refusal = "it is not a regular file";
    } else if (existed &&
               SetSecurityInfo(file, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, owner_only.dacl(), nullptr) != ERROR_SUCCESS) {
        refusal = "its access rights could not be made owner-only";
    } else if (!SetEndOfFile(file)) {
        refusal = last_error_text();
    }
    if (!refusal.empty()) {
        error = refusal;
        CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<TraceFile>(new TraceFile(reinterpret_cast<std::intptr_t>(file)));
}

TraceFile::~TraceFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool TraceFile::write(const char* data, std::size_t size, std::string& error) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            error = last_error_text();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace kiv
