// Elevation grids from their raw source to a reloaded database.
#include "mapFixture.h"
#include "tests/demoTree.h"

#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"
#include "map/gdrTile.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Samples = std::function<int16_t(int32_t x, int32_t y)>;

// A grid whose samples tell their position (and which grid they belong to).
Samples pattern(int32_t seed) {
    // Values vary with both coordinates and with the seed, so a sample read from the wrong place
    // or the wrong grid shows as a mismatch. For non-negative x and y the remainder lies in 0 to
    // 8999, so samples span -4000 to 4999 and fit int16_t; for example, x = 1, y = 0 and seed 3
    // give (37 + 21) % 9000 - 4000 = -3942.
    return [seed](int32_t x, int32_t y) {
        return int16_t((x * 37 + y * 101 + seed * 7) % 9000 - 4000);
    };
}

// Samples are stored row-major, two bytes each, little-endian, with no header. The size is
// computed in qsizetype so that width * height * 2 is not limited to the int32_t range.
QByteArray rawGrid(int32_t width, int32_t height, const Samples& at) {
    QByteArray bytes(qsizetype(width) * height * 2, '\0');
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            qToLittleEndian<int16_t>(at(x, y), bytes.data() + (qsizetype(y) * width + x) * 2);
    return bytes;
}

// Packs the listed values in order as little-endian int16_t, so expected file contents can be
// written out sample by sample and compared byte for byte.
QByteArray samples16(std::initializer_list<int16_t> values) {
    QByteArray out;
    for (int16_t v : values) {
        char le[2];
        qToLittleEndian<int16_t>(v, le);
        out.append(le, 2);
    }
    return out;
}

// A raw grid with its "inf" file in the fixture directory; its path.
QByteArray writeGrid(const MapFixture& fixture, const QString& name, int32_t width, int32_t height,
                     const Samples& at) {
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void. The inf file is written without the border mark, so the grid counts as a net
    // grid.
    EXPECT_TRUE(fixture.writeFile(name + u".raw"_s, rawGrid(width, height, at)));
    EXPECT_TRUE(gdrHeightLayer::writeInfo(fixture.path(name + u".inf"_s).constData(),
                                          {width, height, false}));
    return fixture.path(name + u".raw"_s);
}

// The bordered copy of a grid of the fixture directory; its path.
QByteArray writeBorderedCopy(const MapFixture& fixture, const QString& from, const QString& to) {
    // makeBorderedCopy needs the source's inf file (the "bare" case of RefusesWhatItCannotFrame
    // fails without one), and it writes the copy's own inf file next to the destination. The
    // destination is closed before its path is returned, so callers can read the finished file.
    gdrBinFile source;
    gdrBinFile destination;
    EXPECT_TRUE(source.openRead(fixture.path(from + u".raw"_s).constData()));
    EXPECT_TRUE(destination.openWrite(fixture.path(to + u".raw"_s).constData()));
    EXPECT_TRUE(gdrHeightLayer::makeBorderedCopy(source, destination));
    EXPECT_TRUE(destination.closeFile());
    return fixture.path(to + u".raw"_s);
}

// One elevation layer for sourceDescription: its layer name, the index of the pyramid stage it
// connects to, and the path written as its ImportFname.
struct Relief {
    QByteArray name;
    int32_t stage;
    QByteArray source; // the grid's path
};

// A description of three stages whose elevation layers (and the layers of
// further groups) name their sources and are not compiled yet.
QByteArray sourceDescription(const std::vector<Relief>& reliefs, const QByteArray& header = {},
                             const QByteArray& moreGroups = {}) {
    // Stage 0 covers scales from 20000000 up, stage 1 covers 5000000 to 20000000, and stage 2
    // covers below 5000000. Every relief goes into group 0, named "relief", which reliefLayer
    // searches.
    QByteArray text = MapFixture::headerBlock("map.rti", header) +
                      "PYRAMID\n{\nNumStages=3\n"
                      "0\n{\nMinScale=20000000\nMaxScale=max\n}\n"
                      "1\n{\nMinScale=5000000\nMaxScale=20000000\n}\n"
                      "2\n{\nMinScale=0\nMaxScale=5000000\n}\n}\n"
                      "ScaleZones\n{\n0\n{\nName=relief\nDrawObjects\n{\n";
    for (const Relief& relief : reliefs)
        text += relief.name +
                "\n{\nDataType=8\nConnectedStageIndex=" + QByteArray::number(relief.stage) +
                "\nImportFname=" + relief.source + "\nVisible=1\nIsCompiled=0\n}\n";
    // The first two closing braces end DrawObjects and group 0. moreGroups then lands inside
    // ScaleZones as further groups, and the last brace ends ScaleZones.
    return text + "}\n}\n" + moreGroups + "}\n";
}

