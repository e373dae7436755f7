// An output stream over an open file descriptor (not owned) that keeps the system's reason for
// the first write that failed, which std::ofstream loses.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tool {

// True when the descriptor is a terminal, where binary output would only garble the screen.
bool is_terminal(int fd);

class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    // The error number of the first failed write; 0 when every write so far went through.
    int failure() const { return failure_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

  private:
    bool write_all(const char* data, std::size_t size);

    int fd_;
    int failure_ = 0;
    std::vector<char> buffer_;
};

class DescriptorStream : public std::ostream {
  public:
    explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
    // Flushes; false with the system's reason (or a general one) when any write failed.
    bool finish(std::string& reason);

  private:
    DescriptorBuffer buffer_;
};

}  // namespace tool
