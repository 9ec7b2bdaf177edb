#include "tools/demo/demoShoreline.h"
#include "tools/demo/demoReliefGrid.h"

#include <gtest/gtest.h>

namespace {

demoPath box(double west, double south, double east, double north) {
    return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

} // namespace

TEST(DemoShoreline, LandMaskHoldsTheSampleCentresInsideTheRings) {
    // 36 x 18 samples of 10 degrees; a continent with a lake.
    const std::vector<uint8_t> mask =
        demoShoreline::landMask({box(-20, -30, 40, 20), box(0, -10, 20, 0)}, 36, 18);
    ASSERT_EQ(mask.size(), 36u * 18u);
    auto land = [&](double lon, double lat) {
        const int x = int((lon + 180) / 10);
        const int y = int((90 - lat) / 10);
        return mask[size_t(y * 36 + x)] != 0;
    };
    EXPECT_TRUE(land(-15, 15));
    EXPECT_TRUE(land(35, -25));
    EXPECT_FALSE(land(-25, 15)) << "west of the coast";
    EXPECT_FALSE(land(45, 15)) << "east of the coast";
    EXPECT_FALSE(land(15, 25)) << "north of the coast";
    EXPECT_FALSE(land(5, -5)) << "the lake";
    EXPECT_TRUE(land(25, -5)) << "beside the lake";
    int count = 0;
    for (const uint8_t sample : mask)
        count += sample;
    EXPECT_EQ(count, 6 * 5 - 2);
}

TEST(DemoShoreline, SeaGoesBelowAndCoastalLandAboveSeaLevel) {
    // Samples of 0.1 degrees (about 11 km north-south) around the equator;
    // land east of longitude 0.
    const int width = 3600;
    const int height = 1800;
    const std::vector<uint8_t> mask = demoShoreline::landMask({box(0, -30, 90, 50)}, width, height);
    demoReliefGrid grid(width, height, 0);
    auto at = [&](double lon, double lat) {
        return std::pair{int((lon + 180) * 10), int((90 - lat) * 10)};
    };
    const auto speck = at(-0.55, 0.05);     // a speck of land in the sea
    const auto polder = at(0.05, 0.05);     // below the sea, at the coast
    const auto lowland = at(0.05, 10.05);   // at sea level, at the coast
    const auto marsh = at(0.15, 40.05);     // below the sea, 17 km inland
    const auto depression = at(0.45, 0.05); // below the sea, 50 km inland
    const auto noise = at(0.55, 0.05);      // a few metres below, 60 km inland
    const auto hills = at(0.05, -10.05);    // well above the sea at the coast
    const auto deep = at(-5.05, 0.05);
    grid.set(speck.first, speck.second, 3);
    grid.set(polder.first, polder.second, -4);
    grid.set(marsh.first, marsh.second, -2);
    grid.set(depression.first, depression.second, -400);
    grid.set(noise.first, noise.second, -demoShoreline::kNoiseDepth + 1);
    grid.set(hills.first, hills.second, 300);
    grid.set(deep.first, deep.second, -4000);
    demoShoreline::apply(grid, mask);
    EXPECT_EQ(grid.at(speck.first, speck.second), demoShoreline::kSeaCeiling);
    EXPECT_EQ(grid.at(deep.first, deep.second), -4000);
    EXPECT_EQ(grid.at(polder.first, polder.second), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(lowland.first, lowland.second), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(marsh.first, marsh.second), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(depression.first, depression.second), -400);
    EXPECT_EQ(grid.at(noise.first, noise.second), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(hills.first, hills.second), 300);
}

TEST(DemoShoreline, TheCoastalBeltIsTwentyKilometresWideAtEveryLatitude) {
    // Samples of 0.05 degrees; land east of longitude 0 from 80 degrees south
    // up to the pole. The belt reaches 20 km: 0.18 degrees of longitude at the
    // equator, 0.36 at 60 degrees north.
    const int width = 7200;
    const int height = 3600;
    const std::vector<uint8_t> mask = demoShoreline::landMask({box(0, -80, 90, 90)}, width, height);
    struct Case {
        double lon;
        double lat;
        bool near;
    };
    const Case cases[] = {
        {0.125, 0.01, true},   {0.175, 0.01, false}, {0.325, 60.01, true},
        {0.375, 60.01, false}, {0.01, -79.9, true},  {0.5, -79.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat);
        const int x = int((c.lon + 180) / 0.05);
        const int y = int((90 - c.lat) / 0.05);
        ASSERT_TRUE(mask[size_t(y) * width + size_t(x)]);
        EXPECT_EQ(demoShoreline::nearSea(mask, width, height, x, y), c.near);
    }
}
