// Byte sources of the scene reader: a file read in fixed-size chunks, or a text in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>

namespace scene_reader {

class Input {
  public:
    virtual ~Input() = default;
    // Fills buffer with up to size bytes; 0 at the end of the input or when reading failed.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Why reading stopped before the end (a folder, a failing disk); empty when it did not.
    virtual std::string read_error() const { return {}; }
};

class MemoryInput : public Input {
  public:
    MemoryInput(const char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t read(char* buffer, std::size_t size) override;

  private:
    const char* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// A stream, such as the standard input.
class StreamInput : public Input {
  public:
    explicit StreamInput(std::istream& in) : in_(in) {}
    std::size_t read(char* buffer, std::size_t size) override;
    std::string read_error() const override;

  private:
    std::istream& in_;
};

class FileInput : public Input {
  public:
    // Opens path for reading; ok() tells whether it worked, error() says why not.
    explicit FileInput(const std::string& path);
    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    std::size_t read(char* buffer, std::size_t size) override;
    std::string read_error() const override { return read_error_; }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string error_, read_error_;
};

}  // namespace scene_reader
