#pragma once

#include "tools/demo/demoHeightTable.h"

#include <cstdint>
#include <vector>

// Removes the 8 x 8 block grid, the grey-level terraces and the tile seams
// of a mosaic of grey JPEG relief tiles with a bilateral filter (Tomasi and
// Manduchi): each sample becomes the mean of its window, weighted by a
// Gaussian of the distance and a Gaussian of the grey difference. Block
// steps and terraces are a few grey levels high and fade; coasts, trench
// walls and escarpments are many levels high and stay. Land and sea floor
// are filtered apart, each sample from the samples on its own side of sea
// level, so that the coast stays where it is. Columns wrap at the date line,
// rows are clamped at the poles.
class demoDeblockFilter {
public:
    // One grey level is kScale output units, as the height table takes them.
    static constexpr int kScale = demoHeightTable::kFilteredScale;
    static constexpr int kRadius = 4;
    static constexpr double kSpatialSigma = 1.5;
    static constexpr double kRangeSigma = 30.0;

    // Resolution of the range weights: 1/kRangeSteps grey level.
    static constexpr int kRangeSteps = 16;

    // The filtered greys of a width x height mosaic (row-major), both in grey
    // levels times kScale; greys below floorGrey are the sea.
    static std::vector<uint16_t> apply(const std::vector<uint16_t>& grey, int width, int height,
                                       uint8_t floorGrey);
};
