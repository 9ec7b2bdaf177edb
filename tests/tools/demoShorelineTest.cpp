#include "tools/demo/demoShoreline.h"
#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoKnownDepressions.h"
#include "tools/demo/demoReliefGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

demoPath box(double west, double south, double east, double north) {
    return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

// Grids of 0.1 degrees (about 11 km north-south) with land 50 m high east of
// longitude 0 from 30 degrees south to 50 degrees north.
constexpr int kWidth = 3600;
constexpr int kHeight = 1800;

std::vector<uint8_t> continent() {
    return demoShoreline::landMask({box(0, -30, 90, 50)}, kWidth, kHeight);
}

// The sample whose centre lies nearest a position in degrees.
std::pair<int, int> sampleAt(double lon, double lat) {
    return {int((lon + 180) * 10), int((90 - lat) * 10)};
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

// A ring with a vertex on the centre line of a row (10-degree rows: row 8
// at 5 degrees north), and a second ring east of it in the same row: the
// row's crossings pair up within each ring, with no land between them.
TEST(DemoShoreline, LandMaskCountsAVertexOnARowsCentreLineOnce) {
    const demoPath triangle = {{0, -10}, {10, 5}, {0, 20}, {0, -10}};
    const std::vector<uint8_t> mask =
        demoShoreline::landMask({triangle, box(100, 0, 120, 10)}, 36, 18);
    std::vector<int> row8;
    for (int x = 0; x < 36; ++x)
        if (mask[size_t(8 * 36 + x)])
            row8.push_back(x * 10 - 175); // the samples' centre longitudes
    EXPECT_EQ(row8, (std::vector<int>{5, 105, 115}));
}

TEST(DemoShoreline, SeaGoesBelowAndLandAboveSeaLevelButInDepressions) {
    // The continent with a lake; the depressions lie where the list of known
    // ones has them.
    const std::vector<uint8_t> land = continent();
    const std::vector<uint8_t> lakes =
        demoShoreline::landMask({box(1, -21, 2, -19)}, kWidth, kHeight);
    const demoKnownDepressions::Area known[] = {{0, 19, 1, 21}, {1, 29, 2, 31}};
    demoReliefGrid grid(kWidth, kHeight, 50);
    struct Sample {
        const char* what;
        double lon, lat;
        int16_t metres;
        int16_t expected;
    };
    const Sample samples[] = {
        {"a speck of land in the sea", -0.55, 0.05, 3, demoShoreline::kSeaCeiling},
        {"the deep sea", -5.05, 0.05, -4000, -4000},
        {"a polder at the coast", 0.05, 0.05, -4, demoShoreline::kCoastFloor},
        {"the tiles' blurred coast", 0.05, 5.05, -300, demoShoreline::kCoastFloor},
        {"sea level at the coast", 0.05, 10.05, 0, demoShoreline::kCoastFloor},
        {"a marsh 17 km inland", 0.15, 40.05, -2, demoShoreline::kCoastFloor},
        {"a few metres below, 60 km inland", 0.55, 0.05, -demoShoreline::kNoiseDepth + 1,
         demoShoreline::kCoastFloor},
        // A depression from 50 km inland down to the coast: all of it keeps
        // its heights, the shore too.
        {"a depression 50 km inland", 0.45, 20.05, -400, demoDepressionLand::sample(-400)},
        {"its lowland", 0.35, 20.05, -30, demoDepressionLand::sample(-30)},
        {"its plain", 0.25, 20.05, -5, demoDepressionLand::sample(-5)},
        {"its sea level", 0.15, 20.05, 0, demoDepressionLand::sample(demoShoreline::kCoastFloor)},
        {"its shore", 0.05, 20.05, -28, demoDepressionLand::sample(-28)},
        // The land beside it up to 1000 m takes samples of the depression.
        {"its hills", 0.55, 20.05, 50, demoDepressionLand::sample(50)},
        {"its mountain", 0.45, 20.15, 900, demoDepressionLand::sample(900)},
        {"its high mountain", 0.45, 19.95, 1200, 1200},
        {"land beyond its rim", 0.65, 20.05, 50, 50},
        {"a trench deeper than any land", 1.05, 30.05, -2500, demoDepressionLand::sample(-999)},
        {"a basin 50 km inland outside the known depressions", 5.05, 20.05, -400,
         demoShoreline::kCoastFloor},
        {"the hills beside it", 5.15, 20.05, 50, 50},
        {"its floor", 1.15, 30.05, -20, demoDepressionLand::sample(-20)},
        {"a lake below sea level", 1.45, -20.05, -400, -400},
        {"the hills", 0.05, -10.05, 300, 300},
        {"a summit above every land", 10.05, -10.05, 8000, demoDepressionLand::kHighestOtherLand},
    };
    for (const Sample& sample : samples) {
        const auto [x, y] = sampleAt(sample.lon, sample.lat);
        grid.set(x, y, sample.metres);
    }
    demoShoreline::apply(grid, land, lakes, known);
    for (const Sample& sample : samples) {
        const auto [x, y] = sampleAt(sample.lon, sample.lat);
        EXPECT_EQ(grid.at(x, y), sample.expected) << sample.what;
        if (demoDepressionLand::holds(sample.expected)) {
            EXPECT_EQ(grid.metresAt(x, y),
                      std::max<int>(sample.metres == 0 ? demoShoreline::kCoastFloor : sample.metres,
                                    demoDepressionLand::kDeepest))
                << sample.what;
        }
    }
}

// Land below sea level is a depression only where the known depressions lie
// and the relief puts it 10 m or more below sea level: a wide basin there
// keeps its heights, the same basin elsewhere and a patch of noise a few
// metres deep there become land at 1 m. A basin reaching out of the known
// bounds is one depression as far as its land lies below sea level.
TEST(DemoShoreline, OnlyAKnownDepressionDeepEnoughKeepsItsLandBelowSeaLevel) {
    const std::vector<uint8_t> land = continent();
    const std::vector<uint8_t> lakes(land.size(), 0);
    const demoKnownDepressions::Area known[] = {{9, 9, 11, 11}, {9, 19, 11, 21}, {25, 5, 30, 15}};
    // 5 x 5 samples (55 km across) around a centre, or a row of 7 across
    // longitude 30 (3 samples west of it, 4 east).
    struct Region {
        const char* what;
        double lon, lat;
        bool row;
        bool depression;
        int metres[7];
    };
    const Region regions[] = {
        {"a basin in a known depression", 10.05, 10.05, false, true, {-60, -45, -30}},
        {"the same basin elsewhere", 20.05, 10.05, false, false, {-60, -45, -30}},
        {"a noisy patch in a known depression", 10.05, 20.05, false, false, {-9, -3, -7}},
        // Basins across the known bounds, deep on one side of them.
        {"deep inside the bounds", 29.75, 10.05, true, true, {-30, -40, -30, -8, -6, -4, -2}},
        {"deep outside the bounds", 29.75, 14.05, true, false, {-2, -4, -6, -20, -40, -30, -20}},
    };
    demoReliefGrid grid(kWidth, kHeight, 50);
    // Each sample of a region with its height: a square's by its ring from
    // the centre, a row's in turn.
    const auto forEachSample = [](const Region& region, const auto& visit) {
        const auto [cx, cy] = sampleAt(region.lon, region.lat);
        if (region.row) {
            for (int i = 0; i < 7; ++i)
                visit(cx + i, cy, region.metres[i]);
            return;
        }
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                visit(cx + dx, cy + dy, region.metres[std::max(std::abs(dx), std::abs(dy))]);
    };
    for (const Region& region : regions)
        forEachSample(region, [&](int x, int y, int metres) { grid.set(x, y, int16_t(metres)); });
    demoShoreline::apply(grid, land, lakes, known);
    for (const Region& region : regions) {
        SCOPED_TRACE(region.what);
        forEachSample(region, [&](int x, int y, int metres) {
            if (region.depression) {
                EXPECT_TRUE(demoDepressionLand::isBelowSea(grid.at(x, y))) << x << ", " << y;
                EXPECT_EQ(grid.metresAt(x, y), metres) << x << ", " << y;
            } else {
                EXPECT_EQ(grid.at(x, y), demoShoreline::kCoastFloor) << x << ", " << y;
            }
        });
        // The hills north of it take the depression's samples of their
        // height beside a depression only.
        const auto [x, y] = sampleAt(region.lon, region.lat);
        const int north = region.row ? y - 1 : y - 3;
        EXPECT_EQ(grid.at(x, north),
                  region.depression ? demoDepressionLand::sample(50) : int16_t(50));
    }
}

// Samples of a degree: the tiles' blurred coast reaches a sample or two
// inland, beyond the coastal belt, and makes no depression there but land at
// 1 m, as the land polygons have it; one three samples inland does.
TEST(DemoShoreline, OnACoarseGridTheBlurredCoastIsNoDepression) {
    const std::vector<uint8_t> land = demoShoreline::landMask({box(0, -30, 90, 50)}, 360, 180);
    const std::vector<uint8_t> lakes(land.size(), 0);
    const demoKnownDepressions::Area known[] = {{0, 0, 5, 21}};
    demoReliefGrid grid(360, 180, 50);
    grid.set(180, 89, -300); // 0.5 E, 0.5 N
    grid.set(181, 79, -300); // 1.5 E, 10.5 N
    grid.set(183, 69, -300); // 3.5 E, 20.5 N
    demoShoreline::apply(grid, land, lakes, known);
    EXPECT_EQ(grid.at(180, 89), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(181, 79), demoShoreline::kCoastFloor);
    EXPECT_EQ(grid.at(183, 69), demoDepressionLand::sample(-300));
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
