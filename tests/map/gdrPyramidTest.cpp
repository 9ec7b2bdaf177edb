/*
 * Checks the tile pyramid end to end: how a parsed PYRAMID block becomes stages of square tile
 * grids, how a scale picks a stage and orders its visible layers, how tiles load, walk and unload
 * objects from files written by MapFixture in raw and packed form, and how damaged index or data
 * records are turned away. The helpers in the anonymous namespace parse block text into a
 * gdrDescFile and hand it to gdrPyramid::readDescription. Tile tests must load the database and
 * call selectForScale before loadTile, since loading works on the current stage. The last tests
 * pin the data file header bytes and the tile file naming scheme.
 */
#include "mapFixture.h"

#include "core/gdrDescFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrTile.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Side of the square world in tile coordinates; tile bounds run from 0 to this value, so the last
// tile's x1 and y1 equal it.
constexpr uint32_t kWorld = 1u << 24;

// A pyramid built from a "PYRAMID" block text.
void readPyramid(gdrPyramid& pyramid, const QByteArray& block) {
    gdrDescFile desc;
    // The block text has to be parsed into the description's root before readDescription can see
    // its NumStages and per-stage entries.
    desc.root().parse(block);
    pyramid.readDescription(desc);
}

// Smallest block that sets only the stage count; for example, 3 gives
// "PYRAMID\n{\nNumStages=3\n}\n".
QByteArray stagesBlock(int numStages) {
    return "PYRAMID\n{\nNumStages=" + QByteArray::number(numStages) + "\n}\n";
}

} // namespace

// ---------------------------------------------------------------- structure

TEST(PyramidStructure, StagesSplitTheWorldIntoQuarters) {
    gdrPyramid pyramid;
    readPyramid(pyramid, stagesBlock(3));
    // Stage k splits each side into 2^k, so it holds 4^k tiles: 1, 4 and 16 for three stages.
    ASSERT_EQ(pyramid.stageCount(), 3);
    const int32_t tiles[] = {1, 4, 16};
    const int32_t dims[] = {1, 2, 4};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(pyramid.stageAt(k)->tileCount(), tiles[k]);
        EXPECT_EQ(pyramid.stageAt(k)->dim(), dims[k]);
        EXPECT_EQ(pyramid.stageAt(k)->index(), k);
    }
    // Tile numbers and grid cells differ here: tile 5 of stage 2 is child 1 of tile 1, which lies
    // in row 0, column 3 of the 4x4 grid, so its row-major cell number is 3.
    const gdrTile* t5 = pyramid.stageAt(2)->tileAt(5);
    EXPECT_EQ(pyramid.stageAt(1)->tileAt(1)->child(1), t5); // north-east child of tile 1
    EXPECT_EQ(t5->x0(), (1u << 23) + (1u << 22));
    EXPECT_EQ(t5->x1(), kWorld);
    EXPECT_EQ(t5->y0(), 0u);
    EXPECT_EQ(t5->y1(), 1u << 22);
    EXPECT_EQ(pyramid.stageAt(2)->cellTile(3), t5);
    EXPECT_EQ(pyramid.stageAt(2)->cellOf(t5->x0(), t5->y0()), 3);
}

// Zero and negative counts still leave the root stage, and very large counts are clipped to
// kMaxStages.
TEST(PyramidStructure, NumStagesIsCappedAndNonPositiveKeepsTheRoot) {
    const struct {
        int numStages;
        int expected;
    } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {4, 4}, {2000000000, gdrPyramid::kMaxStages}};
    for (const auto& c : cases) {
        gdrPyramid pyramid;
        readPyramid(pyramid, stagesBlock(c.numStages));
        EXPECT_EQ(pyramid.stageCount(), c.expected) << c.numStages;
    }
}

