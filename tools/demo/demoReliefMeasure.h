#pragma once

#include <cstdint>

class demoReliefGrid;

// How much of the relief tiles' JPEG coding shows in a grid made from them:
// the mean height step between neighbouring land samples (both above sea
// level) across the 8-sample block edges inside each tile and across the
// edges where two tiles meet, each against the mean step elsewhere. A grid
// without coding faults has ratios near 1.
class demoReliefMeasure {
public:
    static constexpr int kBlockSize = 8;

    // tileSize: samples per tile side (the grid holds whole tiles).
    demoReliefMeasure(const demoReliefGrid& grid, int tileSize);

    double blockiness() const { return ratio(m_block); }
    double seamRatio() const { return ratio(m_seam); }
    double meanBlockStep() const { return m_block.mean(); }
    double meanSeamStep() const { return m_seam.mean(); }
    double meanOtherStep() const { return m_other.mean(); }

private:
    struct Steps {
        int64_t sum = 0;
        int64_t count = 0;
        double mean() const { return count ? double(sum) / double(count) : 0.0; }
    };
    double ratio(const Steps& steps) const;
    // The step from sample a to its neighbour b whose tile coordinate is
    // offset (0 at a tile edge).
    void add(int a, int b, int offset);

    int m_tileSize;
    Steps m_block;
    Steps m_seam;
    Steps m_other;
};
