// A one-line progress bar on the standard error stream, shown only when that stream is a terminal
// and the export has already taken a moment.
#pragma once

#include <chrono>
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
    bool terminal_;
    bool drawn_ = false;
    int last_permille_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cad
