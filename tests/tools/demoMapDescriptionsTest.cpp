// The demo's map descriptions, written through the engine and compiled by
// atlas-compile, as the atlas then loads them.
#include "tools/demo/demoMapDescriptions.h"
#include "tools/compile/compileTool.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoShapeWriter.h"
#include "tools/demo/demoTextFiles.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"
#include "map/gdrTile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Gives every sample a value that differs by level and position, e.g. level 1, x 5, y 2 gives 1000
// + 5 - 20 = 985, so a value read back shows which grid and which sample it came from.
int16_t sampleAt(int32_t level, int32_t x, int32_t y) {
    return int16_t(1000 * level + x - 10 * y);
}

// Each test gets a fresh temporary tree with work/ for the source data, base/atlas/hcm for colour
// schemes and base/search for the string pool; the helpers write grids and shapefiles into work/
// and compile descriptions against that pool.
class DemoMapDescriptionsTest : public testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir can fail to create its directory, and every later path would then point
        // nowhere.
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"work", "base/atlas/hcm", "base/search"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // The engine's loaders take byte paths, so Qt paths are converted through gdrCodec first.
    QByteArray enginePath(const QString& name) const { return gdrCodec::fromUnicode(path(name)); }

    // Level L: 16 x 8 samples in each of its 2^L x 2^L tiles.
    QString writeGrid(int32_t level) {
        // Level 1, for example, gives 32 x 16 samples, four tiles of 16 x 8.
        const int32_t width = 16 << level;
        const int32_t height = 8 << level;
        // Two bytes per sample, each a little-endian int16, row after row.
        QByteArray bytes(qsizetype(width) * height * 2, '\0');
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                qToLittleEndian<int16_t>(sampleAt(level, x, y), bytes.data() + 2 * (y * width + x));
        const QString raw = u"work/relief_l%1.raw"_s.arg(level);
        QFile file(path(raw));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        // The .inf beside the raw file records its width, height and a false flag, and shares its
        // name pattern relief_lN.
        EXPECT_TRUE(gdrHeightLayer::writeInfo(
            enginePath(u"work/relief_l%1.inf"_s.arg(level)).constData(), {width, height, false}));
        // The full path of the raw file is what a TopoSources entry in grids takes.
        return path(raw);
    }

    // A shapefile in work/: one shape per path set with its text columns.
    struct Shape {
        std::vector<demoPath> paths;
        std::vector<QByteArray> texts;
    };
    // Opens the shapefile, adds each column as a text field of width 20, then adds one record per
    // shape and sets its texts in column order; the file counts only once commit succeeds.
    void writeShapes(const QString& name, demoShapeWriter::Kind kind,
                     const std::vector<const char*>& columns, const std::vector<Shape>& shapes) {
        demoShapeWriter writer;
        ASSERT_TRUE(writer.open(path(u"work/"_s + name), kind));
        for (const char* column : columns)
            ASSERT_GE(writer.addTextField(column, 20), 0);
        for (const Shape& shape : shapes) {
            // A point record takes only the first vertex of the first path.
            const int record = kind == demoShapeWriter::Kind::Points
                                   ? writer.addPoint(shape.paths.front().front())
                                   : writer.addPaths(shape.paths);
            ASSERT_GE(record, 0);
            // Text i goes to column i, so a shape with fewer texts than columns leaves the last
            // columns unset.
            for (size_t i = 0; i < shape.texts.size(); ++i)
                ASSERT_TRUE(writer.setText(record, int(i), shape.texts[i]));
        }
        ASSERT_TRUE(writer.commit());
    }

    // Lake Constance at both lake resolutions and, for the topographic
    // view, the Rhine.
    void writeWater(bool rivers) {
        // A closed ring: the first vertex is repeated at the end.
        const demoPath lake = {{9.2, 47.5}, {9.2, 47.8}, {9.7, 47.8}, {9.7, 47.5}, {9.2, 47.5}};
        for (const char* resolution : {"110m", "50m"}) {
            // The same lake with ID 290 goes into the area and the shore files of each resolution,
            // so every stage finds its lake data.
            writeShapes(u"lakes_"_s + QLatin1String(resolution), demoShapeWriter::Kind::Polygons,
                        {"ID"}, {{{lake}, {"290"}}});
            writeShapes(u"lakeshores_"_s + QLatin1String(resolution), demoShapeWriter::Kind::Lines,
                        {"ID"}, {{{lake}, {"290"}}});
        }
        // Rivers exist only at 1:50m.
        if (rivers)
            writeShapes(u"rivers_50m"_s, demoShapeWriter::Kind::Lines, {"ID"},
                        {{{{{9.7, 47.5}, {8.6, 47.6}}}, {"12"}}});
    }

    // On every stage the lakes filled solid in the view's sea colour without
    // an outline (it would trace the tile edges) and their shores drawn as
    // the coasts; their group comes before the countries so that they are
    // drawn over them.
    void expectLakesInTheSeasColour(const gdrDatabase& db, const QColor& water) {
        const gdrLayerGroup* lakes = db.findGroup("seen");
        ASSERT_NE(lakes, nullptr);
        // The first draw setting of the first coast layer is the pen the lake shores must match.
        const gdrDrawPara* coast = db.findGroup("kuesten")->layerAt(0)->drawParaAt(0);
        for (int32_t level = 0; level < db.pyramid().stageCount(); ++level) {
            SCOPED_TRACE(level);
            const gdrStage* stage = db.pyramid().stageAt(level);
            const gdrLayer* areas = nullptr;
            const gdrLayer* shores = nullptr;
            // On each stage a polygon layer counts as the lake areas and any other as the shores;
            // if a stage had more of one kind, the last would be checked.
            for (int32_t i = 0; i < lakes->layerCount(); ++i) {
                const gdrLayer* layer = lakes->layerAt(i);
                if (layer->stage() != stage)
                    continue;
                (layer->dataType() == gdrLayer::kPolygons ? areas : shores) = layer;
            }
            ASSERT_NE(areas, nullptr);
            ASSERT_NE(shores, nullptr);
            EXPECT_EQ(shores->dataType(), gdrLayer::kPolylines);
            ASSERT_EQ(areas->drawParaCount(), 1);
            const gdrDrawPara* fill = areas->drawParaAt(0);
            EXPECT_EQ(fill->brushStyle(), 0) << "solid";
            // Only the low 24 bits, the red, green and blue, are compared, so alpha or flag bits
            // above them play no part.
            EXPECT_EQ(fill->brushColor().value() & 0xFFFFFF, water.rgb() & 0xFFFFFF);
            EXPECT_TRUE(fill->isPenStyle6());
            ASSERT_EQ(shores->drawParaCount(), 1);
            const gdrDrawPara* shore = shores->drawParaAt(0);
            EXPECT_EQ(shore->penColor().value(), coast->penColor().value());
            EXPECT_EQ(shore->penStyle(), coast->penStyle());
            EXPECT_EQ(shore->penWidth(), coast->penWidth());
        }
        // -1 stands for a group not found.
        int32_t lakesAt = -1;
        int32_t countriesAt = -1;
        for (int32_t g = 0; g < db.groupCount(); ++g) {
            if (db.groupAt(g) == lakes)
                lakesAt = g;
            if (db.groupAt(g) == db.findGroup("staaten"))
                countriesAt = g;
        }
        EXPECT_LT(lakesAt, countriesAt);
    }

    // Runs the compiler on a description with work/ as its sources and base/search/atlas.pool as
    // the pool; standard output is dropped, error output is kept in err for the failure messages,
    // and the status is returned for comparison with compileTool::Ok.
    int compile(const QString& description) {
        QString out;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return compileTool::run({path(description), u"--sources"_s, path(u"work"_s), u"--pool"_s,
                                 path(u"base/search/atlas.pool"_s)},
                                outStream, errStream);
    }

    // Removed with its contents when the fixture is destroyed, so tests share no files.
    QTemporaryDir dir;
    QString err;
};

} // namespace