TEST(PyramidStructure, FinestStageFindsCellsWith64BitProducts) {
    gdrPyramid pyramid;
    readPyramid(pyramid, stagesBlock(gdrPyramid::kMaxStages));
    // Since dim is 2^index, a dim of 512 at index kMaxStages - 1 holds only when kMaxStages is 10;
    // each finest tile is then 2^24 / 512 = 32768 units wide.
    const gdrStage* finest = pyramid.stageAt(gdrPyramid::kMaxStages - 1);
    ASSERT_EQ(finest->dim(), 512);
    // (x * 512) overflows 32 bits from x = 2^23 on.
    const gdrTile* corner = finest->tileAtPoint(kWorld - 1, kWorld - 1);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->x1(), kWorld);
    EXPECT_EQ(corner->y1(), kWorld);
    // Points past the world fall into the last row and column.
    EXPECT_EQ(finest->tileAtPoint(0xFFFFFFFFu, 0xFFFFFFFFu), corner);
    // Worked point: 2^23 / 32768 gives column 256 and 3 * 2^22 / 32768 gives row 384, so the tile
    // starts at x0 = 256 * 32768 = 2^23 and y0 = 3 * 2^22.
    const gdrTile* middle = finest->tileAtPoint(1u << 23, 3u << 22);
    EXPECT_EQ(middle->x0(), 1u << 23);
    EXPECT_EQ(middle->y0(), 3u << 22);
}

TEST(PyramidStructure, LinkedMinScaleKeepsStagesAdjacent) {
    gdrDatabase database;
    database.reset();
    readPyramid(database.pyramid(), stagesBlock(3));
    gdrLayerGroup* group = database.newGroup();
    gdrLayer* coarse = group->createLayer(gdrLayer::kPoints);
    gdrLayer* fine = group->createLayer(gdrLayer::kPoints);
    ASSERT_TRUE(coarse->connectStage(database.pyramid().stageAt(1)));
    ASSERT_TRUE(fine->connectStage(database.pyramid().stageAt(2)));
    coarse->setScaleRange(1e6, 2e6);

    // Setting stage 1's minimum with linking also moves stage 2's maximum to the same value, so
    // the two ranges meet without a gap.
    database.pyramid().stageAt(1)->setMinScaleLinked(500000);
    EXPECT_EQ(database.pyramid().stageAt(2)->maxScale(), 500000);
    // Layers take their stage's range: coarse loses the 1e6 to 2e6 range set above and gets 500000
    // up to the 1e308 upper bound, while fine gets 0 to 500000.
    EXPECT_EQ(coarse->minScale(), 500000);
    EXPECT_EQ(coarse->maxScale(), 1e308);
    EXPECT_EQ(fine->minScale(), 0);
    EXPECT_EQ(fine->maxScale(), 500000);
}

TEST(PyramidStructure, StageThatGoesAwayDisconnectsItsLayers) {
    gdrDatabase database;
    database.reset();
    readPyramid(database.pyramid(), stagesBlock(3));
    gdrLayer* layer = database.newGroup()->createLayer(gdrLayer::kPolylines);
    ASSERT_TRUE(layer->connectStage(database.pyramid().stageAt(2)));
    layer->setCompiled(true);

    // Clearing the pyramid must detach every layer from its old stage and drop its compiled flag,
    // because the stage objects it pointed at no longer exist.
    database.pyramid().clear();
    EXPECT_EQ(layer->stage(), nullptr);
    EXPECT_FALSE(layer->isCompiled());
    EXPECT_EQ(database.pyramid().stageCount(), 1);
    // The layer can join the new root, and leaves it cleanly when deleted.
    EXPECT_TRUE(layer->connectStage(&database.pyramid().rootStage()));
    // Removing the layer has to take it out of the root stage's list too, or the root would keep a
    // pointer to a deleted layer.
    EXPECT_TRUE(database.removeLayer(layer));
    EXPECT_EQ(database.pyramid().rootStage().layerCount(), 0);
}

// ---------------------------------------------------------------- selection and order

