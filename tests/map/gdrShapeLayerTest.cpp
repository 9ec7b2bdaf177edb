// Shape layers from shapefiles written by shapelib to a reloaded database:
// import, compile into the tiles of the stage, and the objects read back.
#include "shapeFixture.h"

#include "core/gdrPathResolver.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrShapeObject.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "tests/fifoStandIn.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <shapefil.h>

using namespace Qt::StringLiterals;

namespace {

// 1u << 23 is 8388608, so the grid value of longitude 0 or latitude 0, which is 8388607, still
// falls in the west column or the north row.
constexpr uint32_t kHalf = 1u << 23; // the first east column and south row of stage 1
// A coordinate that is no number: toWorld and geoToInternal refuse it, and the compile tests
// expect shapes holding it to be left out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The world grid of the stored data, worked out here on its own.
uint32_t gridX(double longitude) {
    // Shifts -180 to 0 and scales so that 360 degrees span 360 x 46603.375 = 16777215 units,
    // truncates toward zero and holds the result to 0..16777215. Example: longitude 16.37 gives
    // 196.37 x 46603.375, about 9151504.75, so 9151504, which is at or above kHalf and so in the
    // east column.
    return uint32_t(std::clamp(std::trunc((longitude + 180) * 46603.375), 0.0, 16777215.0));
}
uint32_t gridY(double latitude) {
    // Counts down from the north pole, with 180 degrees spanning 16777215 units, and uses the same
    // truncation and holding. Example: latitude 48.21 gives 41.79 x 93206.75, about 3895110.08, so
    // 3895110, which is below kHalf and so in the north row; latitude 90 gives 0.
    return uint32_t(std::clamp(std::trunc((90 - latitude) * 93206.75), 0.0, 16777215.0));
}

using Vertex = std::pair<uint32_t, uint32_t>;

// One run or contour as the object stores it: a vertex count, then the bounds in the order minX,
// maxX, minY, maxY, then the vertices as x, y pairs. The bounds are read as stored and not
// computed here.
struct Part {
    std::vector<Vertex> vertices;
    int32_t minX, maxX, minY, maxY;
};

// One object as the layout says: a pool offset per text field, then the
// geometry; read without the engine's object reader.
struct Object {
    // The tile the object was found in; cellOf turns it into a stage 1 cell.
    const gdrTile* tile = nullptr;
    // One text per text field, in field order, looked up with db.textAt from the stored offsets.
    std::vector<QByteArray> texts;
    // Only point layers fill point; polyline and polygon layers fill parts instead.
    Vertex point{};
    std::vector<Part> parts;
};

// Reads four bytes at p as a little-endian signed integer; every word of the object layout is read
// this way.
int32_t int32At(const uint8_t* p) {
    return qFromLittleEndian<int32_t>(p);
}

// Every object of a layer in the tiles of its stage, tile by tile.
std::vector<Object> objectsOf(gdrDatabase& db, const char* name) {
    // Searches the groups in order and stops at the first one that has a layer of this name.
    gdrLayer* layer = nullptr;
    for (int32_t g = 0; g < db.groupCount() && !layer; ++g)
        layer = db.groupAt(g)->findLayer(name);
    // A missing layer fails the test and yields no objects, so the caller's count checks fail
    // instead of dereferencing null.
    EXPECT_NE(layer, nullptr) << name;
    if (!layer)
        return {};
    // Each field whose dbType is kColumn puts one 4-byte text offset at the head of every object;
    // the comparison adds 0 or 1.
    int32_t texts = 0;
    for (int32_t i = 0; i < layer->fieldCount(); ++i)
        texts += layer->fieldAt(i)->dbType == gdrField::kColumn;
    gdrStage* stage = layer->stage();
    std::vector<Object> out;
    for (int32_t t = 0; t < stage->tileCount(); ++t) {
        gdrTile* tile = stage->tileAt(t);
        // A tile with a negative data position holds nothing and is not loaded.
        if (tile->dataFpos() < 0)
            continue;
        // The tile must be loaded before its objects can be walked.
        EXPECT_TRUE(stage->loadTile(tile));
        // firstObject starts a walk over the objects of the layer's block in this tile, and
        // nextObject, which takes no argument, continues that walk until it yields null.
        for (const uint8_t* p = tile->firstObject(layer->blockId()); p; p = tile->nextObject()) {
            // objectLimit bounds this object's bytes; after the parse, the read position must not
            // have passed it.
            const uint8_t* end = p + tile->objectLimit();
            Object& object = out.emplace_back();
            object.tile = tile;
            for (int32_t i = 0; i < texts; ++i, p += 4)
                object.texts.emplace_back(db.textAt(int32At(p)));
            // A point object ends with x and then y, 8 bytes after the texts.
            if (layer->dataType() == gdrLayer::kPoints) {
                object.point = {uint32_t(int32At(p)), uint32_t(int32At(p + 4))};
                EXPECT_LE(p + 8, end);
                continue;
            }
            // Other objects hold a run count, then for each run a vertex count and four bounds (20
            // bytes together) followed by 8 bytes per vertex. Example: one run of two vertices
            // takes 4 + 20 + 16 = 40 bytes after the texts.
            const int32_t count = int32At(p);
            p += 4;
            for (int32_t k = 0; k < count; ++k) {
                Part& part = object.parts.emplace_back();
                const int32_t n = int32At(p);
                part.minX = int32At(p + 4);
                part.maxX = int32At(p + 8);
                part.minY = int32At(p + 12);
                part.maxY = int32At(p + 16);
                p += 20;
                for (int32_t v = 0; v < n; ++v, p += 8)
                    part.vertices.emplace_back(uint32_t(int32At(p)), uint32_t(int32At(p + 4)));
            }
            // The counts read above must have kept the parse within the object's limit.
            EXPECT_LE(p, end);
        }
    }
    return out;
}

// Stage 1 cells by their column and row (0 west / north, 1 east / south).
std::pair<int, int> cellOf(const gdrTile* tile) {
    // Compares the tile's west and north edges with kHalf: on the 2 x 2 stage the west and north
    // tiles start below it, and the east and south tiles start at or above it.
    return {tile->x0() >= kHalf, tile->y0() >= kHalf};
}

// The source vertices in grid units, in file order across parts.
std::vector<Vertex> gridVertices(const ShapeSource& shape) {
    // Indices into this flattened list are what the polyline test's runs name; the indices
    // continue across parts, so the second part of "zweiteilig" is 2 and 3.
    std::vector<Vertex> out;
    for (const ShapeSource::Ring& part : shape.parts)
        for (const auto& [lon, lat] : part)
            out.emplace_back(gridX(lon), gridY(lat));
    return out;
}

// Even-odd containment of a point in contours.
bool inside(const std::vector<std::vector<std::pair<double, double>>>& rings, double x, double y) {
    // Casts a ray toward +x from (x, y) and flips for every contour edge it crosses, so a point
    // inside both an outer contour and a hole counts as outside. The test (yi > y) != (yj > y)
    // skips horizontal edges, so yj - yi is never zero in the division. Because j starts at the
    // last vertex, each contour closes without a repeated point.
    bool in = false;
    for (const auto& ring : rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const auto [xi, yi] = ring[i];
            const auto [xj, yj] = ring[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
    }
    return in;
}

class ShapeCompileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(fixture.isValid()); }

