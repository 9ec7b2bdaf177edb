// The compiled demo tree read through the engine: the relief of the
// topographic view at known places and the place search data set with its
// pooled texts. Runs on the tree named by ATLAS_DEMO_TREE (scripts/test
// builds the reduced one) and skips without a tree.
#include "demoTree.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace {

QByteArray enginePath(const QString& name) {
    return gdrCodec::fromUnicode(demoTree::path(name));
}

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

struct KnownPlace {
    const char* name;
    double latitude;
    double longitude;
    int lowest; // metres, both ends included
    int highest;
};

// About 520 m in the Isar valley; the Dead Sea's western shore, 430 m
// below the sea (the relief data are noisy in the narrow rift, but below the
// sea at every level); the deepest trench; the plateau between Lhasa and
// the Kunlun.
constexpr KnownPlace kPlaces[] = {
    {"Munich", 48.14, 11.58, 420, 620},
    {"Dead Sea shore", 31.5, 35.5, -3000, -1},
    {"Challenger Deep", 11.35, 142.2, -11000, -9001},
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
        int16_t metres = 0;
        ASSERT_TRUE(relief->valueAt(x, y, metres));
        EXPECT_GE(metres, place.lowest);
        EXPECT_LE(metres, place.highest);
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

    // Places come largest first, under their GeoNames names: Munich is among
    // the first thousand.
    const QByteArray munich("Munich");
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    bool found = false;
    for (int32_t i = 0; i < 1000 && !found; ++i) {
        ASSERT_TRUE(table->readRecord(i, record, sizeof record)) << i;
        const char* text = table->fieldValue(name, record);
        ASSERT_NE(text, nullptr) << i;
        if (munich != text)
            continue;
        found = true;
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
    EXPECT_TRUE(found);
}