TEST(PyramidSelection, FirstStageWithLayersWhoseRangeHoldsTheScaleWins) {
    gdrDatabase database;
    database.reset();
    // Stage ranges overlap on purpose so that the tie-break by stage index can be seen;
    // MaxScale=max leaves a stage with no upper limit.
    readPyramid(database.pyramid(), "PYRAMID\n{\nNumStages=4\n"
                                    "0\n{\nMinScale=1000000\nMaxScale=max\n}\n"
                                    "1\n{\nMinScale=100000\nMaxScale=2000000\n}\n"
                                    "2\n{\nMinScale=0\nMaxScale=100000\n}\n"
                                    "3\n{\nMinScale=0\nMaxScale=max\n}\n}\n");
    gdrPyramid& pyramid = database.pyramid();
    gdrLayerGroup* group = database.newGroup();
    // Stage 2 has no layer; the others one each.
    for (int stage : {0, 1, 3})
        group->createLayer(gdrLayer::kPoints)->connectStage(pyramid.stageAt(stage));

    // Traces: 5e6 fits stages 0 and 3, and stage 0 wins as the lower index; 999999 is below stage
    // 0's minimum of 1e6 but fits stage 1; 100000 still fits stage 1 since its minimum is
    // included; 99999 fits stages 2 and 3, but stage 2 has no layer.
    const struct {
        double scale;
        int stage; // -1: none
    } cases[] = {
        {5e6, 0},                             // only stage 0 and 3 hold it: the earlier wins
        {1.5e6, 0},                           // stages 0 and 1 overlap: the earlier wins
        {999999, 1}, {100000, 1}, {99999, 3}, // stage 2 holds it but has no layer
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(pyramid.selectStage(c.scale));
        EXPECT_EQ(pyramid.currentStage(), pyramid.stageAt(c.stage)) << c.scale;
    }
    // Layers were created for stages 0, 1 and 3 in that order, so layer 2 is the only one on stage
    // 3; with it gone no stage with layers holds 99999, and the selection fails, leaving no
    // current stage and a loaded count of -1.
    group->layerAt(2)->disconnectStage();
    EXPECT_FALSE(pyramid.selectStage(99999));
    EXPECT_EQ(pyramid.currentStage(), nullptr);
    EXPECT_EQ(pyramid.loadedCount(), -1);
}

TEST(PyramidSelection, DrawOrderPutsRastersFirstThenLaterGroupsAndLayers) {
    gdrDatabase database;
    database.reset();
    gdrLayerGroup* first = database.newGroup();
    gdrLayerGroup* last = database.newGroup();
    gdrLayer* a = first->createLayer(gdrLayer::kPolygons); // drawn last, on top
    gdrLayer* b = first->createLayer(gdrLayer::kPolylines);
    gdrLayer* c = last->createLayer(gdrLayer::kPoints);
    gdrLayer* relief = last->createLayer(gdrLayer::kElevation);
    gdrLayer* hidden = first->createLayer(gdrLayer::kPoints);
    gdrLayer* uncompiled = first->createLayer(gdrLayer::kPoints);
    gdrLayer* outOfRange = first->createLayer(gdrLayer::kPoints);
    // The uncompiled layer stays out of this list, so only compiled, visible layers whose scale
    // range holds 5000 are counted: a, b, c and relief, which makes 4.
    for (gdrLayer* layer : {a, b, c, relief, hidden, outOfRange})
        layer->setCompiled(true);
    hidden->setVisible(false);
    outOfRange->setScaleRange(0, 1000);
    gdrPyramid& pyramid = database.pyramid();

    ASSERT_TRUE(database.selectForScale(5000));
    ASSERT_EQ(pyramid.collectVisibleLayers(5000), 4);
    std::vector<gdrLayer*> order;
    for (gdrLayer* l = database.firstDrawLayer(); l; l = database.nextDrawLayer())
        order.push_back(l);
    // The elevation layer is drawn first, then the later group before the earlier one, and within
    // a group the later layer before the earlier, which puts a last, on top.
    EXPECT_EQ(order, (std::vector<gdrLayer*>{relief, c, b, a}));
    (void)uncompiled;

    last->setVisible(false);
    // Hiding a whole group drops its compiled, visible layers too, leaving only a and b.
    EXPECT_EQ(pyramid.collectVisibleLayers(5000), 2);
    // A negative result means the first layer is drawn before the second; equal layers compare as
    // 0.
    EXPECT_EQ(gdrPyramid::compareDrawOrder(b, a), -1);
    EXPECT_EQ(gdrPyramid::compareDrawOrder(a, a), 0);
}