// Each stage covers half the scale range of the one before: with finest level 3, level 3 ends at
// 28e6, level 2 covers 28e6 to 56e6 and level 0 reaches from 112e6 to 1e308, i.e. no upper limit.
// The finest level always reaches down to 0, so with finest 1 level 1 takes 0 to 112e6.
TEST(DemoMapDescriptions, StagesShowTheirLevelOverAdjacentScaleRanges) {
    const struct {
        int level;
        int finest;
        double minScale;
        double maxScale;
    } cases[] = {
        {0, 3, 112e6, 1e308}, {1, 3, 56e6, 112e6}, {2, 3, 28e6, 56e6}, {3, 3, 0, 28e6},
        {0, 1, 112e6, 1e308}, {1, 1, 0, 112e6},    {0, 0, 0, 1e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " of " << c.finest);
        const demoMapDescriptions::ScaleRange range =
            demoMapDescriptions::stageRange(c.level, c.finest);
        EXPECT_DOUBLE_EQ(range.minScale, c.minScale);
        EXPECT_DOUBLE_EQ(range.maxScale, c.maxScale);
    }
}

// With only relief grids, the topographic view holds one relief group with one height layer per
// level, each compiled into the stage of its level.
TEST_F(DemoMapDescriptionsTest, TopographicViewCompilesEachLevelIntoItsStage) {
    const demoColorScheme physical = demoColorScheme::physical();
    const QString scheme = path(u"base/atlas/hcm/"_s + physical.fileName);
    // The scheme is written first; the loaded database must later hold as many cards as it has.
    ASSERT_TRUE(demoTextFiles::writeColorScheme(physical, scheme));
    demoMapDescriptions::TopoSources sources;
    // Two grids make levels 0 and 1, so level 1 is the finest.
    sources.grids = {writeGrid(0), writeGrid(1)};
    sources.scheme = scheme;
    QString error;
    ASSERT_TRUE(
        demoMapDescriptions::writeTopoView(path(u"base/atlas/ozvtopo.rns"_s), sources, &error))
        << error.toStdString();
    ASSERT_EQ(compile(u"base/atlas/ozvtopo.rns"_s), compileTool::Ok) << err.toStdString();

    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/atlas/ozvtopo.rns"_s).constData(), nullptr));
    EXPECT_STREQ(db.hcmFileName().text(), "physisch.hcm");
    EXPECT_EQ(db.cardCount(), int32_t(physical.cards.size())) << "the scheme was read";
    EXPECT_DOUBLE_EQ(db.absMinScale(), demoMapDescriptions::kAbsMinScale);
    // The interpolation scale is tied to the finest level, here 1.
    EXPECT_DOUBLE_EQ(db.interpolScale(), demoMapDescriptions::interpolScale(1));
    double direction = 0;
    double height = 0;
    db.lightAngles(direction, height);
    // Light from a direction of pi/2 at a height of pi/3 radians.
    EXPECT_NEAR(direction, std::numbers::pi / 2, 1e-5);
    EXPECT_NEAR(height, std::numbers::pi / 3, 1e-5);
    EXPECT_DOUBLE_EQ(db.heightAmp(), demoMapDescriptions::kContrast);

    ASSERT_EQ(db.pyramid().stageCount(), 2);
    ASSERT_EQ(db.groupCount(), 1);
    const gdrLayerGroup* relief = db.groupAt(0);
    EXPECT_STREQ(relief->name().text(), "relief");
    ASSERT_EQ(relief->layerCount(), 2);
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        auto* layer = static_cast<gdrHeightLayer*>(relief->layerAt(level));
        gdrStage* stage = db.pyramid().stageAt(level);
        ASSERT_EQ(layer->stage(), stage);
        EXPECT_TRUE(layer->isCompiled());
        const demoMapDescriptions::ScaleRange range = demoMapDescriptions::stageRange(level, 1);
        EXPECT_DOUBLE_EQ(stage->minScale(), range.minScale);
        EXPECT_DOUBLE_EQ(stage->maxScale(), range.maxScale);
        // The last sample of the grid, in the last tile.
        ASSERT_TRUE(db.selectForScale(level == 0 ? 200e6 : 1e6));
        ASSERT_EQ(db.pyramid().currentStage(), stage);
        // Cell dim x dim - 1 is the last of the stage's square of cells; its tile holds the bottom
        // right corner of the grid.
        ASSERT_TRUE(stage->loadTile(stage->cellTile(stage->dim() * stage->dim() - 1)));
        const int32_t x = layer->width() - 1;
        const int32_t y = layer->height() - 1;
        int16_t metres = 0;
        ASSERT_TRUE(layer->valueAt(x, y, metres));
        // The value read back must be the written one, so compiling kept the metres unchanged.
        EXPECT_EQ(metres, sampleAt(level, x, y));
    }
}

