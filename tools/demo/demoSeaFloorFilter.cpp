/*
 * Runs the sea-floor smoothing on several threads. Each pass of apply copies the grid and splits
 * its rows into contiguous bands, one per thread, and filterRows fills each band from the copy.
 * Threads read only the copy and write only their own rows, so they share no writable sample and
 * the result does not depend on the split.
 */
#include "tools/demo/demoSeaFloorFilter.h"

#include "tools/demo/demoReliefGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

void demoSeaFloorFilter::apply(demoReliefGrid& grid, int radius, int passes, int32_t maxStep) {
    // Keeps the 2 radius + 1 columns of a window distinct after wrapping: a width of 4 allows at
    // most radius 1.
    radius = std::min(radius, (grid.width() - 1) / 2);
    if (grid.isEmpty() || radius < 1)
        return;
    // Bands of rows, one per worker; each pass reads a copy of the last one.
    const int height = grid.height();
    // Uses at least one worker even when the core count is unknown (0), and never more workers
    // than rows.
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, height);
    for (int i = 0; i < passes; ++i) {
        const demoReliefGrid source = grid;
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            // Band limits come from a 64-bit product; e.g. height 10 and 3 workers give rows 0-2,
            // 3-5 and 6-9.
            const int first = int(int64_t(height) * w / workers);
            const int last = int(int64_t(height) * (w + 1) / workers);
            threads.emplace_back(
                [&, first, last] { filterRows(source, grid, first, last, radius, maxStep); });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
}

void demoSeaFloorFilter::filterRows(const demoReliefGrid& source, demoReliefGrid& target, int first,
                                    int last, int radius, int32_t maxStep) {
    const int width = source.width();
    const int height = source.height();
    for (int y = first; y < last; ++y) {
        const int top = std::max(y - radius, 0);
        const int bottom = std::min(y + radius, height - 1);
        for (int x = 0; x < width; ++x) {
            const int16_t centre = source.at(x, y);
            if (centre >= 0)
                continue;
            int64_t sum = 0;
            int32_t count = 0;
            for (int row = top; row <= bottom; ++row) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int16_t metres = source.at((x + dx + width) % width, row);
                    if (metres < 0 && std::abs(int32_t(metres) - centre) <= maxStep) {
                        sum += metres;
                        ++count;
                    }
                }
            }
            // The centre itself always counts: the mean stays below sea level.
            target.set(x, y, int16_t(std::lround(double(sum) / count)));
        }
    }
}
