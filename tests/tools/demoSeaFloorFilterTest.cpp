#include "tools/demo/demoSeaFloorFilter.h"
#include "tools/demo/demoReliefGrid.h"

#include <gtest/gtest.h>

namespace {

// One pass of radius 1 unless a test says otherwise.
void filterOnce(demoReliefGrid& grid) {
    demoSeaFloorFilter::apply(grid, 1, 1, demoSeaFloorFilter::kMaxStep);
}

} // namespace

TEST(DemoSeaFloorFilter, TerracesOfTheSeaFloorBecomeSlopes) {
    // A 200 m step between column 3 and 4, as between two JPEG blocks.
    demoReliefGrid grid(8, 3, -4000);
    for (int y = 0; y < 3; ++y)
        for (int x = 4; x < 8; ++x)
            grid.set(x, y, -4200);
    filterOnce(grid);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(grid.at(2, y), -4000);
        EXPECT_EQ(grid.at(3, y), -4067); // (2 x -4000 + -4200) / 3 in each row
        EXPECT_EQ(grid.at(4, y), -4133);
        EXPECT_EQ(grid.at(5, y), -4200);
    }
}

TEST(DemoSeaFloorFilter, KeepsTheLandTheCoastAndSteepRelief) {
    demoReliefGrid grid(9, 5, -5000);
    grid.set(4, 2, -10000); // a trench, far deeper than its neighbours
    grid.set(0, 0, 120);    // land beside the sea
    grid.set(1, 0, -1);     // a coast just below sea level
    grid.set(1, 1, 0);
    grid.set(0, 1, 0);
    grid.set(8, 0, 0);
    grid.set(8, 1, 0);
    demoSeaFloorFilter::apply(grid, 2, 2, demoSeaFloorFilter::kMaxStep);
    EXPECT_EQ(grid.at(4, 2), -10000);
    EXPECT_EQ(grid.at(3, 2), -5000);
    EXPECT_EQ(grid.at(0, 0), 120);
    EXPECT_EQ(grid.at(1, 1), 0);
    EXPECT_EQ(grid.at(1, 0), -1) << "the sea stays below sea level";
}

TEST(DemoSeaFloorFilter, WrapsAroundTheDateLine) {
    demoReliefGrid grid(10, 3, -3000);
    for (int y = 0; y < 3; ++y)
        grid.set(9, y, -3300);
    filterOnce(grid);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(grid.at(0, y), -3100) << "column 0 sees column 9";
        EXPECT_EQ(grid.at(1, y), -3000);
        EXPECT_EQ(grid.at(8, y), -3100);
        EXPECT_EQ(grid.at(9, y), -3100);
    }
}
