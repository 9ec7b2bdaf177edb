// The compiled demo tree read through the engine: the relief of the
// topographic view at known places, its vector layers (countries, borders,
// coasts, places) in every stage and the place search data set with its
// pooled texts. Runs on the tree named by ATLAS_DEMO_TREE (scripts/test
// builds the reduced one) and skips without a tree.
#include "demoTreeSearch.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrIcon.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrShapeObject.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"
#include "map/gdrTile.h"

#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoReliefGrid.h"
#include "tools/demo/demoReliefMeasure.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

using demoTreeSearch::enginePath;

// The relief layer drawn from the given stage, none when there is none.
gdrHeightLayer* reliefOfStage(const gdrDatabase& db, const gdrStage* stage) {
    for (int32_t g = 0; g < db.groupCount(); ++g) {
        const gdrLayerGroup* group = db.groupAt(g);
        for (int32_t i = 0; i < group->layerCount(); ++i) {
            gdrLayer* layer = group->layerAt(i);
            if (layer->dataType() == gdrLayer::kElevation && layer->stage() == stage)
                return static_cast<gdrHeightLayer*>(layer);
        }
    }
    return nullptr;
}

class DemoTreeTest : public testing::Test {
protected:
    void SetUp() override { DEMO_TREE_OR_SKIP(); }
};

// The layers of a group connected to a stage.
std::vector<gdrLayer*> stageLayers(const gdrDatabase& db, const char* group,
                                   const gdrStage* stage) {
    std::vector<gdrLayer*> layers;
    const gdrLayerGroup* found = db.findGroup(group);
    for (int32_t i = 0; found && i < found->layerCount(); ++i)
        if (found->layerAt(i)->stage() == stage)
            layers.push_back(found->layerAt(i));
    return layers;
}

// The topographic view with the application's string pool.
class DemoTreeVectorTest : public DemoTreeTest {
protected:
    void SetUp() override {
        DemoTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pool.load(enginePath(u"search/atlas.pool"_s).constData()));
        ASSERT_TRUE(db.load(enginePath(u"atlas/ozvtopo.rns"_s).constData(), &pool));
    }

    std::vector<gdrLayer*> layersOf(const char* group, const gdrStage* stage) const {
        return stageLayers(db, group, stage);
    }

    gdrStringPoolFile pool;
    gdrDatabase db;
};

// The political view beside the topographic one.
class DemoTreePolitTest : public DemoTreeVectorTest {
protected:
    void SetUp() override {
        DemoTreeVectorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(polit.load(enginePath(u"atlas/ozvpolit.rns"_s).constData(), &pool));
    }

    gdrDatabase polit;
};

// A compiled shape object with its layer, for reading its fields.
struct ShapeObject {
    const gdrLayer& layer;
    const uint8_t* bytes;
    int64_t size;

    QByteArray text(const char* field) const {
        const char* value = gdrShapeObject::text(layer, layer.findField(field), bytes);
        return value ? QByteArray(value) : QByteArray();
    }
    // The world-grid bounds of its geometry: a point's or all parts'.
    bool bounds(uint32_t& minX, uint32_t& maxX, uint32_t& minY, uint32_t& maxY) const {
        const gdrField* geometry = layer.findField("GEOM");
        if (!geometry)
            return false;
        if (layer.dataType() == gdrLayer::kPoints) {
            if (!gdrShapeObject::point(*geometry, bytes, size, minX, minY))
                return false;
            maxX = minX;
            maxY = minY;
            return true;
        }
        gdrShapeParts parts;
        if (!this->parts(parts))
            return false;
        minX = minY = UINT32_MAX;
        maxX = maxY = 0;
        parts.forEachPart([&](const gdrShapePart& part) {
            minX = std::min(minX, part.minX());
            maxX = std::max(maxX, part.maxX());
            minY = std::min(minY, part.minY());
            maxY = std::max(maxY, part.maxY());
            return true;
        });
        return true;
    }
    // The parts of a polyline or polygon.
    bool parts(gdrShapeParts& parts) const {
        const gdrField* geometry = layer.findField("GEOM");
        return geometry && gdrShapeObject::parts(*geometry, bytes, size, parts) &&
               parts.partCount() >= 1;
    }
};

