/*
 * Sorts the absolute height steps between each sample and its east and south neighbours into seam,
 * block and other tallies, and compares each tally's mean with the other mean.
 */
#include "tools/demo/demoReliefMeasure.h"

#include "tools/demo/demoReliefGrid.h"

#include <cstdlib>

demoReliefMeasure::demoReliefMeasure(const demoReliefGrid& grid, int tileSize)
    : m_tileSize(tileSize) {
    // A non-positive tile size leaves every tally empty, so all means and ratios are 0.
    if (tileSize <= 0)
        return;
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            const int here = grid.metresAt(x, y);
            if (x + 1 < grid.width())
                add(here, grid.metresAt(x + 1, y), (x + 1) % tileSize);
            if (y + 1 < grid.height())
                add(here, grid.metresAt(x, y + 1), (y + 1) % tileSize);
        }
    }
}

void demoReliefMeasure::add(int a, int b, int offset) {
    // Steps touching sea or sea level are left out.
    if (a <= 0 || b <= 0)
        return;
    Steps& steps = offset == 0 ? m_seam : offset % kBlockSize == 0 ? m_block : m_other;
    steps.sum += std::abs(a - b);
    ++steps.count;
}

double demoReliefMeasure::ratio(const Steps& steps) const {
    const double other = m_other.mean();
    // Gives 0 rather than dividing by zero when no other steps were counted.
    return other > 0 ? steps.mean() / other : 0.0;
}