    // Compiles one group of the given layers into a two-stage map (the
    // layers on stage 1, 2 x 2 tiles) and loads it.
    void compile(const QByteArray& layers) {
        QString error;
        // ASSERT in this helper returns only from the helper; the calling test goes on, and its
        // later checks on the objects fail.
        ASSERT_TRUE(map.compile(shapeGroupBlock(0, "shapes", layers), &error))
            << error.toStdString();
        ASSERT_TRUE(map.load(db));
    }

    // Declared before map, which is built from it, so it is constructed first.
    MapFixture fixture;
    NotifierRecorder notifier;
    // Two stages; the layers that compile passes in go on stage 1.
    ShapeMap map{fixture, 2};
    // Filled by map.load in compile; objectsOf reads from it.
    gdrDatabase db;
};

// ---------------------------------------------------------------- conversions

TEST(ShapeConversions, WorldGridAndInternalAngles) {
    // x and y start at 7 in every case, so the NaN and infinite cases show that a failing toWorld
    // writes neither output. 181 and -95 are accepted and held to the grid's edges.
    const struct {
        double lon, lat;
        bool ok;
        uint32_t x, y;
    } world[] = {
        {180, 90, true, 16777215, 0},         // the last column, the north pole row
        {-180, -90, true, 0, 16777215},       //
        {0, 0, true, 8388607, 8388607},       // 180 x 46603.375 = 8388607.5
        {181, -95, true, 16777215, 16777215}, // held to the world
        {kNaN, 0, false, 7, 7},
        {0, INFINITY, false, 7, 7},
    };
    for (const auto& c : world) {
        uint32_t x = 7;
        uint32_t y = 7;
        EXPECT_EQ(gdrShapeLayer::toWorld(c.lon, c.lat, x, y), c.ok) << c.lon << "," << c.lat;
        EXPECT_EQ(x, c.x) << c.lon;
        EXPECT_EQ(y, c.y) << c.lat;
    }
    // geoToInternal shifts longitude by 180 degrees and turns both angles into radians: -180
    // becomes 0, 90 becomes 270 degrees (1.5 pi), and latitude keeps its sign.
    constexpr double pi = std::numbers::pi;
    double lon = 9;
    double lat = 9;
    EXPECT_TRUE(gdrShapeLayer::geoToInternal(-180, 90, lon, lat));
    EXPECT_DOUBLE_EQ(lon, 0);
    EXPECT_DOUBLE_EQ(lat, pi / 2);
    EXPECT_TRUE(gdrShapeLayer::geoToInternal(90, -45, lon, lat));
    EXPECT_DOUBLE_EQ(lon, 1.5 * pi);
    EXPECT_DOUBLE_EQ(lat, -pi / 4);
    // Unlike toWorld, this refuses values just past the range, and the outputs keep their 9.
    for (const auto& [badLon, badLat] : {std::pair{180.5, 0.0}, {0.0, -90.5}, {kNaN, 0.0}}) {
        lon = 9;
        lat = 9;
        EXPECT_FALSE(gdrShapeLayer::geoToInternal(badLon, badLat, lon, lat));
        EXPECT_EQ(lon, 9);
        EXPECT_EQ(lat, 9);
    }
}

