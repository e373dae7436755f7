/*
 * Draws a one-line progress bar on standard error when that is a terminal; otherwise terminal_
 * stays null, and update and the destructor do nothing.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace cad {

namespace {
// Work that ends sooner than this never shows a bar.
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr int kWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), start_(std::chrono::steady_clock::now()) {
    if (isatty(STDERR_FILENO) != 1) return;
    // Closing the duplicate in the destructor leaves standard error itself open.
    const int fd = dup(STDERR_FILENO);
    if (fd >= 0 && !(terminal_ = fdopen(fd, "w"))) close(fd);
}

ProgressBar::~ProgressBar() {
    if (!terminal_) return;
    if (drawn_) std::fprintf(terminal_, "\r\033[K");
    std::fclose(terminal_);
}

void ProgressBar::update(const char* stage, double fraction) {
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < kQuietStart) return;
    // A fraction of 0.5 gives 500 permille, hence 15 of 30 cells and 50%.
    const int permille = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
    if (drawn_ && permille == last_permille_) return;
    last_permille_ = permille;
    const int filled = permille * kWidth / 1000;
    std::fprintf(terminal_, "\r\033[K%s: %-10s [%.*s%*s] %3d%%", label_.c_str(), stage, filled,
                 "##############################", kWidth - filled, "", permille / 10);
    std::fflush(terminal_);
    drawn_ = true;
}

}  // namespace cad
