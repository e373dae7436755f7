/*
 * Switches the current folder for a scope and moves file contents and text between tests and disk,
 * in binary mode so that Windows does not translate line ends.
 */
#include "test_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "kiv_text.h"

namespace testing_support {

CurrentFolder::CurrentFolder(const std::filesystem::path& folder)
    : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

CurrentFolder::~CurrentFolder() {
    // The error code overload keeps a failed return from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::u16string host_text(const std::string& utf8) { return kiv::utf8_to_utf16(utf8); }

}  // namespace testing_support
