#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace cad {

namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr int kWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void ProgressBar::update(const char* stage, double fraction) {
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < kQuietStart) return;
    const int permille = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
    if (drawn_ && permille == last_permille_) return;
    last_permille_ = permille;
    const int filled = permille * kWidth / 1000;
    std::fprintf(stderr, "\r\033[K%s: %-10s [%.*s%*s] %3d%%", label_.c_str(), stage, filled,
                 "##############################", kWidth - filled, "", permille / 10);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace cad