// ---------------------------------------------------------------- import

TEST_F(ShapeCompileTest, ImportTakesTheTableColumnsAndTheShapeCount) {
    // Two points with the text columns NAME and ART; the braces nest shape list, shape, part list,
    // part and vertex.
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME", "ART"},
                               {{{{{1, 2}}}, {"A", "x"}}, {{{{3, 4}}}, {"B", "y"}}}));
    gdrLayerGroup* group = db.newGroup();
    // importDataSet chooses the layer kind from the file: a point file gives a points layer with
    // one record per shape.
    gdrLayer* layer = group->importDataSet(fixture.path(u"orte.shp"_s).constData());
    ASSERT_NE(layer, nullptr) << group->importError().toStdString();
    EXPECT_EQ(layer->dataType(), gdrLayer::kPoints);
    EXPECT_EQ(layer->recordCount(), 2);
    struct Expected {
        const char* name;
        int32_t dbType, type, rowOffset, size, origType;
    };
    // The two text columns take row offsets 0 and 4 and report size 40; the geometry field follows
    // at 8 with size 0. Type, dbType and origType are compared as plain numbers.
    const Expected expected[] = {
        {"NAME", 2, 0, 0, 40, 2}, {"ART", 2, 0, 4, 40, 2}, {"GEOM", 3, 5, 8, 0, 1}};
    ASSERT_EQ(layer->fieldCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const gdrField& f = *layer->fieldAt(i);
        EXPECT_STREQ(f.name.text(), expected[i].name);
        EXPECT_EQ(f.dbType, expected[i].dbType) << i;
        EXPECT_EQ(f.type, expected[i].type) << i;
        EXPECT_EQ(f.rowOffset, expected[i].rowOffset) << i;
        EXPECT_EQ(f.size, expected[i].size) << i;
        EXPECT_EQ(f.origType, expected[i].origType) << i;
    }

    // A polygon file does not import into a point layer; a shapefile
    // without its table does not import at all.
    ASSERT_TRUE(writeShapefile(fixture, u"seen"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{0, 0}, {1, 0}, {1, 1}}}, {"S"}}}));
    // A layer of a fixed kind refuses a file of another shape type.
    gdrPointLayer points;
    EXPECT_FALSE(points.import(fixture.path(u"seen.shp"_s).constData()));
    // Without its .dbf, the same file that imported above now fails the group import.
    ASSERT_TRUE(QFile::remove(fixture.dir() + u"/orte.dbf"_s));
    EXPECT_EQ(group->importDataSet(fixture.path(u"orte.shp"_s).constData()), nullptr);
}

