#pragma once

#include <cstdint>
#include <vector>

// Removes the steps along the edges of a regular grid of coded blocks in a
// mosaic of relief tiles: the 8 x 8 blocks of each JPEG tile and the edges
// where two tiles meet, each coded on its own, so that the levels on either
// side differ by a little along the whole edge. Across each edge the step is
// compared with the slope on either side; the difference, averaged along the
// edge and left out where the step is a real edge (a coast, a cliff), is
// spread over a ramp on both sides (feathering), so that the step takes the
// slope of its surroundings. Peaks and troughs inside the blocks keep their
// heights.
class demoSeamBlender {
public:
    struct Edges {
        int spacing; // samples between edges, from each tile's first row and column
        int ramp;    // samples on either side that take the correction
        int along;   // half the length of the mean along the edge
    };
    // The 8 x 8 blocks inside each tile, and the tile edges.
    static constexpr Edges kBlocks{8, 4, 4};
    static constexpr Edges kTiles{0, 24, 8};

    // values: a width x height mosaic of tileSize x tileSize tiles (columns
    // wrap at the date line), in units of 1/scale grey level. Edges with a
    // spacing of 0 are the tile edges. Land (greys from floorGrey up) and sea
    // are measured where a line across the edge stays on one side of the
    // coast, and every sample stays on its side.
    static void apply(std::vector<uint16_t>& values, int width, int height, int tileSize,
                      const Edges& edges, int scale, uint8_t floorGrey);
};