// A dBASE table with four text and four number columns and one record is turned into a search set
// and compiled; the texts then stand in the records as references into the pool.
TEST_F(DemoMapDescriptionsTest, SearchSetPoolsItsTextsAndStoresNumbers) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(enginePath(u"work/orte.dbf"_s).constData()));
    // Text columns of width 20 and, below, number columns of width 11, added in the order the
    // record lists its values.
    for (const char* text : {"SUCHNAME", "SUCHADMIN", "ME_LAYER", "DISP_NAME"})
        ASSERT_TRUE(table.addTextColumn(text, 20));
    for (const char* number : {"LON", "LAT", "ZOOM", "ID"})
        ASSERT_TRUE(table.addInt32Column(number, 11));
    ASSERT_TRUE(table.putRecord({gdrDbfValue::text("Wien"), gdrDbfValue::text("\xd6sterreich"),
                                 gdrDbfValue::text("stadt2"), gdrDbfValue::text("Wien"),
                                 gdrDbfValue::integer(163720000), gdrDbfValue::integer(482082000),
                                 gdrDbfValue::integer(1200000), gdrDbfValue::integer(2761369)}));
    ASSERT_TRUE(table.closeFile());
    QString error;
    ASSERT_TRUE(demoMapDescriptions::writeSearchSet(path(u"base/search/orte.rns"_s),
                                                    path(u"work/orte.dbf"_s), &error))
        << error.toStdString();
    ASSERT_EQ(compile(u"base/search/orte.rns"_s), compileTool::Ok) << err.toStdString();

    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"base/search/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/search/orte.rns"_s).constData(), &pool));
    ASSERT_EQ(db.groupCount(), 1);
    auto* places = static_cast<gdrTableLayer*>(db.groupAt(0)->layerAt(0));
    ASSERT_TRUE(places->isRecordTable());
    ASSERT_EQ(places->recordCount(), 1);
    // Every one of the eight fields takes 4 bytes: 8 x 4 = 32.
    EXPECT_EQ(places->recordLength(), 8 * 4) << "four pooled texts and four numbers";
    // The buffer holds the longest record a table layer can have, and its size is passed so
    // readRecord cannot write beyond it.
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    ASSERT_TRUE(places->readRecord(0, record, sizeof record));
    const struct {
        const char* field;
        int32_t type;
        const char* text;
    } expected[] = {
        {"SUCHNAME", gdrField::kPoolText, "Wien"},
        {"SUCHADMIN", gdrField::kPoolText, "\xd6sterreich"},
        {"ME_LAYER", gdrField::kPoolText, "stadt2"},
        {"DISP_NAME", gdrField::kPoolText, "Wien"},
        {"LON", gdrField::kInt32, "163720000"},
        {"LAT", gdrField::kInt32, "482082000"},
        {"ZOOM", gdrField::kInt32, "1200000"},
        {"ID", gdrField::kPoolText, "2761369"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.field);
        const gdrField* field = places->findField(e.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->type, e.type);
        // Gives the field's value as text, taken from the pool for a pooled field and written out
        // in decimal for a number.
        const gdrString value = places->fieldString(field, record);
        EXPECT_STREQ(value.text(), e.text);
        if (e.type == gdrField::kPoolText) {
            // find gives the text's index in the pool, and a negative value when it is absent.
            EXPECT_GE(pool.find(value.text()), 0) << "the text is in the application's pool";
        }
    }
}

