/*
 * Draws one line that shows how far the whole export has come, redrawing it in place as the stages
 * report. The constructor decides once whether there is a terminal to draw on. When terminal_
 * stays null, update and the destructor do nothing.
 */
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

}  // namespace

bool progress_bar_wanted(bool quiet, bool terminal, const char* term) {
    return !quiet && terminal && !(term && std::strcmp(term, "dumb") == 0);
}

// kStages has to list the stages in running order, since the rows before the match count as done.
// With earlier shares of 0.1 and 0.2, a stage of share 0.5 at half gives 0.1 + 0.2 + 0.25 = 0.55.
double run_fraction(Stage stage, double fraction, bool nurbs) {
    double before = 0;
    for (const StageRow& s : kStages) {
        const double share = nurbs ? s.nurbs_share : s.mesh_share;
        if (s.stage == stage) return std::min(1.0, before + share * std::clamp(fraction, 0.0, 1.0));
        before += share;
    }
    return 1.0;  // not reached: every stage has its row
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

void ProgressBar::update(Stage stage, double fraction) {
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < kQuietStart) return;
    const int permille = static_cast<int>(run_fraction(stage, fraction, nurbs_) * 1000);
    // The bar never runs back, whatever order the stages report in.
    if (drawn_ && permille <= last_permille_) return;
    last_permille_ = permille;
    // A permille of 456 gives 456 * 30 / 1000 = 13 marks, 17 blanks and 45%.
    const int filled = permille * kWidth / 1000;
    std::fprintf(terminal_, "\r\033[K%s: %-12s [%.*s%*s] %3d%%", label_.c_str(),
                 stage_row(stage).name, filled, "##############################", kWidth - filled,
                 "", permille / 10);
    std::fflush(terminal_);
    drawn_ = true;
}

}  // namespace cad