// A dBase table written by the engine: a name and a number per record.
struct Place {
    const char* name;
    int64_t id;
};
// The cases cover non-ASCII names that go through the codec, an empty name, a negative id and a
// four-digit id. All of them fit the 12-character NAME column and the 6-wide ID column.
const std::vector<Place> kPlaces = {{"Wien", 1}, {"Zürich", -22}, {"", 333}, {"Reykjavík", 4444}};

// Names are turned from UTF-8 into the engine's encoding with gdrCodec::fromUnicode, and the
// reload test turns them back with toUnicode. The table must be closed before the database
// compiles it.
QByteArray writePlaces(const MapFixture& fixture) {
    const QByteArray path = fixture.path(u"orte.dbf"_s);
    gdrDbfFile table;
    EXPECT_TRUE(table.create(path.constData()));
    EXPECT_TRUE(table.addTextColumn("NAME", 12));
    EXPECT_TRUE(table.addInt32Column("ID", 6));
    for (const Place& place : kPlaces) {
        EXPECT_TRUE(table.putRecord(
            {gdrDbfValue::text(gdrCodec::fromUnicode(QString::fromUtf8(place.name)).constData()),
             gdrDbfValue::integer(place.id)}));
    }
    EXPECT_TRUE(table.closeFile());
    return path;
}

// Meant to be passed as sourceDescription's moreGroups, so this becomes group 1, the one the
// reload test looks up with groupAt(1).
QByteArray placesGroup(const QByteArray& table) {
    return "1\n{\nName=orte\nDrawObjects\n{\norte\n{\nDataType=2\nConnectedStageIndex=-1\n"
           "ImportFname=" +
           table + "\nIsCompiled=0\n}\n}\n}\n";
}

gdrHeightLayer* reliefLayer(gdrDatabase& db, const char* name) {
    // findLayer may find nothing. The cast passes a null pointer through, and callers check for it
    // before use.
    return static_cast<gdrHeightLayer*>(db.groupAt(0)->findLayer(name));
}

// Loads every tile of the layer's stage.
void loadStage(gdrHeightLayer* layer) {
    // An ASSERT failure here returns only from this helper. The calling test keeps running, with
    // the failure already recorded.
    gdrStage* stage = layer->stage();
    for (int32_t i = 0; i < stage->tileCount(); ++i)
        ASSERT_TRUE(stage->loadTile(stage->tileAt(i)));
}

// Every net sample of the layer equals the source's; the first miss.
::testing::AssertionResult holdsSamples(const gdrHeightLayer* layer, int32_t width, int32_t height,
                                        const Samples& at) {
    // Returning an AssertionResult lets EXPECT_TRUE print the message of the first miss. The size
    // is checked first, so the sample loop never reads outside the layer.
    if (layer->width() != width || layer->height() != height)
        return ::testing::AssertionFailure()
               << "size " << layer->width() << " x " << layer->height();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int16_t value = 0;
            // If valueAt fails, value keeps 0 and the message reports it against the expected
            // sample.
            if (!layer->valueAt(x, y, value) || value != at(x, y))
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << value << " for " << at(x, y);
        }
    }
    return ::testing::AssertionSuccess();
}

QStringList leftovers(const MapFixture& fixture) {
    QStringList out;
    // Both the database directory and its map_tiles subdirectory are searched. After any save,
    // successful or failed, the tests expect no names ending in "_new" or ".new".
    for (const QString& dir : {u"."_s, u"map_tiles"_s})
        for (const QString& name : QDir(QDir(fixture.dir()).filePath(dir)).entryList(QDir::Files))
            if (name.endsWith(u"_new"_s) || name.endsWith(u".new"_s))
                out.append(name);
    return out;
}

} // namespace

// ---------------------------------------------------------------- inf files