namespace {

// The names of a layer's objects in its stage's tiles, sorted.
QStringList objectNames(gdrLayer& layer) {
    // Walks every tile of the layer's stage and reads the label field of each of the layer's
    // objects; sorting and dropping duplicates make the list independent of tile order and count
    // an object stored in several tiles once.
    QStringList names;
    gdrStage* stage = layer.stage();
    const gdrField* name = layer.labelField();
    EXPECT_NE(name, nullptr) << layer.name().text();
    // Without a stage or a label field the loop never runs and the list stays empty.
    for (int32_t t = 0; stage && name && t < stage->tileCount(); ++t) {
        gdrTile* tile = stage->tileAt(t);
        // A tile is loaded only when it is not loaded already.
        EXPECT_TRUE(tile->isLoaded() || stage->loadTile(tile));
        for (const uint8_t* o = tile->firstObject(layer.blockId()); o; o = tile->nextObject())
            names.append(QString::fromLatin1(layer.fieldValue(name, o)));
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace

// Levels 0, 1 and 2 take world data at 1:110m, 1:50m and 1:50m, level 3 takes 1:10m, and the lakes
// stop at 1:50m.
TEST(DemoMapDescriptions, CoarseDataOnTheGlobeAndFineDataCloseUp) {
    // The lakes have no 1:10m data: 1:50m wherever the countries are finer.
    const struct {
        int level;
        const char* resolution;
        const char* lakes;
    } cases[] = {{0, "110m", "110m"}, {1, "50m", "50m"}, {2, "50m", "50m"}, {3, "10m", "50m"}};
    for (const auto& c : cases) {
        EXPECT_EQ(demoMapDescriptions::worldResolution(c.level), QLatin1String(c.resolution))
            << c.level;
        EXPECT_EQ(demoMapDescriptions::lakeResolution(c.level), QLatin1String(c.lakes)) << c.level;
    }
    // No places on the whole globe (stage 0), then capitals, smaller places
    // only at larger scales.
    EXPECT_DOUBLE_EQ(demoMapDescriptions::placeClassMaxScale(1),
                     demoMapDescriptions::stageRange(0, 3).minScale);
    // Each further class shows only at larger scales than the one before, yet even class 5 appears
    // before the closest scale the atlas allows.
    EXPECT_LE(demoMapDescriptions::placeClassMaxScale(2), 75e6);
    for (int placeClass = 2; placeClass < 5; ++placeClass)
        EXPECT_GT(demoMapDescriptions::placeClassMaxScale(placeClass),
                  demoMapDescriptions::placeClassMaxScale(placeClass + 1));
    EXPECT_GT(demoMapDescriptions::placeClassMaxScale(5), demoMapDescriptions::kAbsMinScale);
}

// Three levels: the 50m data and the capitals are shown by two stages, each
// stage with its own layer.
TEST_F(DemoMapDescriptionsTest, VectorLayersCompileIntoEveryStage) {
    const demoColorScheme physical = demoColorScheme::physical();
    const QString scheme = path(u"base/atlas/hcm/"_s + physical.fileName);
    ASSERT_TRUE(demoTextFiles::writeColorScheme(physical, scheme));
    // Two closed rectangles that share the meridian 6 from latitude 47 to 50, the same line the
    // border file holds.
    const demoPath germany = {{6, 47}, {6, 55}, {15, 55}, {15, 47}, {6, 47}};
    const demoPath france = {{-4, 43}, {-4, 50}, {6, 50}, {6, 43}, {-4, 43}};
    // Only 1:110m and 1:50m are written: three grids give levels 0 to 2, and level 2 still takes
    // 1:50m.
    for (const char* resolution : {"110m", "50m"}) {
        const QString suffix = QLatin1String(resolution);
        writeShapes(u"countries_"_s + suffix, demoShapeWriter::Kind::Polygons, {"ID", "DISP_NAME"},
                    {{{germany}, {"276", "Deutschland"}}, {{france}, {"250", "Frankreich"}}});
        writeShapes(u"borders_"_s + suffix, demoShapeWriter::Kind::Lines, {"LAND1", "LAND2"},
                    {{{{{6, 47}, {6, 50}}}, {"DE", "FR"}}});
        writeShapes(u"coasts_"_s + suffix, demoShapeWriter::Kind::Lines, {"LAND"},
                    {{{{{6, 55}, {15, 55}}}, {"DE"}}});
    }
    writeWater(true);
    // One place per class: entry n - 1 is the only record of orte_stadtN, and its KLASSE text is
    // n.
    const Shape places[] = {
        {{{{13.41, 52.52}}}, {"2950159", "Berlin", "1"}},
        {{{{10.0, 53.55}}}, {"2911298", "Hamburg", "2"}},
        {{{{6.96, 50.94}}}, {"2886242", "K\xf6ln", "3"}},
        {{{{7.1, 50.73}}}, {"2946447", "Bonn", "4"}},
        {{{{7.0, 50.6}}}, {"2878695", "Kleinort", "5"}},
    };
    for (int placeClass = 1; placeClass <= 5; ++placeClass)
        writeShapes(u"orte_stadt%1"_s.arg(placeClass), demoShapeWriter::Kind::Points,
                    {"ID", "DISP_NAME", "KLASSE"}, {places[placeClass - 1]});

    demoMapDescriptions::TopoSources sources;
    // Three grids make stages 0, 1 and 2; the bands below therefore follow stageRange(level, 2).
    sources.grids = {writeGrid(0), writeGrid(1), writeGrid(2)};
    sources.scheme = scheme;
    sources.worldDir = path(u"work"_s);
    sources.waterDir = path(u"work"_s);
    sources.placesDir = path(u"work"_s);
    QString error;
    ASSERT_TRUE(
        demoMapDescriptions::writeTopoView(path(u"base/atlas/ozvtopo.rns"_s), sources, &error))
        << error.toStdString();
    ASSERT_EQ(compile(u"base/atlas/ozvtopo.rns"_s), compileTool::Ok) << err.toStdString();

    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"base/search/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/atlas/ozvtopo.rns"_s).constData(), &pool));
    QStringList groups;
    for (int32_t g = 0; g < db.groupCount(); ++g)
        groups.append(QString::fromLatin1(db.groupAt(g)->name().text()));
    // The groups must come in exactly the order topoGroups gives, as that order fixes which group
    // is drawn over which.
    EXPECT_EQ(groups, demoMapDescriptions::topoGroups());

