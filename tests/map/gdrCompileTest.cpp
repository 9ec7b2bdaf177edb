// The compile driver: tile files, the tile pass and the data file, failures.
#include "mapFixture.h"

#include "core/gdrFile.h"
#include "map/gdrCompileProgress.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "map/gdrTileFile.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A layer type of these tests: it puts the objects it is given into the
// tiles of its stage through the tiles' record operations, and can be told
// to fail after writing them.
class ObjectLayer : public gdrLayer {
public:
    struct Object {
        int32_t tile;
        QByteArray bytes;
    };

    bool compile(gdrBinFile& /*stream*/) override {
        ++compiles;
        for (const Object& object : objects) {
            gdrTile* tile = stage()->tileAt(object.tile);
            // Each object in two writes, as the layer types put theirs.
            const int32_t size = int32_t(object.bytes.size());
            const int32_t half = size / 2;
            if (!tile->beginRecord() || !tile->writeRecordBytes(object.bytes.constData(), half) ||
                !tile->writeRecordBytes(object.bytes.constData() + half, size - half) ||
                !tile->endRecord())
                return failWith(u"cannot write"_s);
            if (budget)
                mostOpen = std::max(mostOpen, budget->openCount());
        }
        return failing ? failWith(u"told to fail"_s) : true;
    }

    std::vector<Object> objects;
    int compiles = 0;
    bool failing = false;
    const gdrTileFileBudget* budget = nullptr;
    int32_t mostOpen = 0;
};

// An object layer that counts as a raster (its region one sample block).
class RasterObjectLayer : public ObjectLayer {
public:
    bool isRaster() const override { return true; }
};

struct ProgressRecorder : gdrCompileProgress {
    void layerStarted(const gdrLayer& layer, int32_t stage) override {
        events.append(u"start %1 %2"_s.arg(layer.name().toQString()).arg(stage));
    }
    void layerFinished(const gdrLayer& layer, bool ok) override {
        events.append(u"end %1 %2"_s.arg(layer.name().toQString()).arg(ok));
    }
    void tilesWritten(int32_t stage, int32_t done, int32_t total) override {
        if (done == total)
            events.append(u"tiles %1 %2"_s.arg(stage).arg(total));
    }
    QStringList events;
};

// The objects of one layer in a tile of a written data file, in walk order.
std::vector<QByteArray> objectsIn(gdrTile* tile, int32_t blockId) {
    std::vector<QByteArray> out;
    const uint8_t* object = tile->firstObject(blockId);
    while (object) {
        // Objects lie one after the other: each reaches to the next start.
        out.emplace_back(reinterpret_cast<const char*>(object), tile->objectLimit());
        object = tile->nextObject();
    }
    // The last object's limit is exact; cut the earlier ones at their successors.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        out[i].truncate(out[i].size() - out[i + 1].size());
    return out;
}

std::vector<int32_t> entryOf(const gdrTile* tile, int32_t blockId) {
    const gdrTileIndexEntry* e = tile->layerEntry(blockId);
    if (!e)
        return {};
    return {e->reserved, e->regionOffset, e->objectsLength, e->objectCount};
}

class CompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.writeFile(u"objects.src"_s, "source"));
        dataPath = fixture.path(u"map.rti"_s);
        stages(2);
    }

    void stages(int count) {
        while (db.pyramid().stageCount() < count)
            db.pyramid().addStage();
    }

    // A layer named name in the given stage, its source in place.
    template <class Layer = ObjectLayer> Layer& addLayer(const QString& name, int32_t stage) {
        const QString source = name + u".src"_s;
        EXPECT_TRUE(fixture.writeFile(source, "source"));
        auto* created = new Layer;
        layers.emplace_back(created);
        auto& layer = *created;
        layer.setLinks(nullptr, &db);
        EXPECT_TRUE(layer.import(fixture.path(source).constData()));
        EXPECT_TRUE(layer.connectStage(db.pyramid().stageAt(stage)));
        return layer;
    }

    gdrTile* tile(int32_t stage, int32_t number) {
        return db.pyramid().stageAt(stage)->tileAt(number);
    }

    // Reads a tile of the written data file.
    gdrTile* loaded(int32_t stage, int32_t number) {
        gdrTile* t = tile(stage, number);
        EXPECT_TRUE(db.pyramid().stageAt(stage)->loadTile(t));
        return t;
    }

    // Every file of the directory with its bytes, the sources aside.
    std::map<QString, QByteArray> files() const {
        std::map<QString, QByteArray> out;
        for (const QString& name : {QString(), u"map_tiles"_s}) {
            const QDir dir(QDir(fixture.dir()).filePath(name));
            for (const QString& entry : dir.entryList(QDir::Files))
                if (!entry.endsWith(u".src"_s))
                    out[name + u"/"_s + entry] =
                        fixture.readFile(name.isEmpty() ? entry : name + u"/"_s + entry);
        }
        return out;
    }

    MapFixture fixture;
    QByteArray dataPath;
    gdrDatabase db;
    std::vector<std::unique_ptr<ObjectLayer>> layers; // destroyed before the database
};

} // namespace