TEST(ElevationInfo, ReadsSizesAndTheBorderMark) {
    MapFixture fixture;
    // From the cases: a "W" line sets the width even when it also holds "H"; lowercase keys count
    // for nothing; spaces around a number are allowed. Trailing letters make the value 0, negative
    // values are kept, and an empty file still reads successfully with zeros.
    const struct {
        QByteArray text;
        int32_t width, height;
        bool bordered;
    } cases[] = {
        {"W=4096\r\nH=2048\r\n", 4096, 2048, false},
        {"W=10803\r\nH=5403\r\nX\r\n", 10803, 5403, true},
        {"W=7\r\nH=9", 7, 9, false}, // the last line without its line end still counts
        {"W=7\nH=9\nX", 7, 9, true},
        {"w=10\r\n", 0, 0, false},
        {"HW=5\r\n", 5, 0, false}, // a line with "W" is the width line
        {"H= 12 \r\nW=x\r\n", 0, 12, false},
        {"W=12abc\r\nH=-3\r\nCOMMENT\r\n", 0, -3, false},
        {"", 0, 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fixture.writeFile(u"grid.inf"_s, c.text));
        // Starting from 99 shows that readInfo resets every field, so a missing line reads as 0
        // and a missing mark reads as false.
        gdrHeightLayer::GridSize size{99, 99, false};
        ASSERT_TRUE(gdrHeightLayer::readInfo(fixture.path(u"grid.inf"_s).constData(), size));
        EXPECT_EQ(size.width, c.width) << c.text.constData();
        EXPECT_EQ(size.height, c.height) << c.text.constData();
        EXPECT_EQ(size.bordered, c.bordered) << c.text.constData();
    }
    gdrHeightLayer::GridSize size;
    // Only the result matters here, since a missing file must make readInfo fail.
    EXPECT_FALSE(gdrHeightLayer::readInfo(fixture.path(u"absent.inf"_s).constData(), size));
}

TEST(ElevationInfo, WritesCrLfLines) {
    MapFixture fixture;
    // Lines end in CRLF, and the "X" line is written only for bordered grids, as the two expected
    // texts show.
    ASSERT_TRUE(gdrHeightLayer::writeInfo(fixture.path(u"a.inf"_s).constData(), {12, 6, false}));
    EXPECT_EQ(fixture.readFile(u"a.inf"_s), "W=12\r\nH=6\r\n");
    ASSERT_TRUE(gdrHeightLayer::writeInfo(fixture.path(u"b.inf"_s).constData(), {15, 9, true}));
    EXPECT_EQ(fixture.readFile(u"b.inf"_s), "W=15\r\nH=9\r\nX\r\n");
    EXPECT_FALSE(gdrHeightLayer::writeInfo(fixture.path(u"no/dir/c.inf"_s).constData(), {1, 1}));
    // Only the last extension is replaced: "relief.v1.raw" becomes "relief.v1.inf", not
    // "relief.inf".
    EXPECT_STREQ(gdrHeightLayer::infPathOf(fixture.path(u"relief.v1.raw"_s).constData()).text(),
                 fixture.path(u"relief.v1.inf"_s).constData());
}

// ---------------------------------------------------------------- bordered copies

TEST(ElevationBorder, CopyOfFourByFour) {
    MapFixture fixture;
    // Source samples 1 to 16 row by row, so each value gives its own position.
    writeGrid(fixture, u"net"_s, 4, 4, [](int32_t x, int32_t y) { return int16_t(1 + x + 4 * y); });
    writeBorderedCopy(fixture, u"net"_s, u"bordered"_s);
    // The copy is 7 x 7: one column before each row and two after, one row above the grid and two
    // below. A framed row wraps east to west: row 0 becomes 4, then 1 to 4, then 1, 2. The rows
    // beyond the poles are rows 0, H - 1 and H - 2 read from half a row (2 samples) further on;
    // for example, top-left x = -1 becomes x = 1, giving 2.
    EXPECT_EQ(fixture.readFile(u"bordered.raw"_s),
              samples16({2,  3,  4,  1,  2,  3,  4,     // row 0 turned by half a row
                         4,  1,  2,  3,  4,  1,  2,     // rows 0 to 3 framed
                         8,  5,  6,  7,  8,  5,  6,     //
                         12, 9,  10, 11, 12, 9,  10,    //
                         16, 13, 14, 15, 16, 13, 14,    //
                         14, 15, 16, 13, 14, 15, 16,    // row H - 1 turned
                         10, 11, 12, 9,  10, 11, 12})); // row H - 2 turned
    // The copy's inf file gives the framed size, 4 + 3 each way, plus the border mark.
    EXPECT_EQ(fixture.readFile(u"bordered.inf"_s), "W=7\r\nH=7\r\nX\r\n");
}