    // Data reaching a further stage gets its own layer named with _sN, as countries_50m on stage 1
    // and countries_50m_s2 on stage 2. A layer's maxScale is its stage's upper bound, but place
    // classes 2, 3 and 5 keep their own class limit.
    const struct {
        const char* group;
        const char* layer;
        int stage;
        double maxScale;
        // An empty list skips the name check.
        QStringList names; // the label field's texts
    } layers[] = {
        {"staaten", "countries_110m", 0, 1e308, {u"Deutschland"_s, u"Frankreich"_s}},
        {"staaten", "countries_50m", 1, 112e6, {u"Deutschland"_s, u"Frankreich"_s}},
        {"staaten", "countries_50m_s2", 2, 56e6, {u"Deutschland"_s, u"Frankreich"_s}},
        {"grenzen", "borders_50m_s2", 2, 56e6, {}},
        {"kuesten", "coasts_110m", 0, 1e308, {}},
        {"seen", "lakes_110m", 0, 1e308, {}},
        {"seen", "lakes_50m", 1, 112e6, {}},
        {"seen", "lakes_50m_s2", 2, 56e6, {}},
        {"orte", "orte_stadt1", 1, 112e6, {u"Berlin"_s}},
        {"orte", "orte_stadt1_s2", 2, 56e6, {u"Berlin"_s}},
        {"orte", "orte_stadt2", 2, demoMapDescriptions::placeClassMaxScale(2), {u"Hamburg"_s}},
        {"orte", "orte_stadt3", 2, demoMapDescriptions::placeClassMaxScale(3), {u"K\xf6ln"_s}},
        {"orte", "orte_stadt5", 2, demoMapDescriptions::placeClassMaxScale(5), {u"Kleinort"_s}},
    };
    for (const auto& expected : layers) {
        SCOPED_TRACE(expected.layer);
        gdrLayer* layer = db.findGroup(expected.group)->findLayer(expected.layer);
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->isCompiled());
        // Stages are compared by address, so the layer must hang on the very stage object of the
        // pyramid.
        EXPECT_EQ(layer->stage(), db.pyramid().stageAt(expected.stage));
        EXPECT_DOUBLE_EQ(layer->maxScale(), expected.maxScale);
        if (!expected.names.isEmpty()) {
            EXPECT_EQ(objectNames(*layer), expected.names);
        }
    }
    EXPECT_EQ(db.findGroup("orte")->findLayer("orte_stadt2_s1"), nullptr) << "not on stage 1";
    // Six layers: class 1 on stages 1 and 2, and classes 2 to 5 on stage 2 alone.
    EXPECT_EQ(db.findGroup("orte")->layerCount(), 6) << "none on the whole globe";

    // Borders are dashed lines, the areas are not painted but named, and
    // the places draw by class: capitals only on the globe.
    const gdrDrawPara* border = db.findGroup("grenzen")->findLayer("borders_110m")->drawParaAt(0);
    EXPECT_EQ(border->penStyle(), 2);
    const gdrLayer* countries = db.findGroup("staaten")->findLayer("countries_50m");
    EXPECT_TRUE(countries->drawParaAt(0)->isBrushEmpty());
    EXPECT_TRUE(countries->drawParaAt(0)->isPenStyle6());
    EXPECT_STREQ(countries->labelFieldName().text(), "DISP_NAME");
    const gdrLayer* capitals = db.findGroup("orte")->findLayer("orte_stadt1");
    // The capitals pick their draw setting by the KLASSE value; their single setting answers to
    // "1".
    EXPECT_STREQ(capitals->conditionFieldName().text(), "KLASSE");
    EXPECT_STREQ(capitals->labelFieldName().text(), "DISP_NAME");
    ASSERT_EQ(capitals->drawParaCount(), 1);
    EXPECT_STREQ(capitals->drawParaAt(0)->condValue().text(), "1");

    expectLakesInTheSeasColour(db, demoMapDescriptions::topoLakeColor());
    // Rivers from 1:40 million on, wider at the larger scales: on this
    // pyramid only the closest stage (below 1:56 million) has them.
    const gdrLayerGroup* rivers = db.findGroup("fluesse");
    // The band from 8e6 to 40e6 draws one pixel wide and that below 8e6 two. Stage 1 starts at
    // 56e6, above 40e6, so only stage 2 holds both river layers.
    ASSERT_NE(rivers, nullptr);
    ASSERT_EQ(rivers->layerCount(), 2);
    const struct {
        double minScale, maxScale;
        int32_t width;
    } riverBands[] = {{0, 8e6, 2}, {8e6, 40e6, 1}};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const gdrLayer* layer = rivers->layerAt(i);
        EXPECT_EQ(layer->dataType(), gdrLayer::kPolylines);
        EXPECT_EQ(layer->stage(), db.pyramid().stageAt(2));
        EXPECT_DOUBLE_EQ(layer->minScale(), riverBands[i].minScale);
        EXPECT_DOUBLE_EQ(layer->maxScale(), riverBands[i].maxScale);
        ASSERT_EQ(layer->drawParaCount(), 1);
        EXPECT_EQ(layer->drawParaAt(0)->penWidth(), riverBands[i].width);
        // The low 24 bits must equal the colour 0x2E6EC4.
        EXPECT_EQ(layer->drawParaAt(0)->penColor().value() & 0xFFFFFF, 0x2E6EC4u) << "blue";
    }

    // Switching a class in the legend reaches the layers of every stage.
    ASSERT_TRUE(db.setGroupVisible(db.findGroup("orte"), 1, false));
    // Hiding class 1 of the places turns off the "1" setting in both its layers, on stages 1 and
    // 2, while class 2 stays visible.
    for (const char* layer : {"orte_stadt1", "orte_stadt1_s2"})
        EXPECT_FALSE(db.findGroup("orte")->findLayer(layer)->drawParaFor("1")->isActive()) << layer;
    EXPECT_TRUE(db.findGroup("orte")->findLayer("orte_stadt2")->drawParaFor("2")->isActive());
}

