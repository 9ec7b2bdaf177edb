#include "tools/demo/demoWorldConverter.h"
#include "tests/tools/shapeFileReader.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoCountryNames.h"
#include "tools/demo/demoPoliticalMap.h"
#include "tools/demo/demoTopology.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Two square countries side by side (0..2 and 2..4 degrees east, 0..2 north)
// sharing the arc at 2 E; quantised with a step of 0.5 degrees and
// delta-coded. Arc 0 is the shared edge (2,0)->(2,2); arc 1 runs round the
// west country from (2,2) back to (2,0); arc 2 round the east country from
// (2,0) to (2,2).
const char kTopology[] = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.5], "translate": [0, 0]},
  "arcs": [
    [[4, 0], [0, 4]],
    [[4, 4], [-4, 0], [0, -4], [4, 0]],
    [[4, 0], [4, 0], [0, 4], [-4, 0]]
  ],
  "objects": {
    "countries": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "arcs": [[0, 1]], "id": "276", "properties": {"name": "Germany"}},
      {"type": "Polygon", "arcs": [[2, -1]], "properties": {"name": "N. Cyprus"}}
    ]},
    "land": {"type": "GeometryCollection", "geometries": [
      {"type": "Polygon", "arcs": [[1, 2]]}
    ]}
  }
})";

const char kCodes[] = R"([["DE", "DEU", "276", "ISO 3166-2:DE"]])";
const char kGerman[] = R"({"locale": "de", "countries": {"DE": "Deutschland"}})";

} // namespace

TEST(DemoTopology, DecodesDeltaArcsAndStitchesReversedReferences) {
    demoTopology topology;
    ASSERT_TRUE(topology.load(QByteArray(kTopology)));
    ASSERT_EQ(topology.arcCount(), 3);
    EXPECT_EQ(topology.arc(1), (demoPath{{2, 2}, {0, 2}, {0, 0}, {2, 0}}));
    const std::vector<demoTopoGeometry> countries =
        topology.geometries(QStringLiteral("countries"));
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries[0].id, QStringLiteral("276"));
    EXPECT_EQ(countries[1].name, QStringLiteral("N. Cyprus"));
    // Arc 2, then arc 0 backwards: the joint point appears once.
    EXPECT_EQ(topology.stitch({2, -1}), (demoPath{{2, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 0}}));
}

