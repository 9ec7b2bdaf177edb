#include "tools/demo/demoRingSplitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

demoPath closed(demoPath ring) {
    ring.push_back(ring.front());
    return ring;
}

double totalArea(const std::vector<demoPath>& rings) {
    double sum = 0;
    for (const demoPath& ring : rings)
        sum += std::fabs(demoSignedArea2(ring)) / 2;
    return sum;
}

// Every result must be closed, inside [-180, 180] and free of edges that
// jump across the map; only the map's pole edges may be crossed in one go.
void expectMapSafe(const std::vector<demoPath>& rings) {
    for (const demoPath& ring : rings) {
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        for (size_t i = 0; i < ring.size(); ++i) {
            EXPECT_GE(ring[i].lon, -180.0);
            EXPECT_LE(ring[i].lon, 180.0);
            const bool alongPole =
                i > 0 && std::fabs(ring[i].lat) == 90 && ring[i].lat == ring[i - 1].lat;
            if (i > 0 && !alongPole) {
                EXPECT_LE(std::fabs(ring[i].lon - ring[i - 1].lon), 180.0);
            }
        }
    }
}

bool touchesLatitude(const std::vector<demoPath>& rings, double lat) {
    for (const demoPath& ring : rings)
        for (const demoLonLat& p : ring)
            if (p.lat == lat)
                return true;
    return false;
}

} // namespace

TEST(DemoRingSplitter, RingWithoutCrossingStaysAsItIs) {
    const demoPath ring = closed({{-10, -5}, {10, -5}, {10, 5}, {-10, 5}});
    const std::vector<demoPath> rings = demoRingSplitter::splitRing(ring);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0], ring);
}

TEST(DemoRingSplitter, RingCrossingTwiceSplitsAlongTheMeridian) {
    // 170 E to 170 W: ten degrees on each side of the antimeridian.
    const std::vector<demoPath> rings =
        demoRingSplitter::splitRing(closed({{170, 0}, {-170, 0}, {-170, 10}, {170, 10}}));
    expectMapSafe(rings);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_DOUBLE_EQ(totalArea(rings), 200.0);
    for (const demoPath& ring : rings) {
        EXPECT_DOUBLE_EQ(std::fabs(demoSignedArea2(ring)) / 2, 100.0);
        bool onMeridian = false;
        for (const demoLonLat& p : ring)
            onMeridian = onMeridian || std::fabs(p.lon) == 180.0;
        EXPECT_TRUE(onMeridian);
    }
}

TEST(DemoRingSplitter, ConcaveRingCrossingFourTimesGivesThreePieces) {
    // A "C" open to the east whose two arms reach across the antimeridian.
    const std::vector<demoPath> rings = demoRingSplitter::splitRing(closed(
        {{170, 0}, {-170, 0}, {-170, 3}, {175, 3}, {175, 7}, {-170, 7}, {-170, 10}, {170, 10}}));
    expectMapSafe(rings);
    EXPECT_EQ(rings.size(), 3u);
    EXPECT_NEAR(totalArea(rings), 20 * 10 - 15 * 4, 1e-9);
}

TEST(DemoRingSplitter, RingAroundAPoleClosesThroughIt) {
    struct Case {
        double lat;
        double pole;
    };
    for (const Case& c : {Case{-80, -90}, Case{75, 90}}) {
        demoPath ring;
        for (int lon = -150; lon <= 180; lon += 30)
            ring.push_back({double(lon), c.lat});
        const std::vector<demoPath> rings = demoRingSplitter::splitRing(closed(ring));
        expectMapSafe(rings);
        ASSERT_FALSE(rings.empty()) << c.lat;
        EXPECT_TRUE(touchesLatitude(rings, c.pole)) << c.lat;
        // The cap between the ring and the pole, in square degrees.
        EXPECT_NEAR(totalArea(rings), 360 * std::fabs(c.pole - c.lat), 1e-6) << c.lat;
    }
}

TEST(DemoRingSplitter, DegenerateRingsAreDropped) {
    const demoPath cases[] = {
        closed({{0, 0}, {1, 1}}),                 // two points
        closed({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), // on one line
        closed({{5, 5}, {5, 5}, {5, 5}}),         // one point
        closed({{179, 0}, {-179, 0}, {179, 0}}),  // a spike across the meridian
    };
    for (const demoPath& ring : cases)
        EXPECT_TRUE(demoRingSplitter::splitRing(ring).empty());
}

TEST(DemoRingSplitter, LineIsCutWhereItCrossesTheMeridian) {
    const std::vector<demoPath> parts =
        demoRingSplitter::splitLine({{170, 0}, {-170, 10}, {-160, 10}});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (demoPath{{170, 0}, {180, 5}}));
    EXPECT_EQ(parts[1], (demoPath{{-180, 5}, {-170, 10}, {-160, 10}}));
}

TEST(DemoRingSplitter, LineDropsCutArtefactsAlongMeridianAndPoles) {
    // Along -180 (a cut of the source) and along the south edge of the map.
    const std::vector<demoPath> parts = demoRingSplitter::splitLine(
        {{-170, -60}, {-180, -65}, {-180, -70}, {-175, -89.999}, {170, -89.999}, {160, -85}});
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (demoPath{{-170, -60}, {-180, -65}}));
    EXPECT_EQ(parts[1], (demoPath{{-180, -70}, {-175, -89.999}}));
    EXPECT_EQ(parts[2], (demoPath{{170, -89.999}, {160, -85}}));

    // A cut whose points the source writes now as +180, now as -180 (as the
    // TopoJSON does around Fiji and Wrangel Island).
    const std::vector<demoPath> flipped =
        demoRingSplitter::splitLine({{179, -16.5}, {180, -16.54}, {-180, -16.49}, {-179, -16.4}});
    ASSERT_EQ(flipped.size(), 2u);
    EXPECT_EQ(flipped[0], (demoPath{{179, -16.5}, {180, -16.54}}));
    EXPECT_EQ(flipped[1], (demoPath{{-180, -16.49}, {-179, -16.4}}));
}
