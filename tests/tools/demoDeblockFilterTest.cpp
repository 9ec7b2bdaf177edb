// The two filters that take the coding out of the relief tiles' greys: the
// deblocking filter (terraces of whole grey levels) and the block blender
// (steps along the 8 x 8 block edges), on land and on the sea floor alike.
#include "tools/demo/demoDeblockFilter.h"
#include "tools/demo/demoSeamBlender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kScale = demoDeblockFilter::kScale;
constexpr uint8_t kSeaLevel = demoHeightTable::kSeaLevelGrey;

struct Side {
    const char* name;
    int firstGrey; // the grey of the grid's first column
};
// Deep sea floor (one grey level is about 250 m there) and hills.
constexpr Side kSides[] = {{"sea floor", 30}, {"land", 150}};

// A width x height grid whose greys rise by one level every `run` columns:
// the terraces of a slope coded in whole grey levels.
std::vector<uint16_t> terraces(int width, int height, int firstGrey, int run) {
    std::vector<uint16_t> grid(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grid[size_t(y) * size_t(width) + size_t(x)] = uint16_t((firstGrey + x / run) * kScale);
    return grid;
}

// The largest step between neighbours along row y, columns from .. to - 1.
int largestStep(const std::vector<uint16_t>& grid, int width, int y, int from, int to) {
    int largest = 0;
    for (int x = from; x + 1 < to; ++x) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        largest = std::max(largest, std::abs(int(grid[i + 1]) - int(grid[i])));
    }
    return largest;
}

} // namespace

TEST(DemoDeblockFilter, TerracesOfWholeGreyLevelsBecomeARampOnBothSidesOfTheCoast) {
    constexpr int kWidth = 40;
    constexpr int kHeight = 6;
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        const std::vector<uint16_t> grid = terraces(kWidth, kHeight, side.firstGrey, 4);
        ASSERT_EQ(largestStep(grid, kWidth, 3, 8, 32), kScale);
        const std::vector<uint16_t> out =
            demoDeblockFilter::apply(grid, kWidth, kHeight, kSeaLevel);
        // Away from the date line, where the grid wraps from its top back
        // to its first grey, the steps of a level spread over the terrace.
        EXPECT_LE(largestStep(out, kWidth, 3, 8, 32), kScale / 2);
        // The slope keeps its height: a terrace's middle stays near its level.
        EXPECT_NEAR(out[3 * kWidth + 18], (side.firstGrey + 4) * kScale, kScale / 4);
    }
}

TEST(DemoDeblockFilter, TheSeaFloorIsSmoothedUpToTheCoastAndTheCoastStays) {
    // Sea floor terraces rising to just below sea level, then land from sea
    // level up: neither side takes part in the other's means.
    constexpr int kWidth = 32;
    constexpr int kHeight = 6;
    std::vector<uint16_t> grid = terraces(kWidth, kHeight, kSeaLevel - 4, 4);
    const std::vector<uint16_t> out = demoDeblockFilter::apply(grid, kWidth, kHeight, kSeaLevel);
    EXPECT_LE(largestStep(out, kWidth, 3, 5, 14), kScale / 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(out[size_t(y) * kWidth + size_t(x)] >= kSeaLevel * kScale, x >= 16)
                << x << ", " << y;
}

TEST(DemoSeamBlender, BlockStepsTakeTheSlopeOfTheirSurroundings) {
    // Two tiles of 16 x 16 samples on an even slope of a quarter level a
    // column; the coding put the second block of each tile a level higher.
    constexpr int kTile = 16;
    constexpr int kWidth = 2 * kTile;
    for (const Side& side : kSides) {
        SCOPED_TRACE(side.name);
        std::vector<uint16_t> grid(size_t(kWidth) * kTile);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kWidth; ++x)
                grid[size_t(y) * kWidth + size_t(x)] = uint16_t(
                    side.firstGrey * kScale + x * kScale / 4 + (x % kTile >= 8 ? kScale : 0));
        demoSeamBlender::apply(grid, kWidth, kTile, kTile, demoSeamBlender::kBlocks, kScale,
                               kSeaLevel);
        for (const int y : {2, 8, 13}) {
            const size_t edge = size_t(y) * kWidth + 8;
            EXPECT_NEAR(int(grid[edge]) - int(grid[edge - 1]), kScale / 4, kScale / 8) << y;
        }
    }
}

TEST(DemoSeamBlender, ASeaFloorStepBesideTheCoastIsBlendedAndTheCoastStays) {
    // One tile of 16 x 16 samples: level sea floor with the second block a
    // level higher, and the coast three samples beyond the block edge, within
    // the ramp that takes the correction.
    constexpr int kTile = 16;
    constexpr int kFloor = kSeaLevel * kScale;
    std::vector<uint16_t> grid(size_t(kTile) * kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            grid[size_t(y) * kTile + size_t(x)] = uint16_t(x < 8    ? kFloor - 1 - 2 * kScale
                                                           : x < 11 ? kFloor - 1 - kScale
                                                                    : kFloor);
    demoSeamBlender::apply(grid, kTile, kTile, kTile, demoSeamBlender::kBlocks, kScale, kSeaLevel);
    for (int y = 0; y < kTile; ++y) {
        const uint16_t* row = grid.data() + size_t(y) * kTile;
        EXPECT_LE(std::abs(int(row[8]) - int(row[7])), kScale / 8) << y;
        for (int x = 0; x < kTile; ++x)
            EXPECT_EQ(row[x] >= kFloor, x >= 11) << x << ", " << y;
    }
}