// ---------------------------------------------------------------- tile files

TEST_F(CompileTest, TileFileOfTwoObjectsAndItsMerge) {
    stages(3);
    ObjectLayer& rivers = addLayer(u"rivers"_s, 2);
    const QByteArray ten = "0123456789";
    const QByteArray six = "abcdef";
    // An object without bytes is not counted.
    rivers.objects = {{5, ten}, {5, ""}, {5, six}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false))
        << db.pyramid().writeError().toStdString();

    const QByteArray expected = MapFixture::int32s({0, 1, 0, 5, 2, 16, 48, 0, 8, 0, 64, 0}) + ten +
                                six + MapFixture::int32s({0, 10});
    EXPECT_EQ(fixture.readFile(u"map_tiles/rivers.s2t5"_s), expected);

    // Merged first into the tile: entry {0, 0, 16, 2}, the objects walk back.
    gdrTile* t5 = loaded(2, 5);
    EXPECT_EQ(entryOf(t5, 0), (std::vector<int32_t>{0, 0, 16, 2}));
    EXPECT_EQ(objectsIn(t5, 0), (std::vector<QByteArray>{ten, six}));
}

// A reader that wants a tile's objects but not its raster samples inflates
// the record only as far as the objects reach: rasters merge behind them,
// whatever the order of connection.
TEST_F(CompileTest, RasterRegionsMergeBehindTheObjects) {
    RasterObjectLayer& samples = addLayer<RasterObjectLayer>(u"samples"_s, 0);
    ObjectLayer& places = addLayer(u"places"_s, 0);
    samples.objects = {{0, "sample block"}};
    places.objects = {{0, "a place"}, {0, "another"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false))
        << db.pyramid().writeError().toStdString();
    gdrTile* root = loaded(0, 0);
    EXPECT_EQ(entryOf(root, 1), (std::vector<int32_t>{0, 0, 14, 2}));
    EXPECT_EQ(entryOf(root, 0), (std::vector<int32_t>{0, 22, 12, 1}));
    EXPECT_EQ(objectsIn(root, 0), (std::vector<QByteArray>{"sample block"}));
    EXPECT_EQ(objectsIn(root, 1), (std::vector<QByteArray>{"a place", "another"}));
}

TEST_F(CompileTest, DamagedTileFilesAreNotMerged) {
    ObjectLayer& layer = addLayer(u"objects"_s, 0);
    layer.setBlockId(0);
    db.pyramid().setFile(dataPath.constData());
    gdrTile* root = tile(0, 0);
    const QByteArray good = MapFixture::int32s({0, 1, 0, 0, 1, 4, 48, 0, 4, 0, 52, 0}) + "abcd" +
                            MapFixture::int32s({0});
    const struct {
        const char* what;
        QByteArray bytes;
        bool merges;
    } cases[] = {
        {"good", good, true},
        {"short header", good.left(40), false},
        {"short objects", good.left(54), false},
        {"index length not 4 per object",
         MapFixture::int32s({0, 1, 0, 0, 1, 4, 48, 0, 8, 0, 52, 0}) + "abcd" +
             MapFixture::int32s({0, 0}),
         false},
        {"offset outside the objects", good.left(52) + MapFixture::int32s({4}), false},
        {"negative count", MapFixture::int32s({0, 1, 0, 0, -1, 4, 48, 0, -4, 0, 52, 0}) + "abcd",
         false},
        {"index offset elsewhere",
         MapFixture::int32s({0, 1, 0, 0, 1, 4, 48, 0, 4, 0, 60, 0}) + "abcd" +
             MapFixture::int32s({0}),
         false},
    };
    ASSERT_TRUE(QDir().mkpath(fixture.dir() + u"/map_tiles"_s));
    for (const auto& c : cases) {
        ASSERT_TRUE(fixture.writeFile(u"map_tiles/objects.s0t0"_s, c.bytes));
        ASSERT_TRUE(root->beginWrite());
        const bool merged = root->tileFile().openRead(root, &layer) && root->tileFile().readInto();
        root->tileFile().close();
        EXPECT_EQ(merged, c.merges) << c.what;
        EXPECT_EQ(root->dataSize(), c.merges ? 8 : 0) << c.what;
    }
    // A layer whose BlockID has no entry in the tile is not merged either.
    ASSERT_TRUE(fixture.writeFile(u"map_tiles/objects.s0t0"_s, good));
    layer.setBlockId(1);
    ASSERT_TRUE(root->beginWrite());
    EXPECT_FALSE(root->tileFile().openRead(root, &layer) && root->tileFile().readInto());
}