// The political view: the topographic view's stages over the same scale
// bands, an even sea grid in each, the countries filled by their colour
// number and the capitals alone of the places.
TEST_F(DemoMapDescriptionsTest, PoliticalViewFillsTheCountriesByTheirColourNumber) {
    // The political view has its own scheme; the countries carry a FARBE column, and only the
    // capitals are written.
    const demoColorScheme political = demoColorScheme::political();
    const QString scheme = path(u"base/atlas/hcm/"_s + political.fileName);
    ASSERT_TRUE(demoTextFiles::writeColorScheme(political, scheme));
    const demoPath germany = {{6, 47}, {6, 55}, {15, 55}, {15, 47}, {6, 47}};
    const demoPath france = {{-4, 43}, {-4, 50}, {6, 50}, {6, 43}, {-4, 43}};
    for (const char* resolution : {"110m", "50m"}) {
        const QString suffix = QLatin1String(resolution);
        // FARBE holds a country's colour number as text: 2 for Germany and 1 for France.
        writeShapes(
            u"countries_"_s + suffix, demoShapeWriter::Kind::Polygons, {"ID", "DISP_NAME", "FARBE"},
            {{{germany}, {"276", "Deutschland", "2"}}, {{france}, {"250", "Frankreich", "1"}}});
        writeShapes(u"borders_"_s + suffix, demoShapeWriter::Kind::Lines, {"LAND1", "LAND2"},
                    {{{{{6, 47}, {6, 50}}}, {"DE", "FR"}}});
        writeShapes(u"coasts_"_s + suffix, demoShapeWriter::Kind::Lines, {"LAND"},
                    {{{{{6, 55}, {15, 55}}}, {"DE"}}});
    }
    writeShapes(u"orte_stadt1"_s, demoShapeWriter::Kind::Points, {"ID", "DISP_NAME", "KLASSE"},
                {{{{{13.41, 52.52}}}, {"2950159", "Berlin", "1"}}});
    // No rivers: the political view shows none.
    writeWater(false);

    demoMapDescriptions::PolitSources sources;
    sources.grids = {writeGrid(0), writeGrid(1), writeGrid(2)};
    sources.scheme = scheme;
    sources.placesDir = path(u"work"_s);
    const QString rns = path(u"base/atlas/ozvpolit.rns"_s);
    QString error;
    // Before the world and water directories are set, writePolitView must refuse to write the
    // description.
    EXPECT_FALSE(demoMapDescriptions::writePolitView(rns, sources, &error))
        << "no countries, no political map";
    sources.worldDir = path(u"work"_s);
    sources.waterDir = path(u"work"_s);
    // The second call writes the same file, now with every source set.
    ASSERT_TRUE(demoMapDescriptions::writePolitView(rns, sources, &error)) << error.toStdString();
    ASSERT_EQ(compile(u"base/atlas/ozvpolit.rns"_s), compileTool::Ok) << err.toStdString();

    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"base/search/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/atlas/ozvpolit.rns"_s).constData(), &pool));
    EXPECT_STREQ(db.hcmFileName().text(), "politisch.hcm");
    QStringList groups;
    for (int32_t g = 0; g < db.groupCount(); ++g)
        groups.append(QString::fromLatin1(db.groupAt(g)->name().text()));
    EXPECT_EQ(groups, demoMapDescriptions::politGroups());
    // Three grids give three stages with the topographic view's bands for finest level 2.
    ASSERT_EQ(db.pyramid().stageCount(), 3);
    for (int32_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const demoMapDescriptions::ScaleRange range = demoMapDescriptions::stageRange(level, 2);
        EXPECT_DOUBLE_EQ(db.pyramid().stageAt(level)->minScale(), range.minScale);
        EXPECT_DOUBLE_EQ(db.pyramid().stageAt(level)->maxScale(), range.maxScale);
        // The sea group holds one elevation layer per stage, layer i on stage i.
        const gdrLayer* sea = db.findGroup("meer")->layerAt(level);
        EXPECT_EQ(sea->dataType(), gdrLayer::kElevation);
        EXPECT_EQ(sea->stage(), db.pyramid().stageAt(level));
    }
    // Only class 1 is shown, and it stays off stage 0 since it starts below stage 0's lower bound.
    EXPECT_EQ(db.findGroup("orte")->layerCount(), 2) << "the capitals on stages 1 and 2";
    expectLakesInTheSeasColour(db, demoMapDescriptions::politLakeColor());
    EXPECT_EQ(db.findGroup("fluesse"), nullptr) << "no rivers on the political map";

    for (const char* layerName : {"countries_110m", "countries_50m", "countries_50m_s2"}) {
        SCOPED_TRACE(layerName);
        const gdrLayer* countries = db.findGroup("staaten")->findLayer(layerName);
        ASSERT_NE(countries, nullptr);
        EXPECT_STREQ(countries->conditionFieldName().text(), "FARBE");
        EXPECT_STREQ(countries->labelFieldName().text(), "DISP_NAME");
        // One fill per colour number from 1 to kColorCount, chosen by the FARBE text and filled
        // solid in that number's colour.
        ASSERT_EQ(countries->drawParaCount(), demoCountryColoring::kColorCount);
        for (int color = 1; color <= demoCountryColoring::kColorCount; ++color) {
            // The setting is looked up by the colour number written as decimal text, as FARBE
            // stores it.
            const gdrDrawPara* para = countries->drawParaFor(QByteArray::number(color).constData());
            ASSERT_NE(para, nullptr) << color;
            EXPECT_EQ(para->brushStyle(), 0) << "solid";
            EXPECT_EQ(para->brushColor().value() & 0xFFFFFF,
                      demoCountryColoring::color(color).rgb() & 0xFFFFFF)
                << color;
        }
    }
}