// Every object of the layer in the tiles of its stage.
void forEachObject(gdrLayer& layer, const std::function<void(const ShapeObject&)>& visit) {
    gdrStage* stage = layer.stage();
    ASSERT_NE(stage, nullptr);
    for (int32_t t = 0; t < stage->tileCount(); ++t) {
        gdrTile* tile = stage->tileAt(t);
        ASSERT_TRUE(tile->isLoaded() || stage->loadTile(tile)) << "tile " << t;
        for (const uint8_t* o = tile->firstObject(layer.blockId()); o; o = tile->nextObject())
            visit(ShapeObject{layer, o, tile->objectLimit()});
    }
}

// A box in degrees, as world-grid bounds are compared with it.
struct GeoBox {
    double west, east, south, north;

    bool holds(uint32_t minX, uint32_t maxX, uint32_t minY, uint32_t maxY) const {
        uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        gdrShapeLayer::toWorld(west, north, x0, y0);
        gdrShapeLayer::toWorld(east, south, x1, y1);
        return minX >= x0 && maxX <= x1 && minY >= y0 && maxY <= y1;
    }
};

struct KnownPlace {
    const char* name;
    double latitude;
    double longitude;
    int lowest; // metres, both ends included
    int highest;
    // Where the finest level has 15 km a sample (the reduced tree), if it
    // differs: a trench a sample or two wide spreads over its walls when the
    // sea floor's grey levels are smoothed.
    int coarseHighest = highest;
};

// About 520 m in the Isar valley; the Dead Sea's western shore, 430 m
// below the sea (the relief data are noisy in the narrow rift, but below the
// sea at every level); the Qattara depression, dry land 133 m below the sea
// at its deepest; the deepest trench; the plateau between Lhasa and the
// Kunlun.
constexpr KnownPlace kPlaces[] = {
    {"Munich", 48.14, 11.58, 420, 620},
    {"Dead Sea shore", 31.5, 35.5, -3000, -1},
    {"Qattara depression", 29.6, 27.1, -300, -1},
    {"Challenger Deep", 11.35, 142.2, -11000, -9001, -8001},
    {"Tibetan plateau", 33.0, 88.0, 4001, 6500},
};

} // namespace

TEST_F(DemoTreeTest, ReliefHasItsHeightsAtKnownPlaces) {
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"atlas/ozvtopo.rns"_s).constData(), nullptr));
    // Every stage shows its relief level: level L has 1350 x 675 samples per
    // tile in 2^L x 2^L tiles.
    ASSERT_GE(db.pyramid().stageCount(), 2);
    for (int32_t i = 0; i < db.pyramid().stageCount(); ++i) {
        SCOPED_TRACE(i);
        const gdrHeightLayer* relief = reliefOfStage(db, db.pyramid().stageAt(i));
        ASSERT_NE(relief, nullptr);
        EXPECT_TRUE(relief->isCompiled());
        EXPECT_EQ(relief->width(), 1350 << i);
        EXPECT_EQ(relief->height(), 675 << i);
    }

    // The closest scale shows the finest level.
    ASSERT_TRUE(db.selectForScale(db.absMinScale()));
    gdrStage* stage = db.pyramid().currentStage();
    ASSERT_EQ(db.pyramid().indexOfStage(stage), db.pyramid().stageCount() - 1);
    gdrHeightLayer* relief = reliefOfStage(db, stage);
    ASSERT_NE(relief, nullptr);
    std::set<int32_t> loadedCells;
    for (const KnownPlace& place : kPlaces) {
        SCOPED_TRACE(place.name);
        // The sample whose cell holds the place.
        const double x = std::floor((place.longitude + 180) / 360 * relief->width());
        const double y = std::floor((90 - place.latitude) / 180 * relief->height());
        const int32_t cell =
            int32_t(y) / relief->tileHeight() * stage->dim() + int32_t(x) / relief->tileWidth();
        if (loadedCells.insert(cell).second) {
            ASSERT_TRUE(db.pyramid().loadTile(stage->cellTile(cell)));
        }
        // The sample's height, as the view's card gives it.
        int16_t sample = 0;
        ASSERT_TRUE(relief->valueAt(x, y, sample));
        const int32_t metres = db.currentCard().heightAt(sample);
        EXPECT_GE(metres, place.lowest);
        EXPECT_LE(metres, relief->width() <= 2700 ? place.coarseHighest : place.highest);
    }
}