// A FIFO in place of a tile file would make the compile wait for its other
// end: one in place of a tile file to merge is not merged, one in place of
// a staged tile file is replaced without being opened.
TEST_F(CompileTest, AFifoInPlaceOfATileFileFailsAtOnce) {
    ObjectLayer& layer = addLayer(u"objects"_s, 0);
    layer.setBlockId(0);
    db.pyramid().setFile(dataPath.constData());
    gdrTile* root = tile(0, 0);
    ASSERT_TRUE(QDir().mkpath(fixture.dir() + u"/map_tiles"_s));

    {
        FifoStandIn merged(fixture.dir() + u"/map_tiles/objects.s0t0"_s);
        ASSERT_TRUE(merged.isValid());
        ASSERT_TRUE(root->beginWrite());
        EXPECT_FALSE(root->tileFile().openRead(root, &layer));
        EXPECT_EQ(merged.released(), 0) << "the merge waited on the FIFO";
    }
    FifoStandIn staged(fixture.dir() + u"/map_tiles/objects.s0t0.new"_s);
    ASSERT_TRUE(staged.isValid());
    layer.objects = {{0, "object"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false))
        << db.pyramid().writeError().toStdString();
    EXPECT_EQ(staged.released(), 0) << "the compile waited on the FIFO";
    EXPECT_EQ(objectsIn(loaded(0, 0), 0), (std::vector<QByteArray>{"object"}));
}

TEST(TileGeometry, SegmentMayCross) {
    gdrTile tile(nullptr, 0);
    tile.setExtent(100, 200, 1000, 2000);
    const struct {
        uint32_t px, py, qx, qy;
        bool mayCross;
    } cases[] = {
        {150, 1500, 160, 1600, true}, // inside
        {201, 0, 300, 5000, false},   // both right
        {0, 0, 99, 5000, false},      // both left
        {0, 999, 300, 0, false},      // both above
        {0, 2001, 300, 3000, false},  // both below
        {50, 1500, 250, 1500, true},  // across
        {200, 2000, 300, 3000, true}, // the corner itself counts (strict comparisons)
        {50, 900, 250, 2100, true},   // diagonal over the tile
        {0, 1500, 150, 0, true},      // misses the corner, but no single side excludes it
    };
    for (const auto& c : cases)
        EXPECT_EQ(tile.segmentMayCross(c.px, c.py, c.qx, c.qy), c.mayCross)
            << c.px << "," << c.py << " " << c.qx << "," << c.qy;
}

// ---------------------------------------------------------------- the data file

