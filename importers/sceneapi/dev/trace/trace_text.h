// The text of trace lines being built. Appends are inline and checked for room once each: a trace
// of a large mesh is millions of short lines. No room is taken until the first append, so that a
// library loaded without a trace allocates none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace sceneapi::trace {

class Text {
  public:
    // `initial_room` is taken at the first append, so that most lines never grow the buffer.
    explicit Text(std::size_t initial_room = 256) : initial_room_(initial_room) {}

    Text& operator+=(char c) {
        room(1);
        data_[size_++] = c;
        return *this;
    }
    Text& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    Text& operator+=(const char* text) { return *this += std::string_view(text); }
    void append(const char* text, std::size_t n) {
        room(n);
        std::memcpy(&data_[size_], text, n);
        size_ += n;
    }
    void append(const char* begin, const char* end) {
        append(begin, static_cast<std::size_t>(end - begin));
    }

    const char* data() const { return data_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    std::string_view view() const { return {data_.data(), size_}; }

  private:
    void room(std::size_t n) {
        if (data_.size() - size_ < n)
            data_.resize(std::max({2 * data_.size(), size_ + n, initial_room_}));
    }

    std::string data_;
    std::size_t size_ = 0;
    std::size_t initial_room_;
};

}  // namespace sceneapi::trace
