// The cache of tile records behind the tile loads: a load it serves shares
// the records read before, a changed data file or a damaged block is never
// served from it, and the budget holds.
#include "mapFixture.h"

#include "core/gdrFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "map/gdrTileCache.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Gives a file another modification time (which also sets its change time).
bool touch(const QString& path, qint64 secondsSinceEpoch) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch),
                            QFileDevice::FileModificationTime);
}

std::vector<QByteArray> walk(gdrTile* tile, int32_t blockId) {
    std::vector<QByteArray> out;
    for (const uint8_t* o = tile->firstObject(blockId); o; o = tile->nextObject())
        out.emplace_back(reinterpret_cast<const char*>(o), tile->objectLimit());
    return out;
}

// A database of two stages whose four finer tiles each hold one object of
// layer 0 (tile i: "tile i"), loaded through the pyramid's cache, which
// trusts files at once.
class TileCacheTest : public testing::Test {
protected:
    void SetUp() override {
        fixture.setStageCount(2);
        fixture.setPacked(true);
        for (int tile = 0; tile < 4; ++tile)
            fixture.putObjects(1, tile, 0, {"tile " + QByteArray::number(tile)});
        ASSERT_TRUE(loadDatabase());
        cache().setSettleTime(0);
    }

    bool loadDatabase() {
        const QByteArray body =
            MapFixture::headerBlock("map.rti") + "ScaleZones\n{\n0\n{\nName=G\nDrawObjects\n{\n" +
            MapFixture::layerBlock("roads", 6, 1, 0, MapFixture::geometryFields(6)) + "}\n}\n}\n";
        return database.load(fixture.writeDatabase(u"map"_s, body).constData(), nullptr) &&
               database.selectForScale(1000);
    }

    gdrTileCache& cache() { return database.pyramid().tileCache(); }
    gdrTile* tile(int number) { return database.pyramid().currentStage()->tileAt(number); }
    bool load(int number) { return database.pyramid().loadTile(tile(number)); }
    bool holds(int number) { return cache().holds(tile(number)->dataFpos()); }

    MapFixture fixture;
    gdrDatabase database;
};

} // namespace

TEST_F(TileCacheTest, LoadingAgainSharesTheRecordsReadBefore) {
    ASSERT_TRUE(load(2));
    const uint8_t* data = tile(2)->dataAt(0);
    EXPECT_EQ(cache().cachedCount(), 1);
    EXPECT_EQ(cache().cachedBytes(), 16 + tile(2)->dataSize());

    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(database.pyramid().unloadTiles());
        EXPECT_FALSE(tile(2)->isLoaded());
        database.setDataOk(false);
        ASSERT_TRUE(load(2));
        EXPECT_TRUE(database.isDataOk());
        EXPECT_EQ(database.pyramid().loadedCount(), 1);
        EXPECT_FALSE(load(2)); // loaded already
        EXPECT_EQ(tile(2)->dataAt(0), data);
        EXPECT_EQ(walk(tile(2), 0), std::vector<QByteArray>{"tile 2"});
        EXPECT_EQ(cache().cachedCount(), 1);
    }
    // The cache letting go leaves the loaded tile its records.
    cache().clear();
    EXPECT_EQ(walk(tile(2), 0), std::vector<QByteArray>{"tile 2"});
}

TEST_F(TileCacheTest, FreshlyWrittenFilesAreNotCachedYet) {
    cache().setSettleTime(gdrTileCache::kDefaultSettleNs);
    ASSERT_TRUE(load(1));
    EXPECT_EQ(walk(tile(1), 0), std::vector<QByteArray>{"tile 1"});
    EXPECT_EQ(cache().cachedCount(), 0);
}

TEST_F(TileCacheTest, DamagedBlocksAreNeverCached) {
    // Tile 3's only object offset points past its objects.
    fixture.putRawTile(1, 3, MapFixture::int32s({0, 0, 4, 1}), "abcd" + MapFixture::int32s({4}));
    ASSERT_TRUE(loadDatabase());
    cache().setSettleTime(0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(load(3));
        EXPECT_FALSE(database.isDataOk());
        EXPECT_FALSE(tile(3)->isLoaded());
        EXPECT_EQ(cache().cachedCount(), 0);
    }
    // A tile at DataFPOS -1 is not looked up or kept either.
    tile(0)->setDataFpos(-1);
    EXPECT_FALSE(load(0));
    EXPECT_EQ(cache().cachedCount(), 0);
    ASSERT_TRUE(load(1));
    EXPECT_EQ(cache().cachedCount(), 1);
}