TEST(ElevationBorder, RefusesWhatItCannotFrame) {
    MapFixture fixture;
    // The copy is refused for a grid only two rows high, a grid already marked as bordered, a raw
    // file shorter than its inf file claims (3 rows against 4), and a raw file with no inf file.
    writeGrid(fixture, u"flat"_s, 4, 2, pattern(1));
    writeGrid(fixture, u"good"_s, 4, 4, pattern(1));
    writeBorderedCopy(fixture, u"good"_s, u"bordered"_s);
    ASSERT_TRUE(fixture.writeFile(u"short.raw"_s, rawGrid(4, 3, pattern(1))));
    ASSERT_TRUE(fixture.writeFile(u"short.inf"_s, "W=4\r\nH=4\r\n"));
    ASSERT_TRUE(fixture.writeFile(u"bare.raw"_s, rawGrid(4, 4, pattern(1))));
    for (const QString& name : {u"flat"_s, u"bordered"_s, u"short"_s, u"bare"_s}) {
        gdrBinFile source;
        gdrBinFile destination;
        // Each attempt opens out.raw again, so one refusal cannot disturb the next.
        ASSERT_TRUE(source.openRead(fixture.path(name + u".raw"_s).constData()));
        ASSERT_TRUE(destination.openWrite(fixture.path(u"out.raw"_s).constData()));
        EXPECT_FALSE(gdrHeightLayer::makeBorderedCopy(source, destination)) << name.toStdString();
    }
}

// ---------------------------------------------------------------- compiling

TEST(ElevationCompile, BorderedGridIntoFourByFourTiles) {
    MapFixture fixture;
    const Samples at = pattern(3);
    // 4096 x 2048 net samples; the bordered copy is 4099 x 2051.
    writeGrid(fixture, u"net"_s, 4096, 2048, at);
    const QByteArray bordered = writeBorderedCopy(fixture, u"net"_s, u"relief"_s);
    gdrDatabase db;
    // Two added stages make stageAt(2) exist. Stage 2 is cut into 4 x 4 tiles, as the sixteen
    // entries checked below show.
    db.pyramid().addStage();
    db.pyramid().addStage();
    gdrLayerGroup* group = db.newGroup();
    auto* layer = static_cast<gdrHeightLayer*>(group->createLayer(gdrLayer::kElevation));
    ASSERT_TRUE(layer->connectStage(db.pyramid().stageAt(2)));
    ASSERT_TRUE(layer->import(bordered.constData()));
    // Before compiling, the layer reports the size of the imported file, border included. After
    // writeDataFile it reports the net size.
    EXPECT_EQ(layer->width(), 4099);
    EXPECT_EQ(layer->height(), 2051);

    ASSERT_TRUE(db.pyramid().writeDataFile(fixture.path(u"map.rti"_s).constData(), false))
        << db.pyramid().writeError().toStdString();
    EXPECT_TRUE(layer->isCompiled());
    EXPECT_EQ(layer->width(), 4096);
    EXPECT_EQ(layer->height(), 2048);
    // 4096 / 4 = 1024 and 2048 / 4 = 512 net samples per tile.
    EXPECT_EQ(layer->tileWidth(), 1024);
    EXPECT_EQ(layer->tileHeight(), 512);
    loadStage(layer);
    for (int32_t i = 0; i < 16; ++i) {
        const gdrTileIndexEntry* entry = db.pyramid().stageAt(2)->tileAt(i)->layerEntry(0);
        ASSERT_NE(entry, nullptr);
        // Each tile stores 512 + 3 = 515 rows of 1024 + 3 = 1027 samples, two bytes each: 515 *
        // 1027 * 2 = 1,057,810 bytes.
        EXPECT_EQ(entry->objectCount, 515) << i;
        EXPECT_EQ(entry->objectsLength, 515 * 1027 * 2) << i;
    }
    // Corners of tiles and of the grid, and a spread of points between.
    for (int32_t y = 0; y < 2048; y += 73)
        for (int32_t x = 0; x < 4096; x += 61)
            for (const auto& [px, py] :
                 {std::pair{x, y}, {4095 - x, 2047 - y}, {x | 1023, y | 511}}) {
                int16_t value = 0;
                ASSERT_TRUE(layer->valueAt(px, py, value)) << px << "," << py;
                ASSERT_EQ(value, at(px, py)) << px << "," << py;
            }
}

