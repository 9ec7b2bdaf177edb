#pragma once

#include <cstdint>

class demoReliefGrid;

// Softens the sea floor of a relief grid. The relief tiles are JPEG images,
// and below the sea one grey step stands for 100 to 250 metres, so the
// small steps between their 8 x 8 pixel blocks show as terraces under the
// relief light. Each pass gives every sample below sea level the mean of the
// samples in the (2 radius + 1) x (2 radius + 1) window around it (columns
// wrapping at the date line, rows cut at the poles) that lie below sea level
// and at most maxStep metres above or below it. Steeper relief (trenches,
// ridges, the continental slope) and the land stay as they are, and the sea
// stays below sea level.
class demoSeaFloorFilter {
public:
    static constexpr int kRadius = 2;
    static constexpr int kPasses = 2;
    static constexpr int32_t kMaxStep = 800;

    static void apply(demoReliefGrid& grid, int radius = kRadius, int passes = kPasses,
                      int32_t maxStep = kMaxStep);

private:
    // Rows first .. last - 1 of target from source.
    static void filterRows(const demoReliefGrid& source, demoReliefGrid& target, int first,
                           int last, int radius, int32_t maxStep);
};