namespace {

// The depression samples of a stage's relief within a box: those of land
// below sea level and all of them, its rim too.
struct DepressionSamples {
    int belowSea = 0;
    int all = 0;
};

void countDepressionSamples(gdrStage& stage, const gdrHeightLayer& relief, const GeoBox& box,
                            DepressionSamples& counts) {
    const auto column = [&](double longitude) {
        return int32_t(std::floor((longitude + 180) / 360 * relief.width()));
    };
    const auto row = [&](double latitude) {
        return int32_t(std::floor((90 - latitude) / 180 * relief.height()));
    };
    for (int32_t y = row(box.north); y <= row(box.south); ++y) {
        for (int32_t x = column(box.west); x <= column(box.east); ++x) {
            gdrTile* tile =
                stage.cellTile(y / relief.tileHeight() * stage.dim() + x / relief.tileWidth());
            ASSERT_NE(tile, nullptr);
            ASSERT_TRUE(tile->isLoaded() || stage.loadTile(tile));
            int16_t sample = 0;
            ASSERT_TRUE(relief.valueAt(x, y, sample)) << x << ", " << y;
            counts.belowSea += demoDepressionLand::isBelowSea(sample);
            counts.all += demoDepressionLand::holds(sample);
        }
    }
}

} // namespace

// Land below sea level in fact keeps its depression samples at every stage;
// the deltas and the ice, which the relief data put a few metres below sea
// level, are ordinary land with no depression samples, rim or floor.
TEST_F(DemoTreeTest, OnlyLandBelowSeaLevelInFactHasDepressionSamples) {
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"atlas/ozvtopo.rns"_s).constData(), nullptr));
    const struct {
        const char* name;
        GeoBox box;
        bool depression;
    } places[] = {
        {"the lower Amazon and its delta", {-57, -48, -3.5, 1}, false},
        {"Lena delta", {122, 130, 71.5, 74}, false},
        {"Yukon delta", {-166, -160, 60, 63.5}, false},
        {"Danube delta", {27.8, 30, 44.3, 45.6}, false},
        {"Pearl River delta", {112.3, 114.3, 21.8, 23.8}, false},
        {"the ice at 85 S 156 W", {-160, -148, -86, -84.5}, false},
        {"Death Valley", {-117.2, -116.6, 35.9, 36.7}, true},
        {"Dead Sea", {35.3, 35.7, 31.0, 31.8}, true},
        {"Qattara depression", {26.5, 28.5, 29.0, 30.2}, true},
        {"Turpan depression", {88.8, 89.8, 42.5, 43.0}, true},
        {"Danakil depression", {40.0, 40.6, 13.8, 14.6}, true},
        {"the lowland around Astrakhan", {47.5, 48.5, 45.8, 46.8}, true},
        {"Flevoland", {5.2, 5.9, 52.3, 52.7}, true},
    };
    ASSERT_GE(db.pyramid().stageCount(), 2);
    for (int32_t i = 0; i < db.pyramid().stageCount(); ++i) {
        gdrStage* stage = db.pyramid().stageAt(i);
        const gdrHeightLayer* relief = reliefOfStage(db, stage);
        ASSERT_NE(relief, nullptr);
        for (const auto& place : places) {
            SCOPED_TRACE(testing::Message() << place.name << ", stage " << i);
            DepressionSamples counts;
            countDepressionSamples(*stage, *relief, place.box, counts);
            if (place.depression)
                EXPECT_GT(counts.belowSea, 0);
            else
                EXPECT_EQ(counts.all, 0);
        }
    }
}

