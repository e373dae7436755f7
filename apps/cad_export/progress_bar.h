// A one-line progress bar on the standard error stream, shown only when that stream is a terminal
// and the export has already taken a moment. It draws on the terminal the stream was at its start,
// so that catching the library's messages meanwhile does not catch the bar.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace cad {

class ProgressBar {
  public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();  // clears the line it drew
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(const char* stage, double fraction);

  private:
    std::string label_;
    std::FILE* terminal_ = nullptr;
    bool drawn_ = false;
    int last_permille_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cad
