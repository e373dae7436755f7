#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal.h"

namespace cad {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr int kWidth = 30;

struct Stage {
    const char* name;
    double mesh_share, nurbs_share;  // of the whole run, by surface mode
};
// Measured roughly on the part library: reading and transferring a STEP file take most of a mesh
// export; a NURBS export spends about as long converting.
constexpr Stage kStages[] = {
    {"scanning", 0.04, 0.03},   {"reading", 0.30, 0.20}, {"transferring", 0.40, 0.27},
    {"converting", 0.01, 0.40}, {"meshing", 0.20, 0.05}, {"writing", 0.05, 0.05},
};

}  // namespace

bool progress_bar_wanted(bool quiet, bool terminal, const char* term) {
    return !quiet && terminal && !(term && std::strcmp(term, "dumb") == 0);
}

double run_fraction(const char* stage, double fraction, bool nurbs) {
    double before = 0;
    for (const Stage& s : kStages) {
        const double share = nurbs ? s.nurbs_share : s.mesh_share;
        if (std::strcmp(s.name, stage) == 0)
            return std::min(1.0, before + share * std::clamp(fraction, 0.0, 1.0));
        before += share;
    }
    return 1.0;
}

ProgressBar::ProgressBar(std::string label, bool nurbs, bool quiet)
    : label_(std::move(label)), nurbs_(nurbs), start_(std::chrono::steady_clock::now()) {
    if (!progress_bar_wanted(quiet, error_stream_is_terminal(), std::getenv("TERM"))) return;
    terminal_ = open_error_terminal();
}

ProgressBar::~ProgressBar() {
    if (!terminal_) return;
    if (drawn_) std::fprintf(terminal_, "\r\033[K");
    std::fclose(terminal_);
}

void ProgressBar::update(const char* stage, double fraction) {
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < kQuietStart) return;
    const int permille = static_cast<int>(run_fraction(stage, fraction, nurbs_) * 1000);
    // The bar never runs back, whatever order the stages report in.
    if (drawn_ && permille <= last_permille_) return;
    last_permille_ = permille;
    const int filled = permille * kWidth / 1000;
    std::fprintf(terminal_, "\r\033[K%s: %-12s [%.*s%*s] %3d%%", label_.c_str(), stage, filled,
                 "##############################", kWidth - filled, "", permille / 10);
    std::fflush(terminal_);
    drawn_ = true;
}

}  // namespace cad