TEST(DemoTopology, RejectsArcReferencesOutsideTheArcs) {
    QByteArray json(kTopology);
    json.replace("[[2, -1]]", "[[2, -4]]"); // ~(-4) = 3: there are three arcs
    demoTopology topology;
    QString error;
    EXPECT_FALSE(topology.load(json, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(topology.load(QByteArray("{\"type\": \"Feature\"}")));
    EXPECT_FALSE(topology.load(QByteArray("not json")));
}

TEST(DemoWorldConverter, WritesCountriesLandBordersAndCoasts) {
    demoTopology topology;
    ASSERT_TRUE(topology.load(QByteArray(kTopology)));
    demoCountryNames names;
    ASSERT_TRUE(names.load(QByteArray(kCodes), QByteArray(kGerman)));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    demoCountryColoring coloring;
    coloring.add(topology);
    ASSERT_TRUE(coloring.run());
    demoWorldConverter converter(names, coloring);
    ASSERT_TRUE(converter.convert(topology, dir.path(), QStringLiteral("t")));

    ShapeFileReader countries(dir.filePath(QStringLiteral("countries_t")));
    ASSERT_EQ(countries.count(), 2);
    const int nameField = DBFGetFieldIndex(countries.dbf, "DISP_NAME");
    EXPECT_STREQ(DBFReadStringAttribute(countries.dbf, 0, nameField), "Deutschland");
    EXPECT_STREQ(DBFReadStringAttribute(countries.dbf, 1, nameField), "Nordzypern");
    EXPECT_EQ(DBFReadIntegerAttribute(countries.dbf, 0, DBFGetFieldIndex(countries.dbf, "ID")),
              276);
    EXPECT_STREQ(
        DBFReadStringAttribute(countries.dbf, 0, DBFGetFieldIndex(countries.dbf, "ISO_A2")), "DE");
    // The neighbours' colours on the political map: the first two.
    const int colorField = DBFGetFieldIndex(countries.dbf, "FARBE");
    EXPECT_EQ((std::set<int>{DBFReadIntegerAttribute(countries.dbf, 0, colorField),
                             DBFReadIntegerAttribute(countries.dbf, 1, colorField)}),
              (std::set<int>{1, 2}));
    // Exterior rings are written clockwise.
    SHPObject* shape = SHPReadObject(countries.shp, 0);
    ASSERT_NE(shape, nullptr);
    demoPath ring;
    for (int i = 0; i < shape->nVertices; ++i)
        ring.push_back({shape->padfX[i], shape->padfY[i]});
    SHPDestroyObject(shape);
    EXPECT_LT(demoSignedArea2(ring), 0);

    // The shared edge is the one border, naming both countries (Northern
    // Cyprus has no code); the two outer arcs are coasts of one each.
    ShapeFileReader borders(dir.filePath(QStringLiteral("borders_t")));
    ASSERT_EQ(borders.count(), 1);
    EXPECT_STREQ(DBFReadStringAttribute(borders.dbf, 0, DBFGetFieldIndex(borders.dbf, "LAND1")),
                 "DE");
    EXPECT_STREQ(DBFReadStringAttribute(borders.dbf, 0, DBFGetFieldIndex(borders.dbf, "LAND2")),
                 "");
    ShapeFileReader coasts(dir.filePath(QStringLiteral("coasts_t")));
    ASSERT_EQ(coasts.count(), 2);
    const int coastCountry = DBFGetFieldIndex(coasts.dbf, "LAND");
    EXPECT_STREQ(DBFReadStringAttribute(coasts.dbf, 0, coastCountry), "DE");
    EXPECT_STREQ(DBFReadStringAttribute(coasts.dbf, 1, coastCountry), "");
    EXPECT_EQ(ShapeFileReader(dir.filePath(QStringLiteral("land_t"))).count(), 1);
    EXPECT_EQ(converter.counts().countries, 2);
}

// An island that the topology cuts at the antimeridian into a western and an
// eastern piece, each closed along the meridian by a cut edge; the western
// cut's points are written now as +180, now as -180, as world-atlas writes
// those of Fiji and Wrangel Island.
TEST(DemoWorldConverter, CutEdgesAtTheAntimeridianAreNoCoasts) {
    const char island[] = R"({
      "type": "Topology",
      "arcs": [
        [[180, -17], [179, -17], [179, -16], [-180, -16]],
        [[-180, -16], [180, -17]],
        [[-180, -17], [-179, -17], [-179, -16], [-180, -16]],
        [[-180, -16], [-180, -17]]
      ],
      "objects": {
        "countries": {"type": "GeometryCollection", "geometries": [
          {"type": "MultiPolygon", "arcs": [[[0, 1]], [[2, 3]]], "id": "242",
           "properties": {"name": "Fiji"}}
        ]},
        "land": {"type": "MultiPolygon", "arcs": [[[0, 1]], [[2, 3]]]}
      }
    })";
    demoTopology topology;
    ASSERT_TRUE(topology.load(QByteArray(island)));
    demoCountryNames names;
    ASSERT_TRUE(names.load(QByteArray(kCodes), QByteArray(kGerman)));
    demoCountryColoring coloring;
    coloring.add(topology);
    ASSERT_TRUE(coloring.run());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    demoWorldConverter converter(names, coloring);
    ASSERT_TRUE(converter.convert(topology, dir.path(), QStringLiteral("t")));

    // The two shores, each ending on the meridian; no line runs along it.
    ShapeFileReader coasts(dir.filePath(QStringLiteral("coasts_t")));
    ASSERT_EQ(coasts.count(), 2);
    for (int record = 0; record < coasts.count(); ++record) {
        SHPObject* shape = SHPReadObject(coasts.shp, record);
        ASSERT_NE(shape, nullptr);
        for (int i = 1; i < shape->nVertices; ++i)
            EXPECT_FALSE(std::fabs(shape->padfX[i - 1]) == 180 && std::fabs(shape->padfX[i]) == 180)
                << "record " << record << " runs along the meridian at latitude "
                << shape->padfY[i];
        SHPDestroyObject(shape);
    }
}

