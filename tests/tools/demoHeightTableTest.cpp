/*
 * Checks the curve from a fraction of the grey range to metres, linear between the sixteen listed
 * nodes and clamped at both ends, and the table that gives each of the 256 greys its height in
 * whole metres.
 */
#include "tools/demo/demoHeightTable.h"

#include <gtest/gtest.h>

#include <iterator>

TEST(DemoHeightTable, PassesThroughEveryNode) {
    const struct {
        double fraction;
        double metres;
    } nodes[] = {{0.00, -11000}, {0.07, -6500}, {0.14, -4000}, {0.21, -2000},
                 {0.28, -200},   {0.31, -50},   {0.38, 0},     {0.45, 50},
                 {0.52, 200},    {0.59, 500},   {0.70, 1000},  {0.77, 2000},
                 {0.83, 3500},   {0.90, 5000},  {0.95, 7000},  {1.00, 9000}};
    for (const auto& node : nodes)
        EXPECT_NEAR(demoHeightTable::metresForFraction(node.fraction), node.metres, 1e-9)
            << node.fraction;
    // Halfway between two nodes lies halfway between their heights.
    for (size_t i = 1; i < std::size(nodes); ++i) {
        // The midpoint of two nodes must give the mean of their heights, showing the curve is a
        // straight line between them.
        const double fraction = (nodes[i - 1].fraction + nodes[i].fraction) / 2;
        EXPECT_NEAR(demoHeightTable::metresForFraction(fraction),
                    (nodes[i - 1].metres + nodes[i].metres) / 2, 1e-6)
            << fraction;
    }
    // Fractions outside 0..1 take the heights of the end nodes.
    EXPECT_EQ(demoHeightTable::metresForFraction(-0.5), -11000);
    EXPECT_EQ(demoHeightTable::metresForFraction(1.5), 9000);
}

TEST(DemoHeightTable, GreyValuesRiseWithSeaLevelAtGrey97) {
    const demoHeightTable table;
    EXPECT_EQ(table.metres(0), -11000);
    EXPECT_EQ(table.metres(255), 9000);
    EXPECT_EQ(table.metres(demoHeightTable::kSeaLevelGrey), 0);
    EXPECT_LT(table.metres(demoHeightTable::kSeaLevelGrey - 1), 0);
    EXPECT_GT(table.metres(demoHeightTable::kSeaLevelGrey + 1), 0);
    // 0.52 x 255 = 132.6: grey 133 lies a little above the 200 m node.
    EXPECT_EQ(table.metres(133), 207); // 206.7 rounded
    // Heights rising strictly from grey to grey mean no two greys share a height.
    for (int grey = 1; grey < 256; ++grey)
        EXPECT_GT(table.metres(uint8_t(grey)), table.metres(uint8_t(grey - 1))) << grey;
}
