#include "map/gdrSampleBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Samples of a grid of columns x rows, little-endian as tiles store them.
struct SampleGrid {
    SampleGrid(int32_t c, int32_t r, uint32_t seed) : columns(c), rows(r) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> any(INT16_MIN, INT16_MAX);
        for (int32_t i = 0; i < columns * rows; ++i)
            values.push_back(int16_t(any(random)));
        bytes.resize(values.size() * 2);
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    // The lowest and highest sample of the box, read one by one.
    void span(int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t& lowest,
              int32_t& highest) const {
        lowest = INT16_MAX;
        highest = INT16_MIN;
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                lowest = std::min<int32_t>(lowest, values[size_t(r * columns + c)]);
                highest = std::max<int32_t>(highest, values[size_t(r * columns + c)]);
            }
    }
    int32_t columns;
    int32_t rows;
    std::vector<int16_t> values;
    std::vector<uint8_t> bytes;
};

} // namespace

// Any box of a tile is bounded by its blocks: never tighter than its own
// samples, and exactly where the box is made of whole blocks (the last ones
// cut short by the tile's edge).
TEST(gdrSampleBlocks, BoxesAreBoundedByTheirBlocks) {
    constexpr int32_t kSide = gdrSampleBlocks::kSide;
    const SampleGrid grid(2 * kSide + 7, kSide + 5, 11);
    const gdrSampleBlocks blocks(grid.bytes.data(), grid.columns, grid.rows);
    std::mt19937 random(5);
    for (int32_t trial = 0; trial < 500; ++trial) {
        std::uniform_int_distribution<int32_t> column(0, grid.columns - 1);
        std::uniform_int_distribution<int32_t> row(0, grid.rows - 1);
        int32_t c0 = column(random);
        int32_t c1 = column(random);
        int32_t r0 = row(random);
        int32_t r1 = row(random);
        if (c0 > c1)
            std::swap(c0, c1);
        if (r0 > r1)
            std::swap(r0, r1);
        int32_t lowest;
        int32_t highest;
        blocks.bound(c0, c1, r0, r1, lowest, highest);
        int32_t trueLowest;
        int32_t trueHighest;
        grid.span(c0, c1, r0, r1, trueLowest, trueHighest);
        ASSERT_LE(lowest, trueLowest) << c0 << ".." << c1 << ", " << r0 << ".." << r1;
        ASSERT_GE(highest, trueHighest) << c0 << ".." << c1 << ", " << r0 << ".." << r1;
        // The same box widened to its blocks.
        const int32_t b0 = c0 / kSide * kSide;
        const int32_t b1 = std::min((c1 / kSide + 1) * kSide, grid.columns) - 1;
        const int32_t q0 = r0 / kSide * kSide;
        const int32_t q1 = std::min((r1 / kSide + 1) * kSide, grid.rows) - 1;
        grid.span(b0, b1, q0, q1, trueLowest, trueHighest);
        ASSERT_EQ(lowest, trueLowest);
        ASSERT_EQ(highest, trueHighest);
    }
    // Boxes reaching beyond the tile are held to it; one wholly outside
    // bounds nothing.
    int32_t lowest;
    int32_t highest;
    blocks.bound(-5, grid.columns + 9, -3, grid.rows + 1, lowest, highest);
    int32_t trueLowest;
    int32_t trueHighest;
    grid.span(0, grid.columns - 1, 0, grid.rows - 1, trueLowest, trueHighest);
    EXPECT_EQ(lowest, trueLowest);
    EXPECT_EQ(highest, trueHighest);
    blocks.bound(grid.columns, grid.columns + 3, 0, 2, lowest, highest);
    EXPECT_GT(lowest, highest);
}
