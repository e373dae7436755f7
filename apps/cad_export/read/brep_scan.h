// A look through a BREP file's text before OpenCASCADE reads it: each section's header gives the
// count of records that follow, and the reader loops that many times whatever the file holds. A
// count that the file's size cannot hold is refused before reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cad {

class BrepScanner {
  public:
    // Takes the next bytes of the text.
    void feed(const char* data, std::size_t size);
    // After the whole text: false with the reason when a section claims more records than
    // `total_bytes` can hold (each takes at least two bytes).
    bool check(std::uint64_t total_bytes, std::string& reason);

  private:
    void end_line();

    std::string line_;               // its start only: a section header is short
    const char* section_ = nullptr;  // the section with the largest count, as the reason names it
    std::uint64_t count_ = 0;
};

}  // namespace cad