TEST_F(DemoTreeTest, SearchDataSetFindsItsTextsInTheStringPool) {
    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"search/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"search/orte.rns"_s).constData(), &pool));
    ASSERT_GE(db.groupCount(), 1);
    ASSERT_GE(db.groupAt(0)->layerCount(), 1);
    ASSERT_TRUE(db.groupAt(0)->layerAt(0)->isRecordTable());
    const auto* table = static_cast<const gdrTableLayer*>(db.groupAt(0)->layerAt(0));
    EXPECT_GT(table->recordCount(), 100000);

    const gdrField* name = table->findField("SUCHNAME");
    const gdrField* admin = table->findField("SUCHADMIN");
    const gdrField* lon = table->findField("LON");
    const gdrField* lat = table->findField("LAT");
    const gdrField* zoom = table->findField("ZOOM");
    const gdrField* id = table->findField("ID");
    for (const gdrField* field : {name, admin, lon, lat, zoom, id})
        ASSERT_NE(field, nullptr);
    EXPECT_EQ(name->type, gdrField::kPoolText);
    EXPECT_EQ(id->type, gdrField::kPoolText);
    EXPECT_EQ(lon->type, gdrField::kInt32);

    // Places come largest first, under their German names where there are
    // some, with a second record under the GeoNames name: München and Munich
    // are among the first thousand, the same place.
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    std::map<QByteArray, int64_t> munichIds;
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(table->readRecord(i, record, sizeof record)) << i;
        const char* text = table->fieldValue(name, record);
        ASSERT_NE(text, nullptr) << i;
        if (QByteArray("M\xFCnchen") != text && QByteArray("Munich") != text)
            continue;
        munichIds[text] = gdrString(table->fieldValue(id, record)).toInteger();
        EXPECT_STREQ(table->fieldValue(admin, record), "Deutschland");
        int64_t value = 0;
        ASSERT_TRUE(table->fieldNumber(lon, record, value));
        EXPECT_NEAR(double(value) / 1e7, 11.58, 0.05);
        ASSERT_TRUE(table->fieldNumber(lat, record, value));
        EXPECT_NEAR(double(value) / 1e7, 48.14, 0.05);
        ASSERT_TRUE(table->fieldNumber(zoom, record, value));
        EXPECT_GE(value, 400000);
        EXPECT_GT(gdrString(table->fieldValue(id, record)).toInteger(), 0);
    }
    ASSERT_EQ(munichIds.size(), 2u);
    EXPECT_EQ(munichIds.begin()->second, munichIds.rbegin()->second);
}

// Every stage draws countries, borders and coasts, every stage but the
// whole globe's (stage 0) places too; each layer compiled and with objects.
TEST_F(DemoTreeVectorTest, EveryStageHasCountriesBordersCoastsLakesAndPlaces) {
    ASSERT_GE(db.pyramid().stageCount(), 2);
    for (int32_t s = 0; s < db.pyramid().stageCount(); ++s) {
        for (const char* group : {"orte", "grenzen", "kuesten", "seen", "staaten"}) {
            SCOPED_TRACE(testing::Message() << "stage " << s << ", " << group);
            const std::vector<gdrLayer*> layers = layersOf(group, db.pyramid().stageAt(s));
            if (s == 0 && qstrcmp(group, "orte") == 0) {
                EXPECT_TRUE(layers.empty());
                continue;
            }
            ASSERT_FALSE(layers.empty());
            for (gdrLayer* layer : layers) {
                EXPECT_TRUE(layer->isCompiled()) << layer->name().text();
                int objects = 0;
                forEachObject(*layer, [&objects](const ShapeObject&) { ++objects; });
                EXPECT_GT(objects, 0) << layer->name().text();
            }
        }
    }
}

// The rivers of the topographic view: from 1:40 million on, so not on the
// whole globe, and wider close up than at the small scales.
TEST_F(DemoTreeVectorTest, RiversShowFromTheContinentsOnWiderCloseUp) {
    const gdrLayerGroup* rivers = db.findGroup("fluesse");
    ASSERT_NE(rivers, nullptr);
    // The pen of the river layer shown at a scale, 0 where none is.
    const auto widthAt = [rivers](double scale) {
        for (int32_t i = 0; i < rivers->layerCount(); ++i) {
            const gdrLayer* layer = rivers->layerAt(i);
            if (layer->minScale() <= scale && scale < layer->maxScale())
                return layer->drawParaAt(0)->penWidth();
        }
        return 0;
    };
    EXPECT_EQ(widthAt(60e6), 0) << "none on the globe";
    EXPECT_EQ(widthAt(30e6), 1);
    EXPECT_EQ(widthAt(3e6), 2);
    for (int32_t i = 0; i < rivers->layerCount(); ++i) {
        gdrLayer* layer = rivers->layerAt(i);
        SCOPED_TRACE(layer->name().text());
        EXPECT_EQ(layer->dataType(), gdrLayer::kPolylines);
        int objects = 0;
        forEachObject(*layer, [&objects](const ShapeObject&) { ++objects; });
        EXPECT_GT(objects, 500);
    }
}