// A FIFO in place of a part of the shapefile would make the import wait for
// a writer; it imports nothing, as when that part is missing.
TEST_F(ShapeCompileTest, AFifoInPlaceOfAShapefilePartImportsNothing) {
    for (const QString& part : {u"orte.shp"_s, u"orte.shx"_s, u"orte.dbf"_s}) {
        SCOPED_TRACE(part.toStdString());
        // The shapefile is written anew in each pass, and only then is one of its three parts
        // replaced.
        ASSERT_TRUE(
            writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, {{{{{1, 2}}}, {"A"}}}));
        FifoStandIn fifo(fixture.dir() + u'/' + part);
        ASSERT_TRUE(fifo.isValid());
        // A new group per pass, so each pass starts from an empty group.
        gdrLayerGroup* group = db.newGroup();
        EXPECT_EQ(group->importDataSet(fixture.path(u"orte.shp"_s).constData()), nullptr);
        gdrPointLayer points;
        // The direct point import must refuse the FIFO as well.
        EXPECT_FALSE(points.import(fixture.path(u"orte.shp"_s).constData()));
        EXPECT_EQ(fifo.released(), 0) << "the import waited on the FIFO";
    }
}

// ---------------------------------------------------------------- points

TEST_F(ShapeCompileTest, PointsGoToTheTileOfTheirCell) {
    struct Place {
        double lon, lat;
        const char* name;
        bool deleted;
    };
    // Ostrand and Nordpol sit on the world's east and north edges. Geloescht is a deleted record,
    // which is still compiled. Ungueltig has a NaN longitude and is left out.
    const Place places[] = {
        {16.37, 48.21, "Wien", false},  {18.42, -33.92, "Kapstadt", false},
        {180, 0, "Ostrand", false},     {0, 90, "Nordpol", false},
        {-100, -40, "Geloescht", true}, {kNaN, 10, "Ungueltig", false},
    };
    std::vector<ShapeSource> shapes;
    // Every place gets ART "  Ort  ", so the trimming of texts shows.
    for (const Place& p : places)
        shapes.push_back({{{{p.lon, p.lat}}}, {p.name, "  Ort  "}, p.deleted});
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME", "ART"}, shapes));
    compile(shapeLayerBlock("orte", gdrLayer::kPoints, 1));

    const std::vector<Object> objects = objectsOf(db, "orte");
    std::map<QByteArray, const Object*> byName;
    for (const Object& o : objects) {
        ASSERT_EQ(o.texts.size(), 2u);
        EXPECT_EQ(o.texts[1], "Ort") << "texts are trimmed";
        byName[o.texts[0]] = &o;
    }
    // The six places minus the NaN one; the deleted record is among the five.
    EXPECT_EQ(objects.size(), 5u) << "the point that is no number is left out";
    EXPECT_EQ(byName.count("Ungueltig"), 0u);
    EXPECT_EQ(map.objectCount("orte"), 5);
    for (const Place& p : places) {
        if (std::isnan(p.lon))
            continue;
        const Object* o = byName[p.name];
        ASSERT_NE(o, nullptr) << p.name;
        // The expected cell comes from the grid value and kHalf. Example: Wien gives x 9151504 and
        // y 3895110, so column 1, row 0.
        const Vertex expected{gridX(p.lon), gridY(p.lat)};
        EXPECT_EQ(o->point, expected) << p.name;
        EXPECT_EQ(cellOf(o->tile),
                  std::make_pair(int(expected.first >= kHalf), int(expected.second >= kHalf)))
            << p.name;
    }
    // 180 gives exactly 360 x 46603.375 = 16777215, the last column, and latitude 90 gives row 0.
    EXPECT_EQ(byName["Ostrand"]->point.first, 16777215u);
    EXPECT_EQ(byName["Nordpol"]->point.second, 0u);
}

// ---------------------------------------------------------------- polylines