TEST(PyramidSelection, TilesInRectCoversTheCellsOnce) {
    gdrDatabase database;
    database.reset();
    readPyramid(database.pyramid(), stagesBlock(2));
    gdrLayer* layer = database.newGroup()->createLayer(gdrLayer::kPolygons);
    gdrPtrVector<gdrTile> tiles;
    // A layer that never called connectStage is answered from the root stage, whose single tile
    // covers any rectangle.
    EXPECT_EQ(layer->tilesInRect(0, kWorld, 0, kWorld, tiles), 1); // root: one tile
    EXPECT_EQ(tiles.count(), 1);

    ASSERT_TRUE(layer->connectStage(database.pyramid().stageAt(1)));
    gdrPtrVector<gdrTile> world;
    layer->tilesInRect(0, kWorld - 1, 0, kWorld - 1, world);
    ASSERT_EQ(world.count(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(world.at(i)->number(), i);                   // row by row: NW, NE, SW, SE
    // The output vector is appended to rather than refilled: tiles it already holds are not added
    // twice, and coordinates past the world clamp into the last row and column, so the count stays
    // 4.
    layer->tilesInRect(0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, world); // all held already
    EXPECT_EQ(world.count(), 4);
}

// ---------------------------------------------------------------- tiles

class TileLoadTest : public testing::TestWithParam<bool> {
protected:
    // The parameter picks raw or packed tile files; everything else in the fixture is the same for
    // both.
    void SetUp() override {
        fixture.setPacked(GetParam());
        fixture.setStageCount(2);
        // The second object holds a zero byte and is built with an explicit length of 3, so object
        // bounds cannot rest on a terminating zero.
        objects = {"first", QByteArray("\0\x01\x02", 3), "the third object"};
        // As the tests below read it, this writes the objects into stage 1, tile 2, block 0, and
        // one more object into block 2 of the same tile.
        fixture.putObjects(1, 2, 0, objects);
        fixture.putObjects(1, 2, 2, {"other layer"});
        const QByteArray body =
            MapFixture::headerBlock("map.rti") + "ScaleZones\n{\n0\n{\nName=G\nDrawObjects\n{\n" +
            MapFixture::layerBlock("roads", 6, 1, 0, MapFixture::geometryFields(6)) +
            MapFixture::layerBlock("empty", 6, 1, 1, MapFixture::geometryFields(6)) + "}\n}\n}\n";
        ASSERT_TRUE(database.load(fixture.writeDatabase(u"map"_s, body).constData(), nullptr));
        // A scale of 1000 falls in the finer of the two stages; the assertion below pins it to
        // stage 1.
        ASSERT_TRUE(database.selectForScale(1000));
        stage = database.pyramid().currentStage();
        ASSERT_EQ(stage, database.pyramid().stageAt(1));
    }

    // Each object is copied from its start up to objectLimit() bytes, which, as the expectations
    // show, reaches to the end of the block's objects and not to the end of that single object.
    std::vector<QByteArray> walk(gdrTile* tile, int32_t blockId) {
        std::vector<QByteArray> out;
        for (const uint8_t* o = tile->firstObject(blockId); o; o = tile->nextObject())
            out.emplace_back(reinterpret_cast<const char*>(o), tile->objectLimit());
        return out;
    }

    MapFixture fixture;
    gdrDatabase database;
    gdrStage* stage = nullptr;
    std::vector<QByteArray> objects;
};

TEST_P(TileLoadTest, LoadWalkUnloadAndLoadAgain) {
    // x is near the left edge and y is just past half the world, which is the south-west quarter,
    // tile 2 of stage 1.
    gdrTile* tile = database.tileAt(1000, (1u << 23) + 1000); // south-west quarter
    ASSERT_EQ(tile, stage->tileAt(2));
    gdrPyramid& pyramid = database.pyramid();

    // Two rounds prove that a tile can be loaded again after unloadTiles and give the same
    // results.
    for (int round = 0; round < 2; ++round) {
        // The flag is cleared first so that the next check shows loadTile itself set it.
        database.setDataOk(false);
        ASSERT_TRUE(pyramid.loadTile(tile));
        EXPECT_TRUE(database.isDataOk());
        EXPECT_FALSE(pyramid.loadTile(tile)); // already loaded: nothing added
        EXPECT_EQ(pyramid.loadedCount(), 1);
        EXPECT_EQ(pyramid.loadedTileCount(), 1);
        // One index entry for each of blocks 0, 1 and 2, the empty block included.
        EXPECT_EQ(tile->entryCount(), 3);

        // Each object up to the end of the layer's objects.
        const std::vector<QByteArray> found = walk(tile, 0);
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0], objects[0] + objects[1] + objects[2]);
        EXPECT_EQ(found[1], objects[1] + objects[2]);
        EXPECT_EQ(found[2], objects[2]);
        EXPECT_TRUE(walk(tile, 1).empty()); // an all-zero entry
        EXPECT_EQ(walk(tile, 2), std::vector<QByteArray>{"other layer"});
        EXPECT_TRUE(walk(tile, 3).empty()); // past the index: nothing, not a failure
        EXPECT_TRUE(walk(tile, -1).empty());

        int32_t size = 0;
        // Returns the bytes of that layer's block in tile 2 and their length; a layer whose block
        // is empty, or a tile with no data, gives null.
        const uint8_t* data = stage->layerDataAt(2, database.groupAt(0)->layerAt(0), &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), size),
                  objects[0] + objects[1] + objects[2]);
        EXPECT_EQ(stage->layerDataAt(2, database.groupAt(0)->layerAt(1), &size), nullptr);
        EXPECT_EQ(stage->layerDataAt(0, database.groupAt(0)->layerAt(0), &size), nullptr);

        // After unloading, the tile answers no objects until it is loaded again.
        EXPECT_TRUE(pyramid.unloadTiles());
        EXPECT_FALSE(tile->isLoaded());
        EXPECT_EQ(pyramid.loadedCount(), 0);
        EXPECT_EQ(tile->firstObject(0), nullptr);
        EXPECT_TRUE(tile->unload()); // not loaded: nothing happens
        EXPECT_EQ(pyramid.loadedCount(), 0);
    }
}