TEST_F(CompileTest, DataFileOfTwoStages) {
    ObjectLayer& a = addLayer(u"a"_s, 0);
    ObjectLayer& b = addLayer(u"b"_s, 1);
    ObjectLayer& c = addLayer(u"c"_s, 1); // writes nothing
    a.objects = {{0, "root object"}};
    b.objects = {{1, "north-east"}, {3, "south-east 1"}, {3, "south-east 2"}};
    a.setBlockId(7); // stale BlockIDs give way to positions
    b.setBlockId(7);
    ProgressRecorder progress;
    db.pyramid().setCompileProgress(&progress);

    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false))
        << db.pyramid().writeError().toStdString();
    db.pyramid().setCompileProgress(nullptr);
    EXPECT_TRUE(db.pyramid().writeError().isEmpty());
    EXPECT_EQ(progress.events,
              (QStringList{u"start a 0"_s, u"end a 1"_s, u"start b 1"_s, u"end b 1"_s,
                           u"start c 1"_s, u"end c 1"_s, u"tiles 0 1"_s, u"tiles 1 4"_s}));
    EXPECT_TRUE(a.isCompiled() && b.isCompiled() && c.isCompiled());
    EXPECT_EQ(a.blockId(), 0);
    EXPECT_EQ(b.blockId(), 0);
    EXPECT_EQ(c.blockId(), 1);

    // Header, then the root tile's blocks, then stage 1's in number order.
    const QByteArray bytes = fixture.readFile(u"map.rti"_s);
    const int64_t end = bytes.size();
    EXPECT_EQ(bytes.left(48), MapFixture::int32s({19631975, 0, 48, 0, int32_t(end), 0, int32_t(end),
                                                  0, 0, 0, 0, 0}));
    EXPECT_EQ(tile(0, 0)->dataFpos(), 48);
    int64_t previous = 48;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_GT(tile(1, i)->dataFpos(), previous) << i;
        previous = tile(1, i)->dataFpos();
    }
    EXPECT_STREQ(db.pyramid().file().text(), dataPath.constData());
    EXPECT_TRUE(db.pyramid().dataFile().isOpen());

    EXPECT_EQ(objectsIn(loaded(0, 0), 0), (std::vector<QByteArray>{"root object"}));
    gdrTile* northEast = loaded(1, 1);
    EXPECT_EQ(entryOf(northEast, 0), (std::vector<int32_t>{0, 0, 10, 1}));
    EXPECT_EQ(entryOf(northEast, 1), (std::vector<int32_t>{0, 0, 0, 0})); // c wrote nothing
    gdrTile* southEast = loaded(1, 3);
    EXPECT_EQ(objectsIn(southEast, 0), (std::vector<QByteArray>{"south-east 1", "south-east 2"}));
    EXPECT_EQ(entryOf(loaded(1, 0), 0), (std::vector<int32_t>{0, 0, 0, 0}));

    // Only the final files stay: tile files of the objects, the data file.
    std::vector<QString> names;
    for (const auto& [name, content] : files())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<QString>{u"/map.rti"_s, u"map_tiles/a.s0t0"_s,
                                           u"map_tiles/b.s1t1"_s, u"map_tiles/b.s1t3"_s}));
}

TEST_F(CompileTest, BigEndianSwapsTheRecordHeadersOnly) {
    ObjectLayer& a = addLayer(u"a"_s, 0);
    a.objects = {{0, "payload"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    const QByteArray little = fixture.readFile(u"map.rti"_s);
    a.setCompiled(false);
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), true));
    const QByteArray big = fixture.readFile(u"map.rti"_s);
    ASSERT_EQ(big.size(), little.size());
    EXPECT_EQ(big.left(48), little.left(48)); // the file header stays little-endian
    // The root tile's index record: two header words, then the packed payload.
    for (int word = 0; word < 2; ++word) {
        QByteArray swapped = little.mid(48 + 4 * word, 4);
        std::reverse(swapped.begin(), swapped.end());
        EXPECT_EQ(big.mid(48 + 4 * word, 4), swapped) << word;
    }
    const int32_t packed = qFromLittleEndian<int32_t>(little.constData() + 48);
    EXPECT_EQ(big.mid(56, packed), little.mid(56, packed));
}