TEST_F(ShapeCompileTest, PolylinesKeepTheRunsThatMayCrossEachTile) {
    // A run is a stretch of consecutive source vertices kept whole, including its endpoints
    // outside the tile. Each stored vertex therefore equals a source vertex and can be found by
    // equality.
    struct Line {
        const char* name;
        ShapeSource::Ring part0, part1;
        // Per cell (column, row): the runs as indices into the line's vertices.
        std::map<std::pair<int, int>, std::vector<std::vector<int>>> runs;
    };
    // For "quer", cell (1,0) gets the whole line because its first segment enters that tile and
    // its second leaves it; cell (0,1) gets nothing. For "datumsgrenze", the segment from 170 to
    // -170 spans the grid's width between them, so both southern tiles hold it.
    const Line lines[] = {
        {"quer",
         {{-90, 45}, {90, 45}, {90, -45}},
         {},
         {{{0, 0}, {{0, 1}}}, {{1, 0}, {{0, 1, 2}}}, {{1, 1}, {{1, 2}}}}},
        // Leaves the north-west tile and comes back: two runs there.
        {"schleife",
         {{-90, 45}, {-45, 45}, {45, 45}, {135, 45}, {45, 60}, {-45, 60}, {-90, 60}},
         {},
         {{{0, 0}, {{0, 1, 2}, {4, 5, 6}}}, {{1, 0}, {{1, 2, 3, 4, 5}}}}},
        // Over the antimeridian: the long segment may cross both southern tiles.
        {"datumsgrenze",
         {{170, -30}, {-170, -30}, {-160, -40}},
         {},
         {{{0, 1}, {{0, 1, 2}}}, {{1, 1}, {{0, 1}}}}},
        // Two parts stay two parts: nothing joins their ends.
        {"zweiteilig",
         {{-120, 50}, {-100, 50}},
         {{100, -50}, {120, -50}},
         {{{0, 0}, {{0, 1}}}, {{1, 1}, {{2, 3}}}}},
    };
    std::vector<ShapeSource> shapes;
    for (const Line& line : lines) {
        // The second part is added only when the line has one.
        ShapeSource shape{{line.part0}, {line.name}};
        if (!line.part1.empty())
            shape.parts.push_back(line.part1);
        shapes.push_back(shape);
    }
    ASSERT_TRUE(writeShapefile(fixture, u"fluesse"_s, SHPT_ARC, {"NAME"}, shapes));
    compile(shapeLayerBlock("fluesse", gdrLayer::kPolylines, 1));

    const std::vector<Object> objects = objectsOf(db, "fluesse");
    size_t expectedObjects = 0;
    for (size_t l = 0; l < std::size(lines); ++l) {
        const Line& line = lines[l];
        // A stored vertex that matches no source vertex gets index size(), which matches no
        // expected run.
        const std::vector<Vertex> source = gridVertices(shapes[l]);
        std::map<std::pair<int, int>, std::vector<std::vector<int>>> found;
        for (const Object& o : objects) {
            if (o.texts[0] != line.name)
                continue;
            for (const Part& run : o.parts) {
                std::vector<int> indices;
                for (const Vertex& v : run.vertices)
                    indices.push_back(
                        int(std::find(source.begin(), source.end(), v) - source.begin()));
                // Runs in one cell collect in stored order, so a cell with two runs, as in
                // "schleife", must hold them in that order.
                found[cellOf(o.tile)].push_back(indices);
                // Each run carries the bounds of its own vertices.
                const auto [minX, maxX] = std::minmax_element(
                    run.vertices.begin(), run.vertices.end(),
                    [](const Vertex& a, const Vertex& b) { return a.first < b.first; });
                const auto [minY, maxY] = std::minmax_element(
                    run.vertices.begin(), run.vertices.end(),
                    [](const Vertex& a, const Vertex& b) { return a.second < b.second; });
                EXPECT_EQ(run.minX, int32_t(minX->first)) << line.name;
                EXPECT_EQ(run.maxX, int32_t(maxX->first)) << line.name;
                EXPECT_EQ(run.minY, int32_t(minY->second)) << line.name;
                EXPECT_EQ(run.maxY, int32_t(maxY->second)) << line.name;
            }
        }
        EXPECT_EQ(found, line.runs) << line.name;
        // There is one object per line and cell, with the runs as that object's parts, so each
        // cell adds one object: 3 + 2 + 2 + 2 = 9 in all.
        expectedObjects += line.runs.size();
    }
    EXPECT_EQ(objects.size(), expectedObjects);
    EXPECT_EQ(map.objectCount("fluesse"), int(expectedObjects));
}

// ---------------------------------------------------------------- polygons

