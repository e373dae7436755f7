// The stages of an export in the order they run, each with its share of the whole run: what the
// reader, the preparing and the writing report, and what the progress bar adds up.
#pragma once

#include <cstddef>
#include <iterator>

namespace cad {

enum class Stage { Scanning, Reading, Transferring, Converting, Meshing, Writing };

struct StageRow {
    Stage stage;
    const char* name;                // as the bar shows it
    double mesh_share, nurbs_share;  // of the whole run, by surface mode
};

// In the order of Stage. Measured roughly on the part library: reading and transferring a STEP
// file take most of a mesh export; a NURBS export spends about as long converting.
constexpr StageRow kStages[] = {
    {Stage::Scanning, "scanning", 0.04, 0.03},
    {Stage::Reading, "reading", 0.30, 0.20},
    {Stage::Transferring, "transferring", 0.40, 0.27},
    {Stage::Converting, "converting", 0.01, 0.40},
    {Stage::Meshing, "meshing", 0.20, 0.05},
    {Stage::Writing, "writing", 0.05, 0.05},
};

constexpr const StageRow& stage_row(Stage stage) {
    return kStages[static_cast<std::size_t>(stage)];
}

// Each row stands at its stage's place, and each mode's shares make the whole run.
constexpr bool stages_in_order() {
    double mesh = 0, nurbs = 0;
    for (std::size_t i = 0; i < std::size(kStages); ++i) {
        if (static_cast<std::size_t>(kStages[i].stage) != i) return false;
        mesh += kStages[i].mesh_share;
        nurbs += kStages[i].nurbs_share;
    }
    return mesh > 0.999999 && mesh < 1.000001 && nurbs > 0.999999 && nurbs < 1.000001;
}
static_assert(stages_in_order(), "kStages follows Stage, and each mode's shares add up to 1");

}  // namespace cad