TEST_F(CompileTest, SecondWriteRecompilesNothing) {
    ObjectLayer& a = addLayer(u"a"_s, 1);
    a.objects = {{2, "south-west"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    const auto first = files();
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_EQ(a.compiles, 1);
    EXPECT_EQ(files(), first);
}

TEST_F(CompileTest, RecompilingDropsTilesTheLayerNoLongerReaches) {
    ObjectLayer& a = addLayer(u"a"_s, 1);
    a.objects = {{1, "one"}, {3, "three"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    a.setCompiled(false);
    a.objects = {{2, "two"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_TRUE(fixture.readFile(u"map_tiles/a.s1t1"_s).isEmpty());
    EXPECT_TRUE(fixture.readFile(u"map_tiles/a.s1t3"_s).isEmpty());
    EXPECT_EQ(entryOf(loaded(1, 1), 0), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(objectsIn(loaded(1, 2), 0), (std::vector<QByteArray>{"two"}));
}

TEST_F(CompileTest, RewrittenDataFileIsNotReadFromTheTileCache) {
    ObjectLayer& a = addLayer(u"a"_s, 1);
    a.objects = {{2, "old"}};
    db.pyramid().tileCache().setSettleTime(0);
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_EQ(objectsIn(loaded(1, 2), 0), (std::vector<QByteArray>{"old"}));
    ASSERT_EQ(db.pyramid().tileCache().cachedCount(), 1);

    // The same layout at the same places, other bytes.
    a.setCompiled(false);
    a.objects = {{2, "new"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_EQ(db.pyramid().tileCache().cachedCount(), 0);
    EXPECT_EQ(objectsIn(loaded(1, 2), 0), (std::vector<QByteArray>{"new"}));
}

TEST_F(CompileTest, FailedWriteLeavesTheLastGoodOne) {
    ObjectLayer& a = addLayer(u"a"_s, 1);
    ObjectLayer& b = addLayer(u"b"_s, 1);
    a.objects = {{0, "a old"}};
    b.objects = {{1, "b old"}};
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    const auto before = files();
    std::vector<int64_t> positions;
    for (int32_t i = 0; i < 4; ++i)
        positions.push_back(tile(1, i)->dataFpos());

    // a compiles anew and succeeds, b then fails: nothing of the write stays.
    a.setCompiled(false);
    b.setCompiled(false);
    a.objects = {{0, "a new"}};
    b.objects = {{1, "b new"}};
    b.failing = true;
    a.setBlockId(5);
    EXPECT_FALSE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_TRUE(db.pyramid().writeError().contains(u"layer b (stage 1): told to fail"_s))
        << db.pyramid().writeError().toStdString();
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(a.isCompiled());
    EXPECT_FALSE(b.isCompiled());
    EXPECT_EQ(a.blockId(), 5);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(tile(1, i)->dataFpos(), positions[size_t(i)]) << i;
    // The old data file is open again and reads as before.
    EXPECT_EQ(objectsIn(loaded(1, 1), 1), (std::vector<QByteArray>{"b old"}));

    // Mended, the next write goes through.
    b.failing = false;
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false));
    db.pyramid().unloadStages();
    EXPECT_EQ(objectsIn(loaded(1, 0), 0), (std::vector<QByteArray>{"a new"}));
}

TEST_F(CompileTest, RefusedWritesTouchNothing) {
    ObjectLayer& a = addLayer(u"twin"_s, 1);
    a.objects = {{0, "x"}};
    // The source of a second layer of the same name lies elsewhere.
    ASSERT_TRUE(QDir().mkpath(fixture.dir() + u"/other"_s));
    ObjectLayer& b = addLayer(u"other/twin"_s, 1);
    EXPECT_FALSE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_EQ(db.pyramid().writeError(), u"stage 1 holds two layers named twin"_s);
    EXPECT_EQ(a.compiles + b.compiles, 0);
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(QDir(fixture.dir()).exists(u"map_tiles"_s));

    // A layer whose source went away fails, and so does the write.
    b.disconnectStage();
    ASSERT_TRUE(QFile::remove(fixture.dir() + u"/twin.src"_s));
    EXPECT_FALSE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_TRUE(db.pyramid().writeError().contains(u"not found"_s))
        << db.pyramid().writeError().toStdString();
    EXPECT_TRUE(files().empty());
    // Made with its first tile file, and none was written.
    EXPECT_FALSE(QDir(fixture.dir()).exists(u"map_tiles"_s));
}

TEST_F(CompileTest, PaletteRastersCannotBeCompiled) {
    gdrLayer* palette = db.newGroup()->createLayer(gdrLayer::kPalette);
    palette->setImportFileName(fixture.path(u"objects.src"_s).constData());
    EXPECT_FALSE(db.pyramid().writeDataFile(dataPath.constData(), false));
    EXPECT_EQ(db.pyramid().writeError(),
              u"layer empty (stage 0): palette rasters cannot be imported"_s);
    EXPECT_FALSE(palette->isCompiled());
    EXPECT_TRUE(files().empty());
}

TEST_F(CompileTest, OpenTileFilesStayWithinTheBudget) {
    stages(3);
    ObjectLayer& a = addLayer(u"a"_s, 2);
    db.pyramid().tileFileBudget().setLimit(3);
    a.budget = &db.pyramid().tileFileBudget();
    // Three rounds over all 16 tiles: each tile file closes and reopens.
    for (int round = 0; round < 3; ++round)
        for (int32_t t = 0; t < 16; ++t)
            a.objects.push_back({t, QByteArray::number(round * 100 + t)});
    ASSERT_TRUE(db.pyramid().writeDataFile(dataPath.constData(), false))
        << db.pyramid().writeError().toStdString();
    EXPECT_EQ(a.mostOpen, 3);
    EXPECT_EQ(db.pyramid().tileFileBudget().openCount(), 0);
    for (int32_t t = 0; t < 16; ++t) {
        EXPECT_EQ(objectsIn(loaded(2, t), 0),
                  (std::vector<QByteArray>{QByteArray::number(t), QByteArray::number(100 + t),
                                           QByteArray::number(200 + t)}))
            << t;
    }
}