TEST_F(ShapeCompileTest, PolygonsWithHolesAreCutAtTileEdges) {
    // A ring around the meeting point of the four tiles, and an island in one.
    const ShapeSource ring{{{{-60, 30}, {60, 30}, {60, -30}, {-60, -30}},
                            {{-20, 10}, {-20, -10}, {20, -10}, {20, 10}}},
                           {"Ring"}};
    // The island lies wholly in the north-east tile and stays one piece.
    const ShapeSource island{{{{100, 20}, {120, 20}, {110, 5}}}, {"Insel"}};
    ASSERT_TRUE(writeShapefile(fixture, u"seen"_s, SHPT_POLYGON, {"NAME"}, {ring, island}));
    compile(shapeLayerBlock("seen", gdrLayer::kPolygons, 1));

    // The ring reaches all four tiles, with each piece in an object of its own.
    const std::vector<Object> objects = objectsOf(db, "seen");
    ASSERT_EQ(objects.size(), 5u) << "four pieces of the ring and the island";
    EXPECT_EQ(map.objectCount("seen"), 5);
    for (const auto& [shape, name] : {std::pair{&ring, "Ring"}, {&island, "Insel"}}) {
        // The source contours in grid units, outer contour and hole alike, for the even-odd test.
        std::vector<std::vector<std::pair<double, double>>> source;
        for (const ShapeSource::Ring& part : shape->parts) {
            auto& contour = source.emplace_back();
            for (const auto& [lon, lat] : part)
                contour.emplace_back(gridX(lon), gridY(lat));
        }
        int pieces = 0;
        for (const Object& o : objects) {
            if (o.texts[0] != name)
                continue;
            ++pieces;
            std::vector<std::vector<std::pair<double, double>>> contours;
            for (const Part& part : o.parts) {
                auto& contour = contours.emplace_back();
                for (const Vertex& v : part.vertices) {
                    contour.emplace_back(v.first, v.second);
                    // Each piece is clipped: its vertices lie within their part's bounds and
                    // within the tile's edges, both inclusive.
                    EXPECT_TRUE(part.minX <= int32_t(v.first) && int32_t(v.first) <= part.maxX);
                    EXPECT_TRUE(part.minY <= int32_t(v.second) && int32_t(v.second) <= part.maxY);
                    EXPECT_TRUE(o.tile->x0() <= v.first && v.first <= o.tile->x1());
                    EXPECT_TRUE(o.tile->y0() <= v.second && v.second <= o.tile->y1());
                }
            }
            // Inside the tile the piece covers exactly what the shape covers.
            for (double fy = 0.013; fy < 1; fy += 0.0491) {
                for (double fx = 0.017; fx < 1; fx += 0.0493) {
                    // fy runs from 0.013 in steps of 0.0491 and fx from 0.017 in steps of 0.0493,
                    // giving 21 rows and 20 columns: 420 samples strictly inside the tile.
                    const double x = o.tile->x0() + fx * (o.tile->x1() - o.tile->x0());
                    const double y = o.tile->y0() + fy * (o.tile->y1() - o.tile->y0());
                    // ASSERT_EQ stops the test at the first sample where the piece and the source
                    // disagree.
                    ASSERT_EQ(inside(contours, x, y), inside(source, x, y))
                        << name << " at " << x << "," << y;
                }
            }
        }
        // The ring must split into four pieces and the island must stay one.
        EXPECT_EQ(pieces, shape == &ring ? 4 : 1) << name;
    }
}

// ---------------------------------------------------------------- hostile sources

