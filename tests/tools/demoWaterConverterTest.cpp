// Natural Earth's lakes and rivers into the shapefiles of the demo's views.
#include "tools/demo/demoWaterConverter.h"
#include "tests/tools/shapeFileReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using Kind = demoPn2Reader::Kind;

// A square of the given side (degrees) with its south-west corner at the
// point, counter-clockwise and open, as the pn2 files store rings.
demoPath square(double lon, double lat, double side) {
    return {{lon, lat}, {lon + side, lat}, {lon + side, lat + side}, {lon, lat + side}};
}

} // namespace

TEST(DemoWaterConverter, LakeShoresRunClockwiseAroundTheirIslands) {
    // Both stored counter-clockwise, as a file may have them.
    const demoPn2Reader::Feature lake{
        3, {{Kind::Outer, square(0, 0, 2)}, {Kind::Inner, square(0.5, 0.5, 0.5)}}};
    const std::vector<demoPath> rings = demoWaterConverter::lakeRings(lake);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_LT(demoSignedArea2(rings[0]), 0) << "the shore clockwise";
    EXPECT_GT(demoSignedArea2(rings[1]), 0) << "the island counter-clockwise";
    for (const demoPath& ring : rings)
        EXPECT_EQ(ring.front(), ring.back()) << "closed";
    // 4 square degrees less a quarter at the equator: about 111 km a degree.
    EXPECT_NEAR(demoWaterConverter::areaKm2(rings), 3.75 * 111.3 * 111.3, 3.75 * 111.3 * 2);
    // The same at 60 degrees north covers half the ground.
    const demoPn2Reader::Feature north{4, {{Kind::Outer, square(0, 59, 2)}}};
    EXPECT_NEAR(demoWaterConverter::areaKm2(demoWaterConverter::lakeRings(north)),
                4 * 111.3 * 111.3 / 2, 4 * 111.3 * 8);
}

TEST(DemoWaterConverter, WritesAllLakesTheLargeOnesAndEveryRiverPart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A lake of about 12,000 km2 and one of about 120 km2; a river in two
    // parts and one crossing the antimeridian (split in two there).
    const std::vector<demoPn2Reader::Feature> lakes = {
        {11, {{Kind::Outer, square(30, -1, 1)}, {Kind::Inner, square(30.2, -0.8, 0.1)}}},
        {12, {{Kind::Outer, square(9, 47, 0.1)}}},
    };
    const std::vector<demoPn2Reader::Feature> rivers = {
        {21, {{Kind::Line, {{10, 50}, {11, 51}}}, {Kind::Line, {{12, 51}, {13, 52}}}}},
        {22, {{Kind::Line, {{179, 60}, {-179, 61}}}}},
    };
    demoWaterConverter converter;
    QString error;
    ASSERT_TRUE(converter.convert(lakes, rivers, dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(converter.counts().lakes, 2);
    EXPECT_EQ(converter.counts().largeLakes, 1);
    EXPECT_EQ(converter.counts().rivers, 4);

    const QDir out(dir.path());
    EXPECT_EQ(ShapeFileReader(out.filePath(QStringLiteral("lakes_50m"))).ids(),
              (std::vector<int>{11, 12}));
    EXPECT_EQ(ShapeFileReader(out.filePath(QStringLiteral("lakes_110m"))).ids(),
              std::vector<int>{11});
    // The shores as lines, one per ring, the island's too.
    EXPECT_EQ(ShapeFileReader(out.filePath(QStringLiteral("lakeshores_50m"))).ids(),
              (std::vector<int>{11, 11, 12}));
    const ShapeFileReader largeShores(out.filePath(QStringLiteral("lakeshores_110m")));
    EXPECT_EQ(largeShores.ids(), (std::vector<int>{11, 11}));
    ASSERT_NE(largeShores.shp, nullptr);
    SHPObject* shore = SHPReadObject(largeShores.shp, 0);
    ASSERT_NE(shore, nullptr);
    EXPECT_EQ(shore->nSHPType, SHPT_ARC);
    EXPECT_EQ(shore->nVertices, 5) << "the ring closed";
    SHPDestroyObject(shore);
    const ShapeFileReader riverFile(out.filePath(QStringLiteral("rivers_50m")));
    EXPECT_EQ(riverFile.ids(), (std::vector<int>{21, 21, 22, 22}));
    ASSERT_NE(riverFile.shp, nullptr);
    int type = 0;
    SHPGetInfo(riverFile.shp, nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(type, SHPT_ARC);
}

// The source carries a river on through a lake along the lake's centre line.
TEST(DemoWaterConverter, RiversStopAtALakesShoreAndGoOnWhereTheyLeaveIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A lake from 30 to 31 E, 1 S to the equator, with an island from 30.2
    // to 30.3 E; a river across it over the island, one flowing out of it
    // to the north and one wholly in it.
    const std::vector<demoPn2Reader::Feature> lakes = {
        {11, {{Kind::Outer, square(30, -1, 1)}, {Kind::Inner, square(30.2, -0.8, 0.1)}}}};
    const std::vector<demoPn2Reader::Feature> rivers = {
        {21, {{Kind::Line, {{29.5, -0.75}, {30.6, -0.75}, {31.5, -0.75}}}}},
        {22, {{Kind::Line, {{30.5, -0.5}, {30.5, 0.5}}}}},
        {23, {{Kind::Line, {{30.6, -0.6}, {30.7, -0.3}}}}},
    };
    demoWaterConverter converter;
    QString error;
    ASSERT_TRUE(converter.convert(lakes, rivers, dir.path(), &error)) << error.toStdString();

    const ShapeFileReader file(QDir(dir.path()).filePath(QStringLiteral("rivers_50m")));
    ASSERT_NE(file.shp, nullptr);
    EXPECT_EQ(file.ids(), (std::vector<int>{21, 21, 21, 22}));
    const demoPath expected[] = {{{29.5, -0.75}, {30, -0.75}},
                                 {{30.2, -0.75}, {30.3, -0.75}},
                                 {{31, -0.75}, {31.5, -0.75}},
                                 {{30.5, 0}, {30.5, 0.5}}};
    for (int record = 0; record < std::min(file.count(), 4); ++record) {
        SCOPED_TRACE(record);
        SHPObject* shape = SHPReadObject(file.shp, record);
        ASSERT_NE(shape, nullptr);
        const demoPath& line = expected[record];
        ASSERT_EQ(shape->nVertices, int(line.size()));
        for (int i = 0; i < shape->nVertices; ++i) {
            EXPECT_NEAR(shape->padfX[i], line[size_t(i)].lon, 1e-9);
            EXPECT_NEAR(shape->padfY[i], line[size_t(i)].lat, 1e-9);
        }
        SHPDestroyObject(shape);
    }
}

TEST(DemoWaterConverter, FailsWithoutAnyLake) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    demoWaterConverter converter;
    QString error;
    const std::vector<demoPn2Reader::Feature> rivers = {{1, {{Kind::Line, {{0, 0}, {1, 1}}}}}};
    EXPECT_FALSE(converter.convert({}, rivers, dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
}
