// A one-line progress bar over a whole export on the standard error stream: each stage (scanning,
// reading, transferring, converting, meshing, writing) is a share of one bar. It is shown only
// when that stream is a terminal that is not dumb, not with -q, and once the export has taken a
// moment. It draws on the terminal the stream was at its start, so that catching the library's
// messages meanwhile does not catch the bar.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "progress_stage.h"

namespace cad {

// Whether a bar is drawn: on a terminal whose TERM (null: unset) is not "dumb", and not quiet.
bool progress_bar_wanted(bool quiet, bool terminal, const char* term);

// The share of the whole run done when stage has come to fraction (kStages' shares by mode).
double run_fraction(Stage stage, double fraction, bool nurbs);

class ProgressBar {
  public:
    ProgressBar(std::string label, bool nurbs, bool quiet);
    ~ProgressBar();  // clears the line it drew
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The stage and its share done; the bar shows the whole run's share.
    void update(Stage stage, double fraction);

  private:
    std::string label_;
    bool nurbs_;
    std::FILE* terminal_ = nullptr;
    bool drawn_ = false;
    int last_permille_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cad