TEST_F(ShapeCompileTest, DamagedShapesWriteNothingAndHarmNothing) {
    // "kaputt" is damaged below, "nan" has a NaN vertex, and "gut" crosses longitude 0 at latitude
    // 30, so it reaches both northern tiles.
    const std::vector<ShapeSource> shapes = {
        {{{{-10, 10}, {10, 10}}}, {"kaputt"}},
        {{{{-10, 20}, {kNaN, 20}}}, {"nan"}},
        {{{{-10, 30}, {10, 30}}}, {"gut"}},
    };
    ASSERT_TRUE(writeShapefile(fixture, u"wege"_s, SHPT_ARC, {"NAME"}, shapes));
    // The first record claims two billion parts.
    QFile shp(fixture.dir() + u"/wege.shp"_s);
    ASSERT_TRUE(shp.open(QIODevice::ReadWrite));
    QByteArray bytes = shp.readAll();
    // In the .shp layout, the first record's part count follows the 100-byte file header, the
    // 8-byte record header, the 4-byte shape type and the 32-byte bounding box; 0x7FFFFFFF
    // overwrites it.
    qToLittleEndian<int32_t>(0x7FFFFFFF, bytes.data() + 100 + 8 + 4 + 32);
    // The whole buffer is written back from the start, so the file keeps its length.
    ASSERT_TRUE(shp.seek(0));
    ASSERT_EQ(shp.write(bytes), bytes.size());
    shp.close();
    compile(shapeLayerBlock("wege", gdrLayer::kPolylines, 1));

    std::map<QByteArray, int> names;
    for (const Object& o : objectsOf(db, "wege"))
        ++names[o.texts[0]];
    // Neither damaged shape yields an object, and the good one after them still compiles.
    EXPECT_EQ(names.count("kaputt"), 0u);
    EXPECT_EQ(names.count("nan"), 0u);
    EXPECT_EQ(names["gut"], 2) << "over both northern tiles";
}

// Coordinates in another system (metres, say) fail the compile and name the
// file and the first shape that lies outside the world; rounding past the
// edges is held to them.
TEST_F(ShapeCompileTest, ShapesOutsideTheWorldFailTheCompile) {
    struct Case {
        const char* name;
        int shapeType;
        int dataType;
        std::vector<ShapeSource> shapes;
        int firstBad; // 1-based; 0: the compile succeeds
    };
    const ShapeSource inside{{{{-10, 10}, {10, 10}, {10, -10}}}, {"gut"}};
    // "metres" fails at its second shape and "huge" at its third, each after shapes that lie
    // inside. "rounding" lies a ten-millionth of a degree past every edge and still compiles.
    const std::vector<Case> cases = {
        {"metres",
         SHPT_POLYGON,
         gdrLayer::kPolygons,
         {inside, {{{{1.2e6, 5.8e6}, {1.3e6, 5.8e6}, {1.3e6, 5.7e6}}}, {"Meter"}}, inside},
         2},
        {"huge",
         SHPT_ARC,
         gdrLayer::kPolylines,
         {inside, inside, {{{{-1e300, 40}, {1e300, 40}}}, {"riesig"}}},
         3},
        {"latitude", SHPT_POINT, gdrLayer::kPoints, {{{{{10, 90.5}}}, {"Nord"}}}, 1},
        {"rounding",
         SHPT_ARC,
         gdrLayer::kPolylines,
         {{{{{-180.0000001, 90.0000001}, {180.0000001, -90.0000001}}}, {"Rand"}}},
         0},
    };
    // Each case writes its own file and compiles a group with that one layer into the same map;
    // only the error text shows which shape failed.
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.name);
        ASSERT_TRUE(writeShapefile(fixture, file, c.shapeType, {"NAME"}, c.shapes));
        QString error;
        const bool compiled =
            map.compile(shapeGroupBlock(0, "g", shapeLayerBlock(c.name, c.dataType, 1)), &error);
        if (c.firstBad == 0) {
            EXPECT_TRUE(compiled) << c.name << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(compiled) << c.name;
        EXPECT_TRUE(error.contains(file + u".shp"_s)) << error.toStdString();
        // The space after the number keeps "shape 1" from matching the start of a number such as
        // "shape 12".
        EXPECT_TRUE(error.contains(u"shape %1 "_s.arg(c.firstBad))) << error.toStdString();
    }
}

// A polygon whose edges cross one another more often than the clipper allows
// fails the compile of its layer, naming the layer and the tile, instead of
// leaving the tile out as if the shape did not reach it.
TEST_F(ShapeCompileTest, AClipperGiveUpFailsTheLayer) {
    const int32_t k = 900; // about 2 k * k crossings in one beam
    ShapeSource::Ring zigzag;
    // Points alternate between latitude 20, moving east from 10 degrees, and latitude 21, moving
    // west, so the edges criss-cross; all 1800 vertices lie in the north-east tile.
    for (int32_t i = 0; i < k; ++i) {
        zigzag.emplace_back(10 + 0.05 * i, 20);
        zigzag.emplace_back(10 + 0.05 * (k - 0.5 - i), 21);
    }
    ASSERT_TRUE(writeShapefile(fixture, u"zacken"_s, SHPT_POLYGON, {"NAME"}, {{{zigzag}, {"Z"}}}));
    QString error;
    EXPECT_FALSE(map.compile(
        shapeGroupBlock(0, "g", shapeLayerBlock("zacken", gdrLayer::kPolygons, 1)), &error));
    // The error must name the layer and a tile.
    EXPECT_TRUE(error.contains(u"layer zacken"_s)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"tile "_s)) << error.toStdString();
}