// Selecting the stage that is already current still unloads its tiles, and they can be loaded
// again afterwards.
TEST_P(TileLoadTest, SelectingTheSameStageAgainUnloadsItsTiles) {
    gdrTile* tile = stage->tileAt(2);
    ASSERT_TRUE(database.pyramid().loadTile(tile));
    ASSERT_TRUE(database.selectForScale(1000));
    EXPECT_FALSE(tile->isLoaded());
    EXPECT_EQ(database.pyramid().loadedTileCount(), 0);
    EXPECT_TRUE(database.pyramid().loadTile(tile));
}

// A tile with no data position counts as a failed load, so the database flag is cleared and the
// loaded count stays 0.
TEST_P(TileLoadTest, TileWithoutRecordsFailsAndClearsDataOk) {
    gdrTile* tile = stage->tileAt(0); // DataFPOS -1
    EXPECT_FALSE(database.pyramid().loadTile(tile));
    EXPECT_FALSE(database.isDataOk());
    EXPECT_FALSE(tile->isLoaded());
    EXPECT_EQ(database.pyramid().loadedCount(), 0);
}

// Runs every TileLoadTest once with raw files and once with packed files.
INSTANTIATE_TEST_SUITE_P(RawAndPacked, TileLoadTest, testing::Bool());

// ---------------------------------------------------------------- hostile data files

struct HostileCase {
    // Label for the case; it is also turned into the gtest parameter name.
    const char* name;
    // Bytes of the tile's index: 16 bytes per entry, four 32-bit fields, of which the cases below
    // change the second (region offset), third (length) and fourth (object count).
    QByteArray index;
    // Tile data: four object bytes followed by a table of 32-bit object offsets.
    QByteArray data;
    // Whether loadTile should succeed; every other case must fail with nothing loaded.
    bool loads;
};

class HostileTileTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTileTest, DamagedRecordsFailCleanly) {
    const HostileCase& c = GetParam();
    // Each case is run in both file forms so that packing cannot hide or cause a rejection.
    for (bool packed : {false, true}) {
        MapFixture fixture;
        fixture.setPacked(packed);
        fixture.putRawTile(0, 0, c.index, c.data);
        const QByteArray body =
            MapFixture::headerBlock("map.rti") + "ScaleZones\n{\n0\n{\nDrawObjects\n{\n" +
            MapFixture::layerBlock("a", 5, 0, 0, MapFixture::geometryFields(5)) + "}\n}\n}\n";
        gdrDatabase database;
        ASSERT_TRUE(database.load(fixture.writeDatabase(u"map"_s, body).constData(), nullptr));
        ASSERT_TRUE(database.selectForScale(1));
        gdrTile* tile = database.pyramid().rootStage().tileAt(0);
        EXPECT_EQ(database.pyramid().loadTile(tile), c.loads) << c.name;
        EXPECT_EQ(database.isDataOk(), c.loads) << c.name;
        EXPECT_EQ(tile->isLoaded(), c.loads) << c.name;
        // Whether or not the load succeeded, any object walked must point inside the tile's data;
        // block 7 has no entry, so only the valid case yields its one object.
        int count = 0;
        for (int32_t blockId : {0, 7}) {
            for (const uint8_t* o = tile->firstObject(blockId); o; o = tile->nextObject()) {
                EXPECT_GE(o, tile->dataAt(0));
                EXPECT_LT(o, tile->dataAt(0) + tile->dataSize());
                ++count;
            }
        }
        EXPECT_EQ(count, c.loads ? 1 : 0) << c.name;
    }
}