TEST_F(TileCacheTest, BudgetDropsTheLeastRecentlyUsedRecords) {
    ASSERT_TRUE(load(0));
    const int64_t size = cache().cachedBytes();
    ASSERT_GT(size, 0);
    cache().setBudget(2 * size);
    ASSERT_TRUE(load(1));
    ASSERT_TRUE(load(2)); // 0 goes
    EXPECT_EQ(cache().cachedCount(), 2);
    EXPECT_FALSE(holds(0));
    database.pyramid().unloadTiles();
    ASSERT_TRUE(load(1)); // now the most recently used
    ASSERT_TRUE(load(3)); // 2 goes
    EXPECT_TRUE(holds(1));
    EXPECT_FALSE(holds(2));
    EXPECT_TRUE(holds(3));
    EXPECT_LE(cache().cachedBytes(), cache().budget());

    cache().setBudget(size - 1); // no record fits any more
    EXPECT_EQ(cache().cachedCount(), 0);
    EXPECT_EQ(cache().cachedBytes(), 0);
    database.pyramid().unloadTiles();
    ASSERT_TRUE(load(3));
    EXPECT_EQ(walk(tile(3), 0), std::vector<QByteArray>{"tile 3"});
    EXPECT_EQ(cache().cachedCount(), 0);
}

TEST_F(TileCacheTest, OpeningTheDataFileAgainForgetsTheRecords) {
    ASSERT_TRUE(load(0));
    ASSERT_EQ(cache().cachedCount(), 1);
    ASSERT_TRUE(loadDatabase());
    EXPECT_EQ(cache().cachedCount(), 0);
}

// The cache alone over a stream of the fixture's data file.
class TileCacheFileTest : public testing::Test {
protected:
    void SetUp() override {
        fixture.putObjects(0, 0, 0, {"first"});
        ASSERT_TRUE(fixture.writeDataFile(u"map.rti"_s));
        path = fixture.dir() + u"/map.rti"_s;
        ASSERT_TRUE(touch(path, 1500000000));
        ASSERT_TRUE(stream.openRead(fixture.path(u"map.rti"_s).constData()));
        position = fixture.dataFpos(0, 0);
        cache.setSettleTime(0);
    }

    std::shared_ptr<const gdrTileRecords> readRecords() {
        return gdrTileRecords::read(stream, position, [](bool) {});
    }

    // The data file with other bytes for the one object, same length.
    void rewrite(qint64 modified) {
        MapFixture other;
        other.putObjects(0, 0, 0, {"other"});
        ASSERT_TRUE(other.writeDataFile(u"map.rti"_s));
        ASSERT_EQ(other.dataFpos(0, 0), position);
        ASSERT_TRUE(fixture.writeFile(u"map.rti"_s, other.readFile(u"map.rti"_s)));
        ASSERT_TRUE(touch(path, modified));
    }

    MapFixture fixture;
    QString path;
    gdrBinFile stream;
    int64_t position = -1;
    gdrTileCache cache;
};

TEST_F(TileCacheFileTest, ChangedFileForgetsItsRecords) {
    EXPECT_EQ(cache.find(stream, position), nullptr);
    const auto records = readRecords();
    ASSERT_NE(records, nullptr);
    cache.keep(stream, position, records);
    EXPECT_EQ(cache.find(stream, position), records);

    rewrite(1600000000);
    EXPECT_EQ(cache.find(stream, position), nullptr);
    EXPECT_EQ(cache.cachedCount(), 0);
}

TEST_F(TileCacheFileTest, FileChangedDuringTheReadIsNotKept) {
    EXPECT_EQ(cache.find(stream, position), nullptr);
    const auto records = readRecords();
    ASSERT_NE(records, nullptr);
    rewrite(1600000000);
    cache.keep(stream, position, records);
    EXPECT_EQ(cache.cachedCount(), 0);
}

// ---------------------------------------------------------------- raster data left packed

namespace {

// One tile holding the objects of a line layer and the samples of a 5 x 5
// elevation grid (8 x 8 bordered samples), the samples behind the objects
// as compiled, or in front of them.
class RasterDataTest : public testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    // The objects as walk() sees them (each up to the end of the layer's).
    const std::vector<QByteArray> roads{"first roadsecond road", "second road"};

    void SetUp() override { build(5); }

    // The tile with a grid of side x side samples.
    void build(int side) {
        const auto [packed, samplesBehind] = GetParam();
        fixture.setPacked(packed);
        const int objectsId = samplesBehind ? 0 : 1;
        const int samplesId = samplesBehind ? 1 : 0;
        sampleBytes = (side + 3) * (side + 3) * 2;
        for (int i = 0; i < sampleBytes; ++i)
            samples.append(char(i * 7 + 3));
        fixture.putObjects(0, 0, objectsId, {"first road", "second road"});
        fixture.putRegion(0, 0, samplesId, samples);
        const QByteArray grid =
            "W=" + QByteArray::number(side) + "\nH=" + QByteArray::number(side) + "\n";
        const QByteArray body =
            MapFixture::headerBlock("map.rti") + "ScaleZones\n{\n0\n{\nName=G\nDrawObjects\n{\n" +
            MapFixture::layerBlock("roads", 6, 0, objectsId, MapFixture::geometryFields(6)) +
            MapFixture::layerBlock("relief", 8, 0, samplesId, grid) + "}\n}\n}\n";
        ASSERT_TRUE(database.load(fixture.writeDatabase(u"map"_s, body).constData(), nullptr));
        ASSERT_TRUE(database.selectForScale(1000));
        database.pyramid().tileCache().setSettleTime(0);
        stage = database.pyramid().currentStage();
        relief = dynamic_cast<gdrRasterLayer*>(database.groupAt(0)->findLayer("relief"));
        ASSERT_NE(relief, nullptr);
        objectsBlock = objectsId;
    }