TEST_F(ShapeCompileTest, TextsThatCannotBePooledFailTheCompile) {
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, {{{{{1, 2}}}, {"A"}}}));
    // A first compile leaves a data file with one object.
    ASSERT_TRUE(map.compile(shapeGroupBlock(0, "g", shapeLayerBlock("orte", 5, 1))));
    // The same description once more, without a string pool to put texts in.
    gdrDatabase lonely;
    // Loaded without a pool; setting the import file name and setCompiled(false) make the save
    // compile the layer again.
    ASSERT_TRUE(lonely.loadForCompile(map.descriptionPath().constData(), nullptr));
    gdrLayer* layer = lonely.groupAt(0)->findLayer("orte");
    layer->setImportFileName(fixture.path(u"orte.shp"_s).constData());
    layer->setCompiled(false);
    // The save fails on the text field NAME.
    EXPECT_FALSE(lonely.save(map.descriptionPath().constData(), true));
    EXPECT_TRUE(lonely.saveError().contains(u"NAME"_s)) << lonely.saveError().toStdString();
    // Reloading the map still finds the one object from the first compile.
    ASSERT_TRUE(map.load(db)) << "the old data file stays";
    EXPECT_EQ(objectsOf(db, "orte").size(), 1u);
}

// ---------------------------------------------------------------- the object reader

TEST(ShapeObjectReader, ChecksEveryCountAgainstTheBytes) {
    // A polyline layer with one text field and a geometry field, so an object starts with a 4-byte
    // text offset followed by the run count.
    gdrPolylineLayer layer;
    gdrField* name = layer.newField();
    name->name.assign("NAME");
    name->dbType = gdrField::kColumn;
    name->type = gdrField::kText;
    layer.newField()->makeGeom(SHPT_ARC, 4);

    // Packs the words little-endian, four bytes each.
    const auto object = [](std::initializer_list<int32_t> words) {
        std::vector<uint8_t> bytes(words.size() * 4);
        size_t i = 0;
        for (int32_t w : words)
            qToLittleEndian<int32_t>(w, bytes.data() + 4 * i++);
        return bytes;
    };
    // size is the byte length checkedSize must report, or -1 where it must refuse the object.
    // Example: the first case is offset 7, one run, two vertices, bounds 0, 9, 0, 9 and vertices
    // (0,0) and (9,9), which is 11 words or 44 bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t size; // -1: refused
    } cases[] = {
        {"one run of two vertices", object({7, 1, 2, 0, 9, 0, 9, 0, 0, 9, 9}), 44},
        {"no runs", object({7, 0}), 8},
        {"no bytes for the run count", object({7}), -1},
        {"a run count beyond the bytes", object({7, 2, 1, 0, 0, 0, 0, 0, 0}), -1},
        {"a vertex count beyond the bytes", object({7, 1, 3, 0, 9, 0, 9, 0, 0, 9, 9}), -1},
        {"a negative vertex count", object({7, 1, -1, 0, 0, 0, 0}), -1},
        {"a negative run count", object({7, -5}), -1},
        {"a huge vertex count", object({7, 1, 0x7FFFFFFF, 0, 0, 0, 0}), -1},
    };
    // "a run count beyond the bytes" holds one complete run of one vertex but claims two runs; "a
    // huge vertex count" claims 0x7FFFFFFF vertices of 8 bytes each.
    for (const auto& c : cases) {
        EXPECT_EQ(gdrShapeObject::checkedSize(layer, c.bytes.data(), int64_t(c.bytes.size())),
                  c.size)
            << c.what;
    }
    // A field whose RowOffset lies outside the object refuses it too.
    name->rowOffset = 40;
    const std::vector<uint8_t> bytes = object({7, 0});
    // A text slot at 40 lies past the object's 8 bytes.
    EXPECT_EQ(gdrShapeObject::checkedSize(layer, bytes.data(), 8), -1);
}

} // namespace