// Traces of the failing bounds: with 8 data bytes, offset 6 plus length 4 passes the end; a count
// of 3 needs a 12-byte offset table after the 4 object bytes; an object offset of 4 equals the
// length and so lies outside the objects.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostileTileTest,
    testing::Values(HostileCase{"valid", MapFixture::int32s({0, 0, 4, 1}),
                                "abcd" + MapFixture::int32s({0}), true},
                    HostileCase{"index not a multiple of 16",
                                MapFixture::int32s({0, 0, 4, 1}) + "xy",
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"negative region offset", MapFixture::int32s({0, -8, 4, 1}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"negative length", MapFixture::int32s({0, 0, -4, 1}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"negative count", MapFixture::int32s({0, 0, 4, -1}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"region past the data", MapFixture::int32s({0, 6, 4, 1}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"offset table past the data", MapFixture::int32s({0, 0, 4, 3}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"huge count", MapFixture::int32s({0, 0, 4, 0x7FFFFFFF}),
                                "abcd" + MapFixture::int32s({0}), false},
                    HostileCase{"object offset outside the objects",
                                MapFixture::int32s({0, 0, 4, 1}), "abcd" + MapFixture::int32s({4}),
                                false},
                    HostileCase{"negative object offset", MapFixture::int32s({0, 0, 4, 1}),
                                "abcd" + MapFixture::int32s({-1}), false},
                    HostileCase{"offsets overflowing 32 bits",
                                MapFixture::int32s({0, 0x7FFFFFF0, 0x7FFFFFF0, 1}),
                                "abcd" + MapFixture::int32s({0}), false}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "index not a
        // multiple of 16" becomes "index_not_a_multiple_of_16".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(HostileDataFile, BrokenFilesFailTheTileLoad) {
    const struct {
        const char* name;
        // Edits the data file, returns the DataFPOS to give the root tile
        // (-2: where it was written).
        std::function<qint64(QByteArray&)> edit;
    } cases[] = {
        {"truncated in the data record",
         [](QByteArray& f) {
             // Cutting 3 bytes leaves the written record shorter than its stored length says.
             f.chop(3);
             return -2;
         }},
        {"DataFPOS past the end", [](QByteArray& f) { return f.size() + 100; }},
        {"DataFPOS huge", [](QByteArray&) { return Q_INT64_C(0x7FFFFFFFFFFFFF00); }},
        {"huge stored length",
         [](QByteArray& f) {
             // As these cases lay out a record, it starts with a stored length and an unpacked
             // length; this one claims a huge stored length and a negative unpacked length, and
             // the position points back 8 bytes to its start.
             f.append(MapFixture::int32s({0x7FFFFFF0, -1}));
             return f.size() - 8;
         }},
        {"huge unpacked length",
         [](QByteArray& f) {
             // A 4-byte payload that claims to unpack to nearly 2 GB; the position points back 12
             // bytes, past both lengths and the payload.
             f.append(MapFixture::int32s({4, 0x7FFFFFF0}) + "abcd");
             return f.size() - 12;
         }},
        {"header only",
         [](QByteArray& f) {
             // Keeps only the 48-byte header and points the tile at the end of the file, so there
             // is no record to read.
             f.truncate(48);
             return 48;
         }},
    };
    for (const auto& c : cases) {
        MapFixture fixture;
        fixture.putObjects(0, 0, 0, {"abc"});
        ASSERT_TRUE(fixture.writeDataFile(u"map.rti"_s));
        QByteArray bytes = fixture.readFile(u"map.rti"_s);
        const qint64 fpos = c.edit(bytes);
        ASSERT_TRUE(fixture.writeFile(u"map.rti"_s, bytes));
        // Only the cases that return a position overwrite the one the fixture wrote for the root
        // tile.
        if (fpos != -2)
            fixture.setDataFpos(0, 0, fpos);
        const QByteArray body =
            MapFixture::headerBlock("map.rti") + "ScaleZones\n{\n0\n{\nDrawObjects\n{\n" +
            MapFixture::layerBlock("a", 5, 0, 0, MapFixture::geometryFields(5)) + "}\n}\n}\n";
        gdrDatabase database;
        ASSERT_TRUE(
            database.load(fixture.writeDatabase(u"map"_s, body, false).constData(), nullptr));
        ASSERT_TRUE(database.selectForScale(1));
        gdrTile* tile = database.pyramid().rootStage().tileAt(0);
        EXPECT_FALSE(database.pyramid().loadTile(tile)) << c.name;
        EXPECT_FALSE(database.isDataOk()) << c.name;
        EXPECT_EQ(tile->firstObject(0), nullptr) << c.name;
    }
}

// ---------------------------------------------------------------- file layouts

TEST(DataFileLayout, HeaderBytes) {
    // The golden header is 48 bytes, gdrDataFileHeader::kSize, and must match what encode writes
    // for the field values set below.
    const QByteArray golden = QByteArray::fromHex("678f2b0100000000"
                                                  "3000000000000000"
                                                  "d204000000000000"
                                                  "d204000000000000"
                                                  "0000000000000000"
                                                  "0000000000000000");
    gdrDataFileHeader header;
    EXPECT_EQ(header.kind, 19631975);
    // A fresh header has no first tile block, marked by -1.
    EXPECT_EQ(header.firstTileBlock, -1);
    header.firstTileBlock = 48;
    header.dataEnd = header.dataEndCopy = 1234;
    uint8_t bytes[gdrDataFileHeader::kSize];
    header.encode(bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes), golden);

    MapFixture fixture;
    ASSERT_TRUE(fixture.writeFile(u"golden.rti"_s, golden));
    gdrPyramid pyramid;
    // Reading the golden bytes back through openDataFile must give the same field values that
    // encode was given.
    ASSERT_TRUE(pyramid.openDataFile(fixture.path(u"golden.rti"_s).constData()));
    EXPECT_EQ(pyramid.header().kind, 19631975);
    EXPECT_EQ(pyramid.header().firstTileBlock, 48);
    EXPECT_EQ(pyramid.header().dataEnd, 1234);
    EXPECT_EQ(pyramid.header().dataEndCopy, 1234);
    // The failed open returns false but leaves the earlier file open, as the next check confirms.
    EXPECT_FALSE(pyramid.openDataFile(fixture.path(u"absent.rti"_s).constData()));
    EXPECT_TRUE(pyramid.dataFile().isOpen()); // a failed open keeps the open file
}

TEST(DataFileLayout, TileFilePaths) {
    const struct {
        const char* dataFile;
        const char* expected;
    } cases[] = {
        {"C:/maps/topo.rti", "C:/maps/topo_tiles/rivers.s2t5"},
        {"C:\\maps\\topo.v2.rti", "C:/maps/topo.v2_tiles/rivers.s2t5"},
        {"topo.rti", "topo_tiles/rivers.s2t5"},
    };
    // The name is built from the data file's directory and base name with "_tiles" added, then the
    // layer name, stage and tile number; backslashes become slashes, only the last extension is
    // dropped, as "topo.v2" shows, and a bare file name yields a relative path.
    for (const auto& c : cases)
        EXPECT_STREQ(gdrTileFile::pathFor(c.dataFile, "rivers", 2, 5).text(), c.expected);
}