TEST(ElevationCompile, NetAndBorderedSourcesGiveTheSameTiles) {
    MapFixture fixture;
    // 8 x 6 net samples, so the bordered copy is 11 x 9. Stage 1 splits the grid into 2 x 2 tiles
    // of 4 x 3 samples.
    const QByteArray net = writeGrid(fixture, u"net"_s, 8, 6, pattern(5));
    const QByteArray bordered = writeBorderedCopy(fixture, u"net"_s, u"bordered"_s);
    const QByteArray borderedBytes = fixture.readFile(u"bordered.raw"_s);
    // The net source must come out exactly as if it had been framed with makeBorderedCopy first.
    // Both rounds write the same map.rti, and the second overwrites the first.
    for (const QByteArray& source : {net, bordered}) {
        gdrDatabase db;
        db.pyramid().addStage();
        auto* layer =
            static_cast<gdrHeightLayer*>(db.newGroup()->createLayer(gdrLayer::kElevation));
        ASSERT_TRUE(layer->connectStage(db.pyramid().stageAt(1)));
        ASSERT_TRUE(layer->import(source.constData()));
        ASSERT_TRUE(db.pyramid().writeDataFile(fixture.path(u"map.rti"_s).constData(), false))
            << db.pyramid().writeError().toStdString();
        loadStage(layer);
        // Tile (tx, ty) holds bordered rows 3ty .. 3ty + 5, columns 4tx .. 4tx + 6.
        for (int32_t ty = 0; ty < 2; ++ty) {
            for (int32_t tx = 0; tx < 2; ++tx) {
                QByteArray expected;
                for (int32_t r = 3 * ty; r < 3 * ty + 6; ++r)
                    expected += borderedBytes.mid((r * 11 + 4 * tx) * 2, 7 * 2);
                const uint8_t* samples = layer->tileSamples(ty * 2 + tx);
                ASSERT_NE(samples, nullptr);
                EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(samples), expected.size()),
                          expected)
                    << source.constData() << " tile " << tx << "," << ty;
            }
        }
    }
}