// Markers the user places carry the icon "user", which the view must know.
TEST_F(DemoTreeVectorTest, TheMarkerIconIsADatabaseIcon) {
    const gdrIcon* icon = db.findIcon("user");
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->width(), 0);
    EXPECT_GT(icon->height(), 0);
}

// Germany's area in every stage, within its borders and named in German,
// with the border to Poland between them and Berlin as a capital with the
// search data set's id (a pick reports that id to the host) below the
// whole globe's stage.
TEST_F(DemoTreeVectorTest, GermanyBerlinAndTheBorderToPolandAreWhereTheyBelong) {
    const QByteArray berlinId = demoTreeSearch::idOf("Berlin", "Deutschland");
    ASSERT_FALSE(berlinId.isEmpty());
    EXPECT_EQ(demoTreeSearch::idOf("Deutschland", "Staat"), "276")
        << "a picked country's id finds it in the search data set";
    const GeoBox germany{5.5, 15.5, 47.0, 55.5};
    const GeoBox berlin{13.3, 13.5, 52.45, 52.6};
    const GeoBox oderNeisse{14.0, 15.2, 50.8, 54.5};
    for (int32_t s = 0; s < db.pyramid().stageCount(); ++s) {
        SCOPED_TRACE(testing::Message() << "stage " << s);
        const gdrStage* stage = db.pyramid().stageAt(s);

        int germanParts = 0;
        uint32_t west = UINT32_MAX, east = 0, north = UINT32_MAX, south = 0;
        for (gdrLayer* layer : layersOf("staaten", stage))
            forEachObject(*layer, [&](const ShapeObject& object) {
                if (object.text("DISP_NAME") != "Deutschland")
                    return;
                ++germanParts;
                EXPECT_EQ(object.text("ID"), "276");
                uint32_t x0, x1, y0, y1;
                ASSERT_TRUE(object.bounds(x0, x1, y0, y1));
                west = std::min(west, x0);
                east = std::max(east, x1);
                north = std::min(north, y0);
                south = std::max(south, y1);
            });
        ASSERT_GT(germanParts, 0);
        EXPECT_TRUE(germany.holds(west, east, north, south));
        EXPECT_FALSE((GeoBox{6.5, 14.5, 48.0, 54.0}.holds(west, east, north, south)))
            << "Germany's area reaches its borders";

        int borders = 0;
        for (gdrLayer* layer : layersOf("grenzen", stage))
            forEachObject(*layer, [&](const ShapeObject& object) {
                const QByteArray a = object.text("LAND1");
                const QByteArray b = object.text("LAND2");
                if (!((a == "DE" && b == "PL") || (a == "PL" && b == "DE")))
                    return;
                ++borders;
                uint32_t x0, x1, y0, y1;
                ASSERT_TRUE(object.bounds(x0, x1, y0, y1));
                EXPECT_TRUE(oderNeisse.holds(x0, x1, y0, y1));
            });
        EXPECT_GT(borders, 0) << "the border between Germany and Poland";

        int berlins = 0;
        for (gdrLayer* layer : layersOf("orte", stage))
            forEachObject(*layer, [&](const ShapeObject& object) {
                if (object.text("DISP_NAME") != "Berlin" || object.text("ID") != berlinId)
                    return;
                ++berlins;
                EXPECT_EQ(object.text("KLASSE"), "1") << "a capital";
                uint32_t x0, x1, y0, y1;
                ASSERT_TRUE(object.bounds(x0, x1, y0, y1));
                EXPECT_TRUE(berlin.holds(x0, x1, y0, y1));
            });
        EXPECT_EQ(berlins, s == 0 ? 0 : 1);
    }
}

