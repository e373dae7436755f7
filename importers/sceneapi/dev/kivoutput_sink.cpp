#include "kivoutput_sink.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kiv {

// The writing thread and the one buffer it may hold: the caller hands a full buffer over once
// the previous one is written, and takes the written one back as its next buffer.
class OutputSink::Background {
public:
    explicit Background(std::FILE* stream) : stream_(stream), thread_([this] { run(); }) {}

    ~Background() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits until the thread holds no buffer; true when every write so far succeeded.
    bool wait_idle() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return pending_ == nullptr; });
        return !failed_;
    }

    // Must only be called when idle.
    void hand_over(const char* data, std::size_t size) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            pending_ = data;
            pending_size_ = size;
        }
        changed_.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] { return pending_ != nullptr || stop_; });
            if (pending_ == nullptr) return;
            const char* data = pending_;
            const std::size_t size = pending_size_;
            hold.unlock();
            const bool written = std::fwrite(data, 1, size, stream_) == size;
            hold.lock();
            if (!written) failed_ = true;
            pending_ = nullptr;
            changed_.notify_all();
        }
    }

    std::FILE* const stream_;
    std::mutex lock_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;
    std::size_t pending_size_ = 0;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once everything it uses exists
};

OutputSink::OutputSink(std::FILE* stream, std::size_t capacity)
    : stream_(stream), capacity_(capacity), buffer_(new char[capacity]) {}

OutputSink::~OutputSink() {
    end_background();
    flush_buffer();
}

void OutputSink::begin_background() {
    if (background_ || !stream_) return;
    try {
        if (!spare_) spare_.reset(new char[capacity_]);
        background_ = std::make_unique<Background>(stream_);
    } catch (const std::system_error&) {
        // No thread to be had: the writes stay on this thread.
    } catch (const std::bad_alloc&) {
    }
}

void OutputSink::end_background() {
    if (!background_) return;
    if (!background_->wait_idle()) failed_ = true;
    background_.reset();
}

void OutputSink::flush_buffer() {
    if (used_ == 0) return;
    if (background_) {
        // The spare buffer is free once the thread is idle: it was the one last handed over.
        if (!background_->wait_idle()) failed_ = true;
        background_->hand_over(buffer_.get(), used_);
        std::swap(buffer_, spare_);
    } else {
        write_out(buffer_.get(), used_);
    }
    used_ = 0;
}

void OutputSink::write_out(const char* data, std::size_t size) {
    if (stream_ && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
}

void OutputSink::write(const char* data, std::size_t size) {
    if (size <= capacity_ - used_) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return;
    }
    flush_buffer();
    if (size < capacity_) {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
        return;
    }
    // Too large for the buffer: straight to the stream, after whatever the thread still holds.
    if (background_ && !background_->wait_idle()) failed_ = true;
    write_out(data, size);
}

void OutputSink::write_blanks(std::size_t count) {
    while (count > 0) {
        const std::size_t n = std::min(count, capacity_);
        char* out = reserve(n);
        std::memset(out, ' ', n);
        commit(out + n);
        count -= n;
    }
}

bool OutputSink::finish() {
    end_background();
    flush_buffer();
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) failed_ = true;
    return !failed_;
}

}  // namespace kiv
