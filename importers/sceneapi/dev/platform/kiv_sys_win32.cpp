#include <windows.h>

#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <locale.h>
#include <cstdio>
#include <cstring>

#include "kiv_sys.h"
#include "kiv_text.h"

namespace kiv {
namespace {

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

bool is_directory(const std::u16string& path) {
    struct _stat64 st {};
    if (_wstat64(wide(path), &st) != 0) return false;
    return (st.st_mode & _S_IFDIR) != 0;
}

// Opened for reading with sharing allowed; Windows refuses to open a folder this way.
bool is_readable_file(const std::u16string& path) {
    std::FILE* file = _wfsopen(wide(path), L"rb", _SH_DENYNO);
    if (!file) return false;
    std::fclose(file);
    return true;
}

std::uint64_t file_size(const std::u16string& path) {
    std::FILE* file = _wfsopen(wide(path), L"rb", _SH_DENYNO);
    if (!file) return 0;
    long long size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0) size = _ftelli64(file);
    std::fclose(file);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Text mode, as the log has always been written here: line ends become CRLF.
std::FILE* open_log_file(const std::u16string& path, std::uint64_t restart_bytes) {
    return _wfopen(wide(path), file_size(path) < restart_bytes ? L"a" : L"w");
}

// The code page of the file functions: UTF-8 when the runtime locale uses it, otherwise the ANSI
// code page, or the OEM code page when the file functions were switched to it.
std::string file_name_text(const std::u16string& path) {
    UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    if (___lc_codepage_func() == CP_UTF8) code_page = CP_UTF8;
    if (path.empty()) return {};
    const int length = static_cast<int>(path.size());
    const int size =
        WideCharToMultiByte(code_page, 0, wide(path), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, 0, wide(path), length, out.data(), size, nullptr, nullptr);
    return out;
}

void sleep_ms(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::string error_number_text(int error_number) {
    char buffer[256] = {};
    if (strerror_s(buffer, sizeof buffer, error_number) != 0) return "unknown error";
    return buffer;
}

void developer_message(const std::string& utf8_line) noexcept {
    std::fprintf(stderr, "%s\n", utf8_line.c_str());
    try {
        std::u16string wide = utf8_to_utf16(utf8_line);
        wide += u"\n";
        OutputDebugStringW(reinterpret_cast<const wchar_t*>(wide.c_str()));
    } catch (...) {
        // Out of memory: the standard error stream has the line.
    }
}

}  // namespace kiv
