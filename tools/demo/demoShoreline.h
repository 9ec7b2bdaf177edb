#pragma once

#include "tools/demo/demoGeometry.h"
#include "tools/demo/demoKnownDepressions.h"

#include <cstdint>
#include <span>
#include <vector>

class demoReliefGrid;

// Puts a relief grid's shore where the land polygons have it: the relief
// tiles tell land from sea by a grey threshold, which misses the drawn coast
// by a sample or two and turns coastal land below sea level into sea.
class demoShoreline {
public:
    // Land below sea level at most this far from the sea is the tiles'
    // blurred coast and is lifted to kCoastFloor, unless it belongs to a
    // depression, which reaches farther inland.
    static constexpr double kCoastBeltKm = 20;
    static constexpr int16_t kCoastFloor = 1;
    static constexpr int16_t kSeaCeiling = -1;
    // The tiles blur the coast up to this many samples inland.
    static constexpr int kBlurSamples = 2;
    // Land less than this far below sea level is noise of the tiles' coding
    // (near sea level one grey step is about 3 m); a depression reaches this
    // deep somewhere.
    static constexpr int16_t kNoiseDepth = 10;

    // One byte per sample of a width x height grid, 1 where the sample's
    // centre lies inside the rings (even-odd over all of them, so holes
    // count as sea), 0 elsewhere.
    static std::vector<uint8_t> landMask(const std::vector<demoPath>& rings, int width, int height);
    // Samples outside the land go to at most kSeaCeiling. The land below
    // sea level of a depression takes the samples of demoDepressionLand with
    // its heights; other land up to sea level goes to kCoastFloor, but for a
    // lake's bed kNoiseDepth or more below sea level and farther from the
    // sea than kCoastBeltKm; no other land rises above
    // demoDepressionLand::kHighestOtherLand. Then the land next to the
    // depression's (diagonal neighbours included) up to
    // demoDepressionLand::kHighest takes its samples too. lakes marks the
    // samples of lakes (water, so never a depression's land). Both masks
    // must have one byte per sample. known bounds where land lies below sea
    // level in fact (demoKnownDepressions::world()).
    static void apply(demoReliefGrid& grid, const std::vector<uint8_t>& land,
                      const std::vector<uint8_t>& lakes,
                      std::span<const demoKnownDepressions::Area> known);
    // Whether the land sample (x, y) has a sea sample within kCoastBeltKm
    // (distances over the sphere between sample centres, columns wrapping).
    static bool nearSea(const std::vector<uint8_t>& land, int width, int height, int x, int y);

private:
    // 1 for every sample of a depression: a group of neighbouring land
    // samples outside the lakes below kCoastFloor (diagonal neighbours
    // included, columns wrapping) of which at least one lies within the
    // known bounds, kNoiseDepth or more below sea level and farther from the
    // sea than kCoastBeltKm and kBlurSamples rows. The group's samples
    // outside the bounds belong to it as well.
    static std::vector<uint8_t> depressions(const demoReliefGrid& grid,
                                            const std::vector<uint8_t>& land,
                                            const std::vector<uint8_t>& lakes,
                                            std::span<const demoKnownDepressions::Area> known);
};
