// How many boxes cover each cell of a grid: the preview's measure of how many triangles a ray
// through a cell may have to test. Boxes are added in cell units; counts are read after finish.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace inspect {

class Coverage {
  public:
    Coverage(int columns, int rows)
        : columns_(columns),
          rows_(rows),
          cells_(std::size_t(columns + 1) * std::size_t(rows + 1)) {}

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // The box [x0, x1] x [y0, y1] in cell units, counted once in every cell it touches.
    void add(float x0, float y0, float x1, float y1) {
        int i0, i1, j0, j1;
        if (!range(x0, y0, x1, y1, i0, i1, j0, j1)) return;
        cells_[at(i0, j0)] += 1;
        cells_[at(i1 + 1, j0)] -= 1;
        cells_[at(i0, j1 + 1)] -= 1;
        cells_[at(i1 + 1, j1 + 1)] += 1;
    }

    // Adds another grid's boxes (of the same size, before finish).
    void merge(const Coverage& other) {
        for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] += other.cells_[i];
    }

    // Counts from the differences; then the cells above limit are marked deep, and prefix
    // sums of the marks let deep() ask about a box in constant time.
    void finish(std::int64_t limit) {
        for (int j = 0; j <= rows_; ++j)
            for (int i = 0; i <= columns_; ++i) {
                std::int64_t& c = cells_[at(i, j)];
                if (i > 0) c += cells_[at(i - 1, j)];
                if (j > 0) c += cells_[at(i, j - 1)];
                if (i > 0 && j > 0) c -= cells_[at(i - 1, j - 1)];
            }
        deep_.assign(cells_.size(), 0);
        for (int j = 0; j < rows_; ++j)
            for (int i = 0; i < columns_; ++i) {
                most_ = std::max(most_, cells_[at(i, j)]);
                std::int64_t d = cells_[at(i, j)] > limit ? 1 : 0;
                deep_[at(i + 1, j + 1)] =
                    d + deep_[at(i, j + 1)] + deep_[at(i + 1, j)] - deep_[at(i, j)];
            }
    }

    std::int64_t most() const { return most_; }
    std::int64_t count(int i, int j) const { return cells_[at(i, j)]; }
    bool deep(int i, int j) const { return deep_count(i, i, j, j) > 0; }
    // Whether the box touches a deep cell.
    bool deep(float x0, float y0, float x1, float y1) const {
        int i0, i1, j0, j1;
        return range(x0, y0, x1, y1, i0, i1, j0, j1) && deep_count(i0, i1, j0, j1) > 0;
    }

  private:
    std::size_t at(int i, int j) const {
        return std::size_t(j) * std::size_t(columns_ + 1) + std::size_t(i);
    }
    bool range(float x0, float y0, float x1, float y1, int& i0, int& i1, int& j0, int& j1) const {
        if (!(x1 >= 0 && y1 >= 0 && x0 < float(columns_) && y0 < float(rows_))) return false;
        i0 = int(std::max(0.0f, x0));
        j0 = int(std::max(0.0f, y0));
        i1 = int(std::min(float(columns_ - 1), x1));
        j1 = int(std::min(float(rows_ - 1), y1));
        return true;
    }
    std::int64_t deep_count(int i0, int i1, int j0, int j1) const {
        return deep_[at(i1 + 1, j1 + 1)] - deep_[at(i0, j1 + 1)] - deep_[at(i1 + 1, j0)] +
               deep_[at(i0, j0)];
    }

    int columns_, rows_;
    std::vector<std::int64_t> cells_;  // differences, then counts
    std::vector<std::int64_t> deep_;   // prefix sums of the deep marks, offset by one
    std::int64_t most_ = 0;
};

}  // namespace inspect
