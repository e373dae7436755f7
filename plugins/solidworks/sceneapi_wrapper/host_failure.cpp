#include "host_failure.h"

#include <algorithm>
#include <cstring>

#include "kivfile_failure.h"

namespace sceneapi {

namespace {

// A plain array, so that a thread's text needs nothing done when the thread or the library ends.
struct FailureText {
    char bytes[kFailureTextLimit + 1];
    std::size_t length;
};
thread_local FailureText failure_text{};

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of the text of at most `room` bytes that ends at a character's end.
std::size_t whole_characters(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    while (n > 0 && continuation_byte(text[n])) --n;
    return n;
}

}  // namespace

void keep_failure(std::string_view text) noexcept {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::size_t n = whole_characters(text, kFailureTextLimit);
    std::memcpy(failure_text.bytes, text.data(), n);
    failure_text.bytes[n] = '\0';
    failure_text.length = n;
}

void keep_failure(const std::exception& failure) noexcept {
    if (const auto* file = dynamic_cast<const kiv::FileFailure*>(&failure)) {
        keep_failure(file->account());
    } else {
        keep_failure(failure.what());
    }
}

void clear_failure() noexcept { failure_text.length = 0; }

std::string_view kept_failure() noexcept { return {failure_text.bytes, failure_text.length}; }

int copy_kept_failure(char* buffer, int size) noexcept {
    const std::string_view text = kept_failure();
    if (buffer && size > 0) {
        const std::size_t n = whole_characters(text, static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace sceneapi