// The relief reads a tile's border where it meets the next tile: every
// tile's first row and column and its last two must hold the samples around
// it on the globe, east and west across 180 degrees, and north and south
// across the poles (there the samples of the other side of the globe, the
// row beyond the pole being the last row there, as on the other side of it).
TEST(ElevationCompile, EveryTileBorderHoldsTheSamplesAroundIt) {
    // 16 x 8 samples on stage 2 give 4 x 4 tiles of 4 x 2 samples, each stored as 7 x 5.
    constexpr int32_t kWidth = 16;
    constexpr int32_t kHeight = 8;
    constexpr int32_t kDim = 4;
    constexpr int32_t kTileWidth = kWidth / kDim;
    constexpr int32_t kTileHeight = kHeight / kDim;
    const Samples at = pattern(9);
    // The sample of the globe at a grid position beyond the grid.
    const auto onGlobe = [&](int32_t x, int32_t y) {
        if (y < 0 || y >= kHeight) {
            // A row above the grid mirrors back in (-1 becomes 0) and a row below does too (8
            // becomes 7, 9 becomes 6). Either way the column moves half a round of the globe.
            y = y < 0 ? -1 - y : 2 * kHeight - 1 - y;
            x += kWidth / 2;
        }
        // Adding kWidth first keeps the remainder non-negative for x = -1, which becomes 15. After
        // the pole shift x is at most 25, and (25 + 16) % 16 = 9.
        return at((x + kWidth) % kWidth, y);
    };
    MapFixture fixture;
    const QByteArray net = writeGrid(fixture, u"net"_s, kWidth, kHeight, at);
    gdrDatabase db;
    db.pyramid().addStage();
    db.pyramid().addStage();
    auto* layer = static_cast<gdrHeightLayer*>(db.newGroup()->createLayer(gdrLayer::kElevation));
    ASSERT_TRUE(layer->connectStage(db.pyramid().stageAt(2)));
    ASSERT_TRUE(layer->import(net.constData()));
    ASSERT_TRUE(db.pyramid().writeDataFile(fixture.path(u"map.rti"_s).constData(), false))
        << db.pyramid().writeError().toStdString();
    loadStage(layer);
    for (int32_t ty = 0; ty < kDim; ++ty) {
        for (int32_t tx = 0; tx < kDim; ++tx) {
            const uint8_t* samples = layer->tileSamples(ty * kDim + tx);
            ASSERT_NE(samples, nullptr);
            // Texel (u, v) of the tile at row v + 1, column u + 1.
            for (int32_t row = 0; row < kTileHeight + 3; ++row) {
                for (int32_t column = 0; column < kTileWidth + 3; ++column) {
                    const int16_t stored =
                        qFromLittleEndian<int16_t>(samples + 2 * (row * (kTileWidth + 3) + column));
                    ASSERT_EQ(stored,
                              onGlobe(tx * kTileWidth + column - 1, ty * kTileHeight + row - 1))
                        << "tile " << tx << "," << ty << " column " << column << " row " << row;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- whole databases

TEST(ElevationDatabase, BuiltFromScratchReloadsWithTheSourceData) {
    MapFixture fixture;
    // The width doubles from stage to stage (12, 24, 48), keeping pace with the tile count per
    // side. Stage 1 is fed a bordered copy, and the other stages net grids.
    const QByteArray coarse = writeGrid(fixture, u"relief0"_s, 12, 6, pattern(0));
    writeGrid(fixture, u"net1"_s, 24, 12, pattern(1));
    const QByteArray middle = writeBorderedCopy(fixture, u"net1"_s, u"relief1"_s);
    const QByteArray fine = writeGrid(fixture, u"relief2"_s, 48, 24, pattern(2));
    const QByteArray places = writePlaces(fixture);
    ASSERT_TRUE(fixture.writeFile(
        u"map.rns"_s,
        sourceDescription({{"relief0", 0, coarse}, {"relief1", 1, middle}, {"relief2", 2, fine}},
                          {}, placesGroup(places))));
    {
        gdrDatabase authoring;
        ASSERT_TRUE(authoring.loadForCompile(fixture.path(u"map.rns"_s).constData(), nullptr));
        ASSERT_EQ(authoring.pyramid().stageCount(), 3);
        // Saving with true writes the compiled data and tiles, and overwrites the description in
        // place.
        ASSERT_TRUE(authoring.save(fixture.path(u"map.rns"_s).constData(), true))
            << authoring.saveError().toStdString();
        EXPECT_TRUE(authoring.isDataOk());
    }
    // Nothing is needed from the sources any more.
    for (const QString& name :
         {u"relief0.raw"_s, u"relief1.raw"_s, u"relief2.raw"_s, u"net1.raw"_s, u"orte.dbf"_s})
        ASSERT_TRUE(QFile::remove(fixture.dir() + u"/"_s + name));

    gdrDatabase db;
    ASSERT_TRUE(db.load(fixture.path(u"map.rns"_s).constData(), nullptr));
    const struct {
        const char* name;
        int32_t stage, width, height;
        Samples at;
    } layers[] = {
        {"relief0", 0, 12, 6, pattern(0)},
        {"relief1", 1, 24, 12, pattern(1)},
        {"relief2", 2, 48, 24, pattern(2)},
    };
    for (const auto& l : layers) {
        gdrHeightLayer* layer = reliefLayer(db, l.name);
        ASSERT_NE(layer, nullptr) << l.name;
        EXPECT_TRUE(layer->isCompiled()) << l.name;
        EXPECT_EQ(layer->stage(), db.pyramid().stageAt(l.stage)) << l.name;
        // Each layer is expected in block 0 of its data.
        EXPECT_EQ(layer->blockId(), 0) << l.name;
        loadStage(layer);
        EXPECT_TRUE(holdsSamples(layer, l.width, l.height, l.at)) << l.name;
    }
    // The record table, field by field.
    auto* table = static_cast<gdrTableLayer*>(db.groupAt(1)->findLayer("orte"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isCompiled());
    ASSERT_EQ(table->recordCount(), int32_t(kPlaces.size()));
    const gdrField* name = table->findField("NAME");
    const gdrField* id = table->findField("ID");
    ASSERT_TRUE(name && id);
    for (int32_t i = 0; i < table->recordCount(); ++i) {
        // One buffer of kMaxRecordLength bytes serves every record. The NAME field goes back
        // through the codec, and ID is read as text and parsed, which also covers the sign of -22.
        uint8_t record[gdrTableLayer::kMaxRecordLength];
        ASSERT_TRUE(table->readRecord(i, record, sizeof record)) << i;
        EXPECT_EQ(gdrCodec::toUnicode(table->fieldString(name, record).text()),
                  QString::fromUtf8(kPlaces[size_t(i)].name));
        EXPECT_EQ(table->fieldString(id, record).toQString().toLongLong(), kPlaces[size_t(i)].id);
    }
    // No file ending in "_new" or ".new" may remain after a successful compile.
    EXPECT_TRUE(leftovers(fixture).isEmpty()) << leftovers(fixture).join(u' ').toStdString();
}

TEST(ElevationDatabase, DemoReliefGridsCompileIntoTheirStages) {
    // Level L of the demo relief has 2^L rows of 675-sample tiles: stage L's grid.
    const QString relief = demoTree::workPath(u"relief"_s) + u'/';
    // The test is skipped when the demo relief is missing.
    DEMO_FILE_OR_SKIP(relief + u"relief_l1.raw"_s);
    MapFixture fixture;
    ASSERT_TRUE(fixture.writeFile(
        u"map.rns"_s,
        sourceDescription({{"relief_l0", 0, gdrCodec::fromUnicode(relief + u"relief_l0.raw"_s)},
                           {"relief_l1", 1, gdrCodec::fromUnicode(relief + u"relief_l1.raw"_s)}})));
    {
        gdrDatabase authoring;
        ASSERT_TRUE(authoring.loadForCompile(fixture.path(u"map.rns"_s).constData(), nullptr));
        ASSERT_TRUE(authoring.save(fixture.path(u"map.rns"_s).constData(), true))
            << authoring.saveError().toStdString();
    }
    gdrDatabase db;
    ASSERT_TRUE(db.load(fixture.path(u"map.rns"_s).constData(), nullptr));
    // Each compiled layer is compared with its raw file, read directly.
    for (const char* name : {"relief_l0", "relief_l1"}) {
        QFile raw(relief + QLatin1String(name) + u".raw"_s);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        gdrHeightLayer* layer = reliefLayer(db, name);
        ASSERT_NE(layer, nullptr);
        loadStage(layer);
        const int32_t width = layer->width();
        // The layer reports its own size. This check ties it to the raw file's length, so the
        // indexing below stays inside the bytes.
        ASSERT_EQ(qsizetype(width) * layer->height() * 2, bytes.size()) << name;
        EXPECT_TRUE(holdsSamples(layer, width, layer->height(), [&](int32_t x, int32_t y) {
            return qFromLittleEndian<int16_t>(bytes.constData() + (qsizetype(y) * width + x) * 2);
        })) << name;
    }
}

TEST(ElevationDatabase, FailedCompilesLeaveNothingHalfWritten) {
    // Expected results: a 10-wide grid does not divide into stage 2's 4 tiles per side. 12 x 6
    // needs 12 * 6 * 2 = 144 bytes, but the file holds 12 * 5 * 2 = 120. 3 x 2 is too small, and a
    // missing inf file or a missing source each fail with their own reason.
    const struct {
        const char* what;
        int32_t stage;
        int32_t width, height; // of the "inf" file
        int32_t rawWidth, rawHeight;
        bool withInf;
        bool withRaw;
        QString reason;
    } cases[] = {
        {"not a multiple of the stage grid", 2, 10, 8, 10, 8, true, true, u"does not divide"_s},
        {"shorter than its inf file", 1, 12, 6, 12, 5, true, true, u"not the 144 of a grid"_s},
        {"smaller than 3 x 3", 0, 3, 2, 3, 2, true, true, u"smaller than 3 x 3"_s},
        {"without its inf file", 0, 4, 4, 4, 4, false, true, u"cannot read"_s},
        {"without its source", 0, 4, 4, 4, 4, true, false, u"not found"_s},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, whose good 8 x 4 grid is compiled first, gives each failure a
        // finished database to spoil.
        MapFixture fixture;
        const QByteArray good = writeGrid(fixture, u"good"_s, 8, 4, pattern(0));
        ASSERT_TRUE(fixture.writeFile(u"map.rns"_s, sourceDescription({{"good", 1, good}})));
        {
            gdrDatabase db;
            ASSERT_TRUE(db.loadForCompile(fixture.path(u"map.rns"_s).constData(), nullptr));
            ASSERT_TRUE(db.save(fixture.path(u"map.rns"_s).constData(), true));
        }
        const QByteArray badPath = fixture.path(u"bad.raw"_s);
        if (c.withRaw) {
            ASSERT_TRUE(
                fixture.writeFile(u"bad.raw"_s, rawGrid(c.rawWidth, c.rawHeight, pattern(1))));
        }
        if (c.withInf) {
            ASSERT_TRUE(gdrHeightLayer::writeInfo(fixture.path(u"bad.inf"_s).constData(),
                                                  {c.width, c.height, false}));
        }
        // The compiled description with one more layer, not compiled yet.
        QList<QByteArray> lines = fixture.readFile(u"map.rns"_s).split('\n');
        const auto drawObjects = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) {
            return l.trimmed() == "DrawObjects";
        });
        ASSERT_NE(drawObjects, lines.end());
        // Inserting two lines past "DrawObjects" puts the new layer just after the block's opening
        // brace, as the first layer of group 0.
        lines.insert(drawObjects - lines.begin() + 2,
                     "bad\n{\nDataType=8\nConnectedStageIndex=" + QByteArray::number(c.stage) +
                         "\nImportFname=" + badPath + "\nIsCompiled=0\n}");
        const QByteArray description = lines.join('\n');
        ASSERT_TRUE(fixture.writeFile(u"map.rns"_s, description));
        // Snapshots taken before the failed save: the save must leave the description, the data
        // file and the good layer's tile file byte for byte as they were.
        const QByteArray dataBefore = fixture.readFile(u"map.rti"_s);
        const QByteArray tileBefore = fixture.readFile(u"map_tiles/good.s1t0"_s);

        gdrDatabase db;
        ASSERT_TRUE(db.loadForCompile(fixture.path(u"map.rns"_s).constData(), nullptr));
        EXPECT_FALSE(db.save(fixture.path(u"map.rns"_s).constData(), true)) << c.what;
        // The error names the failing layer and carries the case's reason.
        EXPECT_TRUE(db.saveError().contains(u"layer bad"_s)) << db.saveError().toStdString();
        EXPECT_TRUE(db.saveError().contains(c.reason)) << db.saveError().toStdString();
        EXPECT_FALSE(reliefLayer(db, "bad")->isCompiled()) << c.what;
        EXPECT_EQ(fixture.readFile(u"map.rns"_s), description) << c.what;
        EXPECT_EQ(fixture.readFile(u"map.rti"_s), dataBefore) << c.what;
        EXPECT_EQ(fixture.readFile(u"map_tiles/good.s1t0"_s), tileBefore) << c.what;
        EXPECT_TRUE(leftovers(fixture).isEmpty()) << c.what;
        // The good layer still reads from the old data file.
        gdrHeightLayer* goodLayer = reliefLayer(db, "good");
        loadStage(goodLayer);
        EXPECT_TRUE(holdsSamples(goodLayer, 8, 4, pattern(0))) << c.what;
    }
}

TEST(ElevationDatabase, SchemeNameSurvivesASave) {
    MapFixture fixture;
    const QByteArray grid = writeGrid(fixture, u"relief"_s, 4, 4, pattern(0));
    // The colour map file sits in the hcm subdirectory, while the header names it without that
    // directory. Card 0 still gets its value, so the lookup goes through that directory.
    ASSERT_TRUE(QDir().mkpath(fixture.dir() + u"/hcm"_s));
    ASSERT_TRUE(fixture.writeFile(u"hcm/relief.hcm"_s, "HeightColorMapper\n{\nNumCards=1\n"
                                                       "0\n{\nActiveBelowScale=1234\n}\n}\n"));
    ASSERT_TRUE(fixture.writeFile(
        u"map.rns"_s, sourceDescription({{"relief", 0, grid}}, "HCMFilename=relief.hcm\n")));
    gdrDatabase db;
    ASSERT_TRUE(db.loadForCompile(fixture.path(u"map.rns"_s).constData(), nullptr));
    EXPECT_EQ(db.card(0).activeBelowScale(), 1234);
    ASSERT_TRUE(db.save(fixture.path(u"map.rns"_s).constData(), true));
    // The header line must survive the rewrite of the description.
    EXPECT_TRUE(fixture.readFile(u"map.rns"_s).contains("HCMFilename=relief.hcm\n"));

    gdrDatabase again;
    ASSERT_TRUE(again.load(fixture.path(u"map.rns"_s).constData(), nullptr));
    // A plain load, not only loadForCompile, brings back both the card's value and the file name.
    EXPECT_EQ(again.card(0).activeBelowScale(), 1234);
    EXPECT_STREQ(again.hcmFileName().text(), "relief.hcm");
}