    QByteArray shownSamples() const {
        const uint8_t* data = relief->tileSamples(0);
        return data ? QByteArray(reinterpret_cast<const char*>(data), sampleBytes) : QByteArray();
    }

    MapFixture fixture;
    gdrDatabase database;
    gdrStage* stage = nullptr;
    gdrRasterLayer* relief = nullptr;
    int objectsBlock = 0;
    int sampleBytes = 0;
    QByteArray samples;
};

} // namespace

TEST_P(RasterDataTest, ObjectsAreReadWithoutTheSamplesBehindThem) {
    const bool samplesBehind = std::get<1>(GetParam());
    gdrTile* tile = stage->tileAt(0);
    ASSERT_TRUE(stage->loadTile(tile, false));
    EXPECT_EQ(walk(tile, objectsBlock), roads);
    // What the tile holds of the relief is known; its samples are read
    // only when they lie in front of the objects.
    EXPECT_TRUE(relief->holdsTileSamples(0));
    EXPECT_EQ(shownSamples(), samplesBehind ? QByteArray() : samples);
    const uint8_t* road = tile->firstObject(objectsBlock);

    // Reading the samples keeps what was handed out before.
    ASSERT_TRUE(stage->loadRasterData(tile));
    EXPECT_EQ(shownSamples(), samples);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(road), 10), "first road");
    EXPECT_EQ(walk(tile, objectsBlock), roads);
    EXPECT_EQ(database.pyramid().loadedCount(), 1);

    // The cache now holds the whole records: the next load has the samples.
    stage->unload();
    ASSERT_TRUE(stage->loadTile(tile, false));
    EXPECT_EQ(shownSamples(), samples);
    EXPECT_EQ(database.pyramid().tileCache().cachedCount(), 1);
}

TEST_P(RasterDataTest, AWholeReadAfterAFrontReadIsCachedInItsPlace) {
    gdrTile* tile = stage->tileAt(0);
    ASSERT_TRUE(stage->loadTile(tile, false));
    const int64_t front = database.pyramid().tileCache().cachedBytes();
    stage->unload();
    // A read for the samples does not take records that lack them.
    ASSERT_TRUE(stage->loadTile(tile, true));
    EXPECT_EQ(shownSamples(), samples);
    EXPECT_EQ(database.pyramid().tileCache().cachedCount(), 1);
    EXPECT_GE(database.pyramid().tileCache().cachedBytes(), front);
}

INSTANTIATE_TEST_SUITE_P(PackedOrRaw, RasterDataTest,
                         testing::Combine(testing::Bool(), testing::Bool()));

// ---------------------------------------------------------------- memory held

namespace {

// The tile of RasterDataTest with 2.1 MB of samples: the whole data record
// takes large storage, a little more than one huge page (2 MiB).
class LargeRasterDataTest : public RasterDataTest {
protected:
    void SetUp() override { build(1046); }
};

} // namespace

// A read for the objects holds the storage of their front, not of the
// samples' megabytes behind them, and the cache counts what its records
// hold: the index entries and the bytes read. A tile completed for its
// samples holds the whole record, at most a third more than its bytes.
TEST_P(LargeRasterDataTest, RecordsHoldWhatIsReadAndTheCacheCountsThat) {
    const bool samplesBehind = std::get<1>(GetParam());
    const gdrTileCache& cache = database.pyramid().tileCache();
    constexpr int64_t kIndexBytes = 2 * 16;
    // The objects "first road" and "second road" and their two offsets.
    constexpr int64_t kObjectsBytes = 10 + 11 + 2 * 4;
    // Behind them or in front, the samples as one object and its offset.
    const int64_t wholeBytes = kObjectsBytes + sampleBytes + 4;
    gdrTile* tile = stage->tileAt(0);

    ASSERT_TRUE(stage->loadTile(tile, false));
    EXPECT_EQ(walk(tile, objectsBlock), roads);
    EXPECT_EQ(tile->dataSize(), samplesBehind ? kObjectsBytes : wholeBytes);
    if (samplesBehind)
        EXPECT_EQ(cache.cachedBytes(), kIndexBytes + kObjectsBytes);
    else
        EXPECT_LE(cache.cachedBytes(), kIndexBytes + wholeBytes * 4 / 3 + 4096);

    ASSERT_TRUE(stage->loadRasterData(tile));
    EXPECT_EQ(shownSamples(), samples);
    EXPECT_EQ(walk(tile, objectsBlock), roads);
    EXPECT_EQ(tile->dataSize(), wholeBytes);
    EXPECT_EQ(cache.cachedCount(), 1);
    EXPECT_GE(cache.cachedBytes(), kIndexBytes + wholeBytes);
    EXPECT_LE(cache.cachedBytes(), kIndexBytes + wholeBytes * 4 / 3 + 4096);
}

INSTANTIATE_TEST_SUITE_P(PackedOrRaw, LargeRasterDataTest,
                         testing::Combine(testing::Bool(), testing::Bool()));