TEST(DemoWorldConverter, CountriesWithANumberBecomeSearchEntries) {
    demoTopology topology;
    ASSERT_TRUE(topology.load(QByteArray(kTopology)));
    demoCountryNames names;
    ASSERT_TRUE(names.load(QByteArray(kCodes), QByteArray(kGerman)));
    const std::vector<demoPlaceConverter::Place> entries =
        demoWorldConverter::searchEntries(topology, names);
    ASSERT_EQ(entries.size(), 1u) << "Northern Cyprus has no number";
    const demoPlaceConverter::Place& germany = entries[0];
    EXPECT_EQ(germany.id, 276);
    EXPECT_EQ(germany.name, QByteArray("Deutschland"));
    EXPECT_EQ(germany.country, QByteArray("Staat"));
    EXPECT_EQ(germany.layer, QByteArray("staaten"));
    EXPECT_EQ(germany.placeClass, 0);
    // The centre of the square from 0 to 2 degrees.
    EXPECT_EQ(germany.lon1e7, 10000000);
    EXPECT_EQ(germany.lat1e7, 10000000);
    EXPECT_EQ(germany.zoom, demoWorldConverter::zoomForExtent(2 * 6375000 * M_PI / 180));
}

TEST(DemoWorldConverter, ZoomShowsTheWholeCountryWithinLimits) {
    const struct {
        double metres;
        int32_t zoom;
    } cases[] = {{900e3, 6000000}, {1000, 1500000}, {20e6, 60000000}};
    for (const auto& c : cases)
        EXPECT_EQ(demoWorldConverter::zoomForExtent(c.metres), c.zoom) << c.metres;
}

// The political overview image: each country in the colour of its number,
// the sea around them in the sea's.
TEST(DemoPoliticalMap, CountriesInTheirColoursOnTheSea) {
    demoTopology topology;
    ASSERT_TRUE(topology.load(QByteArray(kTopology)));
    demoCountryColoring coloring;
    coloring.add(topology);
    ASSERT_TRUE(coloring.run());
    // Two pixels per degree: the squares' middles are (1, 1) and (3, 1).
    const QImage map = demoPoliticalMap::worldMap(topology, coloring, QSize(720, 360));
    ASSERT_EQ(map.size(), QSize(720, 360));
    const auto pixelAt = [&map](double lon, double lat) {
        return map.pixel(int((lon + 180) * 2), int((90 - lat) * 2)) & 0xFFFFFF;
    };
    const auto colorOf = [&coloring](const char* name) {
        return demoCountryColoring::color(coloring.colorOf(QString::fromLatin1(name))).rgb() &
               0xFFFFFF;
    };
    EXPECT_EQ(pixelAt(1, 1), colorOf("Germany"));
    EXPECT_EQ(pixelAt(3, 1), colorOf("N. Cyprus"));
    EXPECT_NE(pixelAt(1, 1), pixelAt(3, 1));
    const QRgb sea = demoCountryColoring::seaColor().rgb() & 0xFFFFFF;
    for (const auto& [lon, lat] :
         {std::pair{-100.0, 10.0}, std::pair{2.0, 3.0}, std::pair{5.0, 1.0}})
        EXPECT_EQ(pixelAt(lon, lat), sea) << lon << ", " << lat;
}