// The political view shows the topographic view's stages over the same
// scale bands, each with its sea grid, the countries with their borders and
// coasts, and of the places the capitals alone (none on the whole globe).
TEST_F(DemoTreePolitTest, PoliticalViewHasTheTopographicStagesAndItsLayers) {
    ASSERT_EQ(polit.pyramid().stageCount(), db.pyramid().stageCount());
    EXPECT_DOUBLE_EQ(polit.absMinScale(), db.absMinScale());
    for (int32_t s = 0; s < polit.pyramid().stageCount(); ++s) {
        SCOPED_TRACE(testing::Message() << "stage " << s);
        const gdrStage* stage = polit.pyramid().stageAt(s);
        EXPECT_DOUBLE_EQ(stage->minScale(), db.pyramid().stageAt(s)->minScale());
        EXPECT_DOUBLE_EQ(stage->maxScale(), db.pyramid().stageAt(s)->maxScale());
        const std::vector<gdrLayer*> sea = stageLayers(polit, "meer", stage);
        ASSERT_EQ(sea.size(), 1u);
        EXPECT_EQ(sea.front()->dataType(), gdrLayer::kElevation);
        EXPECT_TRUE(sea.front()->isCompiled());
        for (const char* group : {"grenzen", "kuesten", "seen", "staaten"}) {
            SCOPED_TRACE(group);
            const std::vector<gdrLayer*> layers = stageLayers(polit, group, stage);
            // The lakes' areas and shores.
            ASSERT_EQ(layers.size(), qstrcmp(group, "seen") == 0 ? 2u : 1u);
            int objects = 0;
            forEachObject(*layers.front(), [&objects](const ShapeObject&) { ++objects; });
            EXPECT_GT(objects, 0);
        }
        int capitals = 0;
        for (gdrLayer* layer : stageLayers(polit, "orte", stage))
            forEachObject(*layer, [&capitals](const ShapeObject& object) {
                EXPECT_EQ(object.text("KLASSE"), "1") << object.text("DISP_NAME").constData();
                ++capitals;
            });
        if (s == 0) {
            EXPECT_EQ(capitals, 0);
        } else {
            EXPECT_GT(capitals, 100);
        }
    }
    EXPECT_EQ(polit.findGroup("fluesse"), nullptr) << "no rivers on the political map";
}

// Over Europe on every stage: Germany, France and Poland in three colours,
// and no two countries that share a border alike. Two countries share a
// border where a line of the borders passes through a point of both their
// outlines (the middle point of the line, away from its ends at a tile's
// edge).
TEST_F(DemoTreePolitTest, NeighboursInEuropeHaveDifferentColours) {
    const GeoBox europe{-12, 42, 34, 72};
    for (int32_t s = 0; s < polit.pyramid().stageCount(); ++s) {
        SCOPED_TRACE(testing::Message() << "stage " << s);
        const gdrStage* stage = polit.pyramid().stageAt(s);
        const std::vector<gdrLayer*> countries = stageLayers(polit, "staaten", stage);
        const std::vector<gdrLayer*> borders = stageLayers(polit, "grenzen", stage);
        ASSERT_EQ(countries.size(), 1u);
        ASSERT_EQ(borders.size(), 1u);
        const gdrLayer& countryLayer = *countries.front();
        EXPECT_STREQ(countryLayer.conditionFieldName().text(), "FARBE");

        // Each country's fill, as the renderer picks its drawing parameter
        // set, and the countries through each point of their outlines.
        std::map<QByteArray, QRgb> fills;
        std::map<std::pair<uint32_t, uint32_t>, std::set<QByteArray>> outlines;
        forEachObject(*countries.front(), [&](const ShapeObject& object) {
            const QByteArray name = object.text("DISP_NAME");
            const gdrDrawPara* para = countryLayer.drawParaFor(object.text("FARBE").constData());
            ASSERT_NE(para, nullptr) << name.constData();
            EXPECT_EQ(para->brushStyle(), 0) << "filled: " << name.constData();
            fills[name] = para->brushColor().value() & 0xFFFFFF;
            gdrShapeParts parts;
            ASSERT_TRUE(object.parts(parts));
            parts.forEachPart([&](const gdrShapePart& part) {
                for (int32_t i = 0; i < part.vertexCount(); ++i) {
                    uint32_t x = 0, y = 0;
                    part.vertex(i, x, y);
                    outlines[{x, y}].insert(name);
                }
                return true;
            });
        });
        for (const char* name : {"Deutschland", "Frankreich", "Polen"})
            ASSERT_TRUE(fills.count(name)) << name;
        EXPECT_EQ(
            (std::set<QRgb>{fills["Deutschland"], fills["Frankreich"], fills["Polen"]}).size(), 3u);

        std::set<std::pair<QByteArray, QByteArray>> neighbours;
        forEachObject(*borders.front(), [&](const ShapeObject& object) {
            uint32_t x0, x1, y0, y1;
            ASSERT_TRUE(object.bounds(x0, x1, y0, y1));
            if (!europe.holds(x0, x1, y0, y1))
                return;
            gdrShapeParts parts;
            ASSERT_TRUE(object.parts(parts));
            parts.forEachPart([&](const gdrShapePart& part) {
                if (part.vertexCount() < 3)
                    return true;
                uint32_t x = 0, y = 0;
                part.vertex(part.vertexCount() / 2, x, y);
                const auto found = outlines.find({x, y});
                if (found == outlines.end())
                    return true;
                for (const QByteArray& a : found->second)
                    for (const QByteArray& b : found->second)
                        if (a < b)
                            neighbours.insert({a, b});
                return true;
            });
        });
        for (const auto& pair : {std::pair<QByteArray, QByteArray>{"Deutschland", "Polen"},
                                 {"Deutschland", "Frankreich"},
                                 {"Deutschland", "Schweiz"},
                                 {"Frankreich", "Spanien"}})
            EXPECT_TRUE(neighbours.count(pair))
                << pair.first.constData() << " and " << pair.second.constData();
        EXPECT_GE(neighbours.size(), 40u);
        for (const auto& [a, b] : neighbours)
            EXPECT_NE(fills[a], fills[b]) << a.constData() << " and " << b.constData();
    }
}

