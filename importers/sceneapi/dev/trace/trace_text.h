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

// Where a text with a fixed room hands what it holds when it is full.
class TextSink {
  public:
    virtual void write_out(const char* data, std::size_t size) = 0;

  protected:
    ~TextSink() = default;
};

class Text {
  public:
    // `initial_room` is taken at the first append, so that most lines never grow the buffer.
    // With a sink the room stays as it is: when it is full, what it holds goes to the sink (a
    // line far longer than the room, such as a large array, is handed out in pieces as it is
    // made), so that the text never holds more whatever the size of its lines.
    explicit Text(std::size_t initial_room = 256, TextSink* sink = nullptr)
        : initial_room_(initial_room), sink_(sink) {}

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
    std::size_t capacity() const { return data_.capacity(); }
    // Keeps only the first `n` characters.
    void cut(std::size_t n) { size_ = std::min(size_, n); }
    // Gives the room back; the next append takes it again.
    void release() {
        std::string().swap(data_);
        size_ = 0;
    }

  private:
    void room(std::size_t n) {
        if (data_.size() - size_ >= n) return;
        if (sink_ && size_ > 0) {
            sink_->write_out(data_.data(), size_);
            size_ = 0;
            if (data_.size() >= n) return;
        }
        data_.resize(std::max({sink_ ? 0 : 2 * data_.size(), size_ + n, initial_room_}));
    }

    std::string data_;
    std::size_t size_ = 0;
    std::size_t initial_room_;
    TextSink* sink_;
};

}  // namespace sceneapi::trace
