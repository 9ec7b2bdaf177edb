#pragma once

#include "tools/demo/demoGeometry.h"

#include <cstdint>
#include <vector>

class demoReliefGrid;

// Puts a relief grid's shore where the land polygons have it: the relief
// tiles tell land from sea by a grey threshold, which misses the drawn coast
// by a sample or two and turns coastal land below sea level into sea.
class demoShoreline {
public:
    // Coastal land at most this far from the sea is lifted to kCoastFloor;
    // inland depressions lie farther away and keep their heights.
    static constexpr double kCoastBeltKm = 20;
    static constexpr int16_t kCoastFloor = 1;
    static constexpr int16_t kSeaCeiling = -1;
    // Land less than this far below sea level is noise of the tiles' coding
    // (near sea level one grey step is about 3 m) and goes to kCoastFloor
    // anywhere; real depressions lie deeper.
    static constexpr int16_t kNoiseDepth = 10;

    // One byte per sample of a width x height grid, 1 where the sample's
    // centre lies inside the rings (even-odd over all of them, so holes
    // count as sea), 0 elsewhere.
    static std::vector<uint8_t> landMask(const std::vector<demoPath>& rings, int width, int height);
    // Samples outside the land go to at most kSeaCeiling, land samples within
    // kCoastBeltKm of a sea sample or less than kNoiseDepth below sea level
    // to at least kCoastFloor. The mask must have one byte per sample.
    static void apply(demoReliefGrid& grid, const std::vector<uint8_t>& land);
    // Whether the land sample (x, y) has a sea sample within kCoastBeltKm
    // (distances over the sphere between sample centres, columns wrapping).
    static bool nearSea(const std::vector<uint8_t>& land, int width, int height, int x, int y);
};