// The relief grids the compiler reads, as the relief step wrote them.
class DemoTreeReliefGridTest : public DemoTreeTest {
protected:
    static QString gridPath(int level) {
        return demoTree::workPath(QStringLiteral("relief/relief_l%1.raw").arg(level));
    }
};

TEST_F(DemoTreeReliefGridTest, NoJpegBlocksOrTileSeamsShowAtAnyLevel) {
    DEMO_FILE_OR_SKIP(gridPath(0));
    for (int level = 0; level <= demoReliefGrid::kMaxLevel && QFile::exists(gridPath(level));
         ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        demoReliefGrid grid;
        ASSERT_TRUE(grid.loadRaw(gridPath(level)));
        const demoReliefMeasure measure(grid, demoReliefGrid::kTileSize);
        EXPECT_LE(measure.blockiness(), 1.15) << measure.meanBlockStep() << " m across blocks, "
                                              << measure.meanOtherStep() << " m elsewhere";
        EXPECT_LE(measure.seamRatio(), 1.15) << measure.meanSeamStep() << " m across tiles, "
                                             << measure.meanOtherStep() << " m elsewhere";
    }
}

// Points whose side of the 1:10m coast is beyond doubt: the sea off the
// coasts, and coastal land below or just above sea level, which the relief
// tiles' grey threshold made sea.
TEST_F(DemoTreeReliefGridTest, TheShoreFollowsTheDrawnCoast) {
    DEMO_FILE_OR_SKIP(gridPath(0));
    int finest = 0;
    while (QFile::exists(gridPath(finest + 1)))
        ++finest;
    demoReliefGrid grid;
    ASSERT_TRUE(grid.loadRaw(gridPath(finest)));
    struct Point {
        const char* name;
        double latitude;
        double longitude;
        bool land;
    };
    const Point points[] = {
        {"Haarlemmermeer polder", 52.30, 4.69, true},
        {"Po delta", 44.95, 12.33, true},
        {"North Sea off Zandvoort", 52.40, 4.20, false},
        {"Atlantic off Dakar", 14.70, -17.80, false},
        {"Gulf of Guinea off Accra", 5.20, -0.20, false},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        const int16_t metres = grid.sampleAt(point.longitude, point.latitude);
        if (point.land)
            EXPECT_GE(metres, 1);
        else
            EXPECT_LT(metres, 0);
    }
}

// The deblocking smooths, but the highest summit's cell of the finest level
// (level 3, 3.7 km samples, only in the full tree) stays above 6000 m.
TEST_F(DemoTreeReliefGridTest, EverestKeepsItsHeight) {
    DEMO_FILE_OR_SKIP(gridPath(0));
    if (!QFile::exists(gridPath(3)))
        GTEST_SKIP() << "no relief level 3 in this tree";
    demoReliefGrid grid;
    ASSERT_TRUE(grid.loadRaw(gridPath(3)));
    EXPECT_GT(grid.sampleAt(86.925, 27.988), 6000);
}
