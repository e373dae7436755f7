/*
 * Creates the Windows trace file and writes to it through one open handle. TraceFile::create first
 * builds the access rights in OwnerOnly, then checks what is at the wanted path, makes a new file
 * under a temporary name and renames it through its handle. The order matters: the rights have to
 * exist before the file does, and the rename comes last, so a failed attempt leaves an earlier
 * trace in place. Until the handle passes to the TraceFile, a local Handle owns it and closes it
 * on each early return. Failures are reported as texts built from the thread's last error code.
 */
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv_text.h"
#include "kiv_trace_file.h"

namespace kiv {

namespace {

// Has to run directly after the failed call, since other system calls may overwrite the thread's
// last error code. The system allocates the message buffer, hence the LocalFree, and the line end
// it puts after the message is trimmed.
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

// The current user, and a security descriptor whose protected DACL grants that user, and nobody
// else, access.
class OwnerOnly {
  public:
    // A failure at any step leaves descriptor_ null, which is what create() tests. Call user()
    // only once descriptor() is known to be non-null, because user_ may hold no token data before
    // that.
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        // This call is expected to fail: with no buffer it only reports the size needed.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size ? size : 1);
        wchar_t* sid = nullptr;
        if (GetTokenInformation(token, TokenUser, user_.data(), size, &size) &&
            ConvertSidToStringSidW(user(), &sid)) {
            // "D:P" starts a protected DACL, so inheritable entries of the folder are not added to
            // it; the single entry allows (A) full file access (FA) to the user's SID.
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
    // Points into user_, so it is valid only as long as this object.
    PSID user() const { return reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid; }

  private:
    std::vector<BYTE> user_;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Sole owner of a file handle. The empty state is INVALID_HANDLE_VALUE, which CreateFileW returns
// on failure, and not null.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE handle_;
};

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// What is at the path now: nothing (""), or why it may not be replaced. The reparse point itself
// is looked at, never what it points to.
std::string refusal_of_existing(const std::u16string& path, const OwnerOnly& owner_only) {
    // Asking only for attributes and the security descriptor does not conflict with a writer that
    // shares nothing, so a live trace can be examined too. Backup semantics are needed to open a
    // folder at all, which lets it be refused by kind below.
    const Handle existing(
        CreateFileW(wide(path), FILE_READ_ATTRIBUTES | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Only a missing file counts as a free name; a missing folder gives a different code and is
    // refused.
    if (!existing.valid())
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::string() : last_error_text();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(existing.get(), &info)) return last_error_text();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a symbolic link";
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(existing.get()) != FILE_TYPE_DISK)
        return "it is not a regular file";
    // Will point into the descriptor, so the comparison has to come before LocalFree.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(existing.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "its owner cannot be read";
    const bool ours = owner && EqualSid(owner, owner_only.user());
    LocalFree(descriptor);
    return ours ? std::string() : "it belongs to another user";
}

// Renames the open file; false when the name is taken by a file that may not be replaced now
// (another process has it open without sharing it for deletion: a trace being written).
bool rename_open_file(HANDLE file, const std::u16string& path) {
    // The length is in bytes without a terminator: a path of 10 characters gives 20. The structure
    // already has room for one character, so the zeroed buffer still ends in a null.
    const std::size_t bytes = path.size() * sizeof(char16_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, path.data(), bytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// The file disappears when its last handle closes, so the caller must still close it. Like the
// rename, this needs the DELETE right requested when the file was made.
void delete_open_file(HANDLE file) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
}

}  // namespace

std::string environment_path(const char* variable) {
    const std::wstring name(variable, variable + std::char_traits<char>::length(variable));
    const wchar_t* value = _wgetenv(name.c_str());
    if (!value) return {};
    return utf16_to_utf8(reinterpret_cast<const char16_t*>(value));
}

std::unique_ptr<TraceFile> TraceFile::create(const std::string& utf8_path, std::string& error) {
    // Must outlive the CreateFileW calls, as the security attributes point to its descriptor.
    const OwnerOnly owner_only;
    if (!owner_only.descriptor()) {
        error = "the owner-only access rights could not be made: " + last_error_text();
        return nullptr;
    }
    const std::u16string path = utf8_to_utf16(utf8_path);
    // Also empties any text the caller left in error; the check after the rename relies on that.
    error = refusal_of_existing(path, owner_only);
    if (!error.empty()) return nullptr;
    // Shared with nobody: no reader while it is written, and no rename or deletion over it.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, owner_only.descriptor(), FALSE};
    // A short name of its own in the same folder: any name the folder takes is a name the trace
    // can have.
    const auto folder_end = path.find_last_of(u"/\\");
    // For "C:\logs\t.jsonl" in process 1234 this is "C:\logs\.sceneapi-trace-1234". Staying in the
    // same folder keeps the rename on one volume.
    const std::u16string stem =
        (folder_end == std::u16string::npos ? std::u16string() : path.substr(0, folder_end + 1)) +
        u".sceneapi-trace-" + utf8_to_utf16(std::to_string(GetCurrentProcessId()));
    HANDLE made = INVALID_HANDLE_VALUE;
    // Only a name already in use leads to another try, with the attempt number appended; other
    // errors end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::u16string temporary =
            stem + (attempt ? utf8_to_utf16(std::to_string(attempt)) : u"") + u".tmp";
        made = CreateFileW(wide(temporary), GENERIC_WRITE | DELETE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    Handle file(made);
    if (!file.valid()) {
        error = last_error_text();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    std::string where = utf8_path;
    if (!GetFileInformationByHandle(file.get(), &info)) {
        error = last_error_text();
    } else if (info.nNumberOfLinks != 1) {
        error = "it has more than one name";
    } else if (!rename_open_file(file.get(), path)) {
        // Saved first, since the calls that follow may change it. Access denied and sharing
        // violation are taken to mean the name is in use, and only these lead to the name beside
        // it.
        const DWORD code = GetLastError();
        where = trace_path_of_process(utf8_path, GetCurrentProcessId());
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) ||
            !rename_open_file(file.get(), utf8_to_utf16(where)))
            error = last_error_text();
    }
    if (!error.empty()) {
        delete_open_file(file.get());
        return nullptr;
    }
    // release() keeps the local Handle from closing the file that the TraceFile now owns.
    return std::unique_ptr<TraceFile>(
        new TraceFile(reinterpret_cast<std::intptr_t>(file.release()), where));
}

TraceFile::~TraceFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool TraceFile::write(const char* data, std::size_t size, std::string& error, std::size_t& done) {
    done = 0;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // is written as 1, 1 and 0.5.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // A successful call that wrote nothing counts as a failure; otherwise the loop might never
        // end.
        const bool wrote = WriteFile(file, data, chunk, &written, nullptr) && written != 0;
        // Added before the failure check, so that bytes written by a failing call are counted too.
        done += written;
        if (!wrote) {
            error = last_error_text();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool TraceFile::truncate(std::uint64_t size) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the current position, so the pointer has to move first; it stays there
    // for the next write.
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace kiv
