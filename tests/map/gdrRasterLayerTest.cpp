/*
 * Tests the height and palette raster layers of a map database, built from tile regions, a palette
 * file and a database description that a fixture writes to disk. The tile fixture first writes
 * each grid cell's regions with putTiles. load then writes the description, loads the database,
 * picks out the two layers and selects stage 2. Tests load whole stages or single cells before
 * asking for samples, colours, blends or sample bounds, because unloaded tiles give nothing. A
 * second fixture puts a 4 x 4 grid in stage 1 and checks how tiles are dumped as bitmaps and how
 * failures are reported.
 */
#include "map/gdrRasterLayer.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrSampleBlocks.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "mapFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// A raster of 7 x 6 samples in stage 2 (4 x 4 tiles): tiles of 2 x 2
// samples, the last column and row of tiles only partly inside the grid.
constexpr int kStage = 2;
constexpr int kDim = 4;
constexpr int kWidth = 7;
constexpr int kHeight = 6;
constexpr int kTileWidth = 2;
constexpr int kTileHeight = 2;
// BlockID of the elevation regions; the palette regions of the same tiles sit at kBlockId + 1.
constexpr int kBlockId = 1;

// The sample value of a net position (also for border and overhang positions).
int16_t sampleAt(int x, int y) {
    // Rows differ by 100 and columns by 1, so a wrong row or column shows in the value: (6, 5)
    // gives -300 + 500 + 6 = 206, and the border position (-1, -1) gives -401.
    return int16_t(-300 + 100 * y + x);
}
uint8_t paletteIndexAt(int x, int y) {
    // Columns stay below 16, so each grid position gets its own index: (6, 5) gives 86.
    return uint8_t(16 * y + x);
}

// Stage 2's tile numbers go by quadtree (children of tile t are 4t .. 4t + 3),
// not by grid cell.
int tileOfCell(int cx, int cy) {
    // Cell (3, 2) lies in parent tile (3 / 2, 2 / 2) = (1, 1), number 3, so it gets 4 * 3 + 0 * 2
    // + 1 = 13.
    return 4 * ((cy / 2) * 2 + cx / 2) + (cy % 2) * 2 + cx % 2;
}

QByteArray elevationRegion(int tx, int ty) {
    // Holds (tile + 3) x (tile + 3) little-endian int16 samples, starting one sample left of and
    // above the tile. That gives one border sample before and two after, 5 x 5 x 2 = 50 bytes, the
    // height layer's tileDataSize. Tile (1, 0) starts at sample (1, -1).
    QByteArray bytes;
    for (int j = 0; j < kTileHeight + 3; ++j) {
        for (int c = 0; c < kTileWidth + 3; ++c) {
            char le[2];
            qToLittleEndian<int16_t>(sampleAt(tx * kTileWidth + c - 1, ty * kTileHeight + j - 1),
                                     le);
            bytes.append(le, 2);
        }
    }
    return bytes;
}

QByteArray paletteRegion(int tx, int ty) {
    // One index byte per tile sample with no border, 4 bytes. Tiles of the last column also write
    // x = 7, which lies outside the 7-wide grid.
    QByteArray bytes;
    for (int r = 0; r < kTileHeight; ++r) {
        for (int c = 0; c < kTileWidth; ++c)
            bytes.append(char(paletteIndexAt(tx * kTileWidth + c, ty * kTileHeight + r)));
    }
    return bytes;
}

// A colour table whose entry i is (blue i, green 255 - i, red 2i mod 256).
QByteArray paletteFile() {
    // Nested blocks: an outer palette block holding one numbered block per entry with its R, G, B
    // and A keys. Entry 200 reads R=144, G=55, B=200.
    QByteArray text = "palette\n{\n";
    for (int i = 0; i < 256; ++i) {
        text += QByteArray::number(i) + "\n{\nR=" + QByteArray::number((2 * i) % 256) +
                "\nG=" + QByteArray::number(255 - i) + "\nB=" + QByteArray::number(i) +
                "\nA=255\n}\n";
    }
    return text + "}\n";
}

uint32_t tableColor(uint8_t i) {
    // Packs the same entry as ARGB with alpha 255: entry 3 gives 0xFF06FC03.
    return 0xFF000000u | uint32_t((2 * i) % 256) << 16 | uint32_t(255 - i) << 8 | i;
}

class gdrRasterLayerTiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.isValid());
        // Three stages, so stage 2, which the layers name, exists.
        m_fixture.setStageCount(3);
        // Written beside the description, where the palette layer's palette=land.pal key is looked
        // up.
        ASSERT_TRUE(m_fixture.writeFile(u"land.pal"_s, paletteFile()));
    }

    // Puts every tile's regions (elevation at BlockID 1, palette at 2), with
    // the tiles of the cells named in shortTiles holding one byte too few.
    void putTiles(std::initializer_list<std::pair<int, int>> shortTiles = {}) {
        for (int ty = 0; ty < kDim; ++ty) {
            for (int tx = 0; tx < kDim; ++tx) {
                QByteArray elevation = elevationRegion(tx, ty);
                QByteArray palette = paletteRegion(tx, ty);
                for (const auto& cell : shortTiles) {
                    if (cell == std::pair{tx, ty}) {
                        // Both regions lose their last byte, so their size no longer matches
                        // tileDataSize.
                        elevation.chop(1);
                        palette.chop(1);
                    }
                }
                m_fixture.putRegion(kStage, tileOfCell(tx, ty), kBlockId, elevation);
                m_fixture.putRegion(kStage, tileOfCell(tx, ty), kBlockId + 1, palette);
            }
        }
    }

    void load(const QByteArray& moreLayerKeys = "W=7\nH=6\n") {
        // Both layers share one scale zone on stage 2. The palette layer gets the same grid keys
        // plus the palette file name.
        const QByteArray body =
            MapFixture::headerBlock("raster.rti") + "ScaleZones\n{\n0\n{\nName=relief\n" +
            "DrawObjects\n{\n" +
            MapFixture::layerBlock("height", 8, kStage, kBlockId, moreLayerKeys) +
            MapFixture::layerBlock("land", 4, kStage, kBlockId + 1,
                                   moreLayerKeys + "palette=land.pal\n") +
            "}\n}\n}\n";
        const QByteArray path = m_fixture.writeDatabase(u"raster"_s, body);
        ASSERT_TRUE(m_db.load(path.constData(), nullptr));
        ASSERT_EQ(m_db.groupCount(), 1);
        m_height = dynamic_cast<gdrHeightLayer*>(m_db.groupAt(0)->layerAt(0));
        m_palette = dynamic_cast<gdrPaletteLayer*>(m_db.groupAt(0)->layerAt(1));
        ASSERT_NE(m_height, nullptr);
        ASSERT_NE(m_palette, nullptr);
        // Scale 1000 has to make stage 2 current; the next assertion checks that, since all value
        // lookups depend on it.
        ASSERT_TRUE(m_db.selectForScale(1000));
        ASSERT_EQ(m_db.pyramid().currentStage(), m_db.pyramid().stageAt(kStage));
    }

    void loadAllTiles() {
        gdrStage* stage = m_db.pyramid().currentStage();
        // Walks stage 2 by tile number, all 16 tiles, and not by grid cell.
        for (int number = 0; number < stage->tileCount(); ++number)
            ASSERT_TRUE(m_db.pyramid().loadTile(stage->tileAt(number))) << number;
    }

    void loadCell(int tx, int ty) {
        gdrStage* stage = m_db.pyramid().currentStage();
        // cellTile takes a row-major grid-cell index, unlike tileAt's quadtree numbers.
        ASSERT_TRUE(m_db.pyramid().loadTile(stage->cellTile(ty * kDim + tx)));
    }

    MapFixture m_fixture;
    gdrDatabase m_db;
    gdrHeightLayer* m_height = nullptr;
    gdrPaletteLayer* m_palette = nullptr;
};

// --- tile size ---------------------------------------------------------------

TEST_F(gdrRasterLayerTiles, TileSizeFollowsTheConnectedStage) {
    putTiles();
    load();
    // 7 x 6 samples over 4 x 4 tiles give tiles of ceil(7 / 4) = 2 by ceil(6 / 4) = 2 samples.
    EXPECT_EQ(m_height->width(), kWidth);
    EXPECT_EQ(m_height->height(), kHeight);
    EXPECT_EQ(m_height->tileWidth(), kTileWidth);
    EXPECT_EQ(m_height->tileHeight(), kTileHeight);
    // The layer counts one object per sample row.
    EXPECT_EQ(m_height->objectCount(), kHeight);
    // Elevation tiles carry the border, (2 + 3) x (2 + 3) samples of 2 bytes = 50, while palette
    // tiles hold 2 x 2 bytes.
    EXPECT_EQ(m_height->tileDataSize(), (kTileHeight + 3) * (kTileWidth + 3) * 2);
    EXPECT_EQ(m_palette->tileDataSize(), kTileHeight * kTileWidth);
}

TEST(gdrRasterLayer, EmptyGridsAndStagesWithoutTilesGiveNoTilesAndNoValue) {
    gdrDatabase db;
    gdrStage emptyStage; // dimension 0
    struct Case {
        const char* keys;
        gdrStage* stage;
    };
    // Zero and negative grid sizes on the root stage, and a valid grid on a stage of dimension 0.
    // Each must give a zero tile area, no sample pointer and no value, leaving out at 99.
    const Case cases[] = {
        {"W=0\nH=6\n", &db.pyramid().rootStage()},
        {"W=7\nH=0\n", &db.pyramid().rootStage()},
        {"W=-7\nH=-6\n", &db.pyramid().rootStage()},
        {"W=7\nH=6\n", &emptyStage},
    };
    for (const Case& c : cases) {
        gdrHeightLayer layer;
        layer.setLinks(nullptr, &db);
        // Each case connects a stage before it reads the description and disconnects it at the end
        // of the loop.
        ASSERT_TRUE(layer.connectStage(c.stage)) << c.keys;
        gdrDescFile desc;
        desc.root().parse(QByteArrayView(c.keys));
        ASSERT_TRUE(layer.readDescription(desc));
        EXPECT_EQ(layer.tileWidth() * layer.tileHeight(), 0) << c.keys;
        int16_t out = 99;
        EXPECT_FALSE(layer.valueAt(0, 0, out)) << c.keys;
        EXPECT_FALSE(layer.valueAtNormalized(0.5, 0.5, out)) << c.keys;
        EXPECT_EQ(out, 99);
        EXPECT_EQ(layer.tileSamples(0), nullptr);
        layer.disconnectStage();
    }
}

// --- elevation samples ---------------------------------------------------------

TEST_F(gdrRasterLayerTiles, ElevationValuesAreRightAcrossEveryTileEdge) {
    putTiles();
    load();
    loadAllTiles();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Offsets 0 and 0.99 probe both ends of each sample's span, moving along the diagonal.
            // The clamp keeps the last column and row at their index, since positions past W - 1
            // or H - 1 fail.
            for (const double dx : {0.0, 0.99}) {
                const double px = std::min(x + dx, double(kWidth - 1));
                const double py = std::min(y + dx, double(kHeight - 1));
                int16_t out = 0;
                ASSERT_TRUE(m_height->valueAt(px, py, out)) << px << ' ' << py;
                EXPECT_EQ(out, sampleAt(int(px), int(py))) << px << ' ' << py;
            }
        }
    }
}

TEST_F(gdrRasterLayerTiles, PositionsOutsideTheGridFailWithoutTouchingATile) {
    putTiles();
    load();
    loadAllTiles();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cases: just below zero, between the last index and W or H (kWidth - 0.5 = 6.5 > 6), at W,
    // huge, and NaN. Both layers must fail and leave their outputs at 77.
    const double positions[][2] = {
        {-0.01, 0}, {0, -0.5},   {kWidth - 0.5, 0}, {0, kHeight - 0.5}, {kWidth, 0},
        {1e300, 1}, {1, -1e300}, {nan, 1},          {1, nan},
    };
    for (const auto& p : positions) {
        int16_t sample = 77;
        uint32_t color = 77;
        EXPECT_FALSE(m_height->valueAt(p[0], p[1], sample)) << p[0] << ' ' << p[1];
        EXPECT_FALSE(m_palette->valueAt(p[0], p[1], color)) << p[0] << ' ' << p[1];
        EXPECT_EQ(sample, 77);
        EXPECT_EQ(color, 77u);
    }
    // The last index itself, (6, 5), is still inside the grid.
    int16_t last = 0;
    EXPECT_TRUE(m_height->valueAt(kWidth - 1, kHeight - 1, last));
    EXPECT_EQ(last, sampleAt(kWidth - 1, kHeight - 1));
}

TEST_F(gdrRasterLayerTiles, NormalizedPositionsRunFromTheTopEdgeDown) {
    putTiles();
    load();
    loadAllTiles();
    struct Case {
        double u, v;
        int x, y;
    };
    // Sample (x, y) covers x <= W u < x + 1 and y <= H (0.5 - v) < y + 1,
    // as the relief shows it; u = 1 is the meridian of u = 0, the south
    // pole v = -0.5 lies on the last row.
    const Case cases[] = {{0, 0.5, 0, 0},      {1, -0.5, 0, 5},    {0.5, 0, 3, 3},
                          {0.99, -0.49, 6, 5}, {0.14, 0.34, 0, 0}, {0.15, 0.33, 1, 1},
                          {0.999, 0.5, 6, 0}};
    // Examples: (0.5, 0) gives x = floor(7 x 0.5) = 3 and y = floor(6 x 0.5) = 3. (0.15, 0.33)
    // gives 1.05 and 1.02, so (1, 1), while (0.14, 0.34) gives 0.98 and 0.96, so (0, 0). (1, -0.5)
    // wraps u to column 0, and H x 1 = 6 lands on row 5.
    for (const Case& c : cases) {
        int16_t sample = 0;
        ASSERT_TRUE(m_height->valueAtNormalized(c.u, c.v, sample)) << c.u << ' ' << c.v;
        EXPECT_EQ(sample, sampleAt(c.x, c.y));
        uint32_t color = 0;
        ASSERT_TRUE(m_palette->valueAtNormalized(c.u, c.v, color));
        EXPECT_EQ(color, tableColor(paletteIndexAt(c.x, c.y)));
    }
    int16_t sample = 0;
    // v above 0.5, u above 1 and v below -0.5 lie off the grid.
    EXPECT_FALSE(m_height->valueAtNormalized(0, 0.6, sample));
    EXPECT_FALSE(m_height->valueAtNormalized(1.01, 0, sample));
    EXPECT_FALSE(m_height->valueAtNormalized(0, -0.51, sample));
}

TEST_F(gdrRasterLayerTiles, OnlyLoadedTilesGiveValues) {
    putTiles();
    load();
    // Cell (1, 0) covers samples x 2..3 and y 0..1, so (3.5, 1.5) is inside it and (1.9, 0) is in
    // cell (0, 0).
    loadCell(1, 0);
    int16_t sample = 0;
    EXPECT_TRUE(m_height->valueAt(2, 0, sample)); // cell (1, 0)
    EXPECT_TRUE(m_height->valueAt(3.5, 1.5, sample));
    EXPECT_FALSE(m_height->valueAt(1.9, 0, sample)); // cell (0, 0)
    EXPECT_FALSE(m_height->valueAt(2, 2, sample));   // cell (1, 1)
    // Unloading drops the cell again, so its position stops giving a value.
    m_db.unloadTiles();
    EXPECT_FALSE(m_height->valueAt(2, 0, sample));
}

// A region of another size than the description gives is a damaged tile;
// an empty one holds nothing of the layer.
TEST_F(gdrRasterLayerTiles, ShortRegionsFailTheTileAndEmptyOnesGiveNoValue) {
    const std::set<std::pair<int, int>> shortCells = {{0, 0}, {3, 2}};
    putTiles({{0, 0}, {3, 2}});
    // The elevation region of cell (2, 1) is emptied after putTiles wrote it. Its palette region
    // stays whole.
    m_fixture.putRegion(kStage, tileOfCell(2, 1), kBlockId, QByteArray()); // empty region
    load();
    gdrStage* stage = m_db.pyramid().currentStage();
    for (int ty = 0; ty < kDim; ++ty) {
        for (int tx = 0; tx < kDim; ++tx) {
            // Short cells (0, 0) and (3, 2) fail loadTile. isDataOk follows the latest load, so it
            // turns false and back again as the loop passes them. The empty region at (2, 1) still
            // loads.
            const bool whole = !shortCells.count({tx, ty});
            EXPECT_EQ(m_db.pyramid().loadTile(stage->cellTile(ty * kDim + tx)), whole)
                << tx << ' ' << ty;
            EXPECT_EQ(m_db.isDataOk(), whole) << tx << ' ' << ty;
        }
    }
    int16_t sample = 5;
    uint32_t color = 5;
    // (0, 0) and (1, 1) lie in short cell (0, 0), (6, 5) in short cell (3, 2), and (4.5, 2.5) in
    // cell (2, 1), whose elevation region is empty.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 1.0}, {6.0, 5.0}, {4.5, 2.5}}) {
        EXPECT_FALSE(m_height->valueAt(x, y, sample)) << x << ' ' << y;
    }
    EXPECT_FALSE(m_palette->valueAt(1, 1, color));
    EXPECT_TRUE(m_palette->valueAt(4.5, 2.5, color)) << "the palette region of that tile is whole";
    // (2, 0) lies in cell (1, 0), which loaded whole.
    EXPECT_TRUE(m_height->valueAt(2, 0, sample));

    // A BlockID beyond every tile's index: the layer has nothing in the tiles.
    m_height->setBlockId(40);
    EXPECT_FALSE(m_height->valueAt(2, 0, sample));
    m_height->setBlockId(-1);
    EXPECT_FALSE(m_height->valueAt(2, 0, sample));
}

// --- palette colours ---------------------------------------------------------------

TEST_F(gdrRasterLayerTiles, PaletteValuesAreColourTableEntries) {
    putTiles();
    load();
    loadAllTiles();
    // Entry 3 holds the colour read from land.pal, not a default.
    EXPECT_EQ(m_palette->colorTable().entry(3)->value(), tableColor(3));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t color = 0;
            // The half-sample offset tests inside each sample; the clamp keeps column 6 at its
            // index.
            ASSERT_TRUE(m_palette->valueAt(std::min(x + 0.5, kWidth - 1.0), y, color))
                << x << ' ' << y;
            EXPECT_EQ(color, tableColor(paletteIndexAt(x, y))) << x << ' ' << y;
        }
    }
}

// Shift 0 gives blue, 8 green, 16 red and 24 alpha.
uint8_t channel(uint32_t argb, int shift) {
    return uint8_t(argb >> shift);
}

TEST_F(gdrRasterLayerTiles, BlendedColoursMixTheFourNeighboursAcrossTiles) {
    putTiles();
    load();
    loadAllTiles();
    // (1.25, 1.5) blends cells (0, 0), (1, 0), (0, 1) and (1, 1).
    const double x = 1.25;
    const double y = 1.5;
    uint32_t out = 0;
    // x = 1.25 blends samples 1 and 2 with weight 0.25 across, and y = 1.5 blends rows 1 and 2
    // with weight 0.5. These four samples lie in four different tiles.
    ASSERT_TRUE(m_palette->blendedColorAt(x, y, out));
    const uint32_t c00 = tableColor(paletteIndexAt(1, 1));
    const uint32_t c10 = tableColor(paletteIndexAt(2, 1));
    const uint32_t c01 = tableColor(paletteIndexAt(1, 2));
    const uint32_t c11 = tableColor(paletteIndexAt(2, 2));
    for (const int shift : {0, 8, 16}) {
        const double top = channel(c00, shift) + (channel(c10, shift) - channel(c00, shift)) * 0.25;
        const double bottom =
            channel(c01, shift) + (channel(c11, shift) - channel(c01, shift)) * 0.25;
        // Each channel is interpolated across, then down, and cut to uint8.
        EXPECT_EQ(channel(out, shift), uint8_t(top + (bottom - top) * 0.5)) << shift;
    }
    // Alpha stays opaque.
    EXPECT_EQ(channel(out, 24), 255);
}

TEST_F(gdrRasterLayerTiles, BlendingAtTheLastColumnOrRowGivesTheColourItself) {
    putTiles();
    load();
    loadAllTiles();
    for (const auto& [x, y] : {std::pair{6.0, 2.5}, {3.5, 5.0}}) {
        uint32_t out = 0;
        // Column 6 and row 5 have no next neighbour. The call returns false but still gives the
        // sample's own colour.
        EXPECT_FALSE(m_palette->blendedColorAt(x, y, out));
        EXPECT_EQ(out, tableColor(paletteIndexAt(int(x), int(y))));
    }
    // Neighbours that cannot be fetched count as white.
    m_db.unloadTiles();
    // Only samples x 0..1 and y 0..1 are now loaded.
    loadCell(0, 0);
    uint32_t out = 0;
    // At x = 1 the horizontal weight is 0, so the unloaded sample (2, 0) does not count.
    ASSERT_TRUE(m_palette->blendedColorAt(1, 0, out));
    EXPECT_EQ(out, tableColor(paletteIndexAt(1, 0))) << "weights 0 for the unloaded neighbours";
    // At x = 1.5 the unloaded neighbour counts as white with weight 0.5. For entry 1, blue is 1 +
    // (255 - 1) x 0.5 = 128.
    ASSERT_TRUE(m_palette->blendedColorAt(1.5, 0, out));
    EXPECT_EQ(channel(out, 0), uint8_t(channel(tableColor(paletteIndexAt(1, 0)), 0) +
                                       (255 - channel(tableColor(paletteIndexAt(1, 0)), 0)) * 0.5));
    // A position just left of the grid does not blend garbage.
    EXPECT_TRUE(m_palette->blendedColorAt(-0.5, 0, out));
}

// --- palette description ---------------------------------------------------------------

TEST_F(gdrRasterLayerTiles, PaletteTableComesFromBesideTheDescription) {
    putTiles();
    load();
    // The table's file is resolved beside the database description, in the fixture directory.
    EXPECT_EQ(m_palette->colorTable().file(),
              gdrFilePath(m_fixture.path(u"land.pal"_s).constData()));
    EXPECT_EQ(m_palette->colorTable().entry(200)->value(), tableColor(200));
}

TEST_F(gdrRasterLayerTiles, MissingPaletteFileKeepsTheDefaultRamp) {
    putTiles();
    ASSERT_TRUE(QFile::remove(m_fixture.dir() + u"/land.pal"_s));
    load();
    const gdrColorTable fresh;
    // A freshly built gdrColorTable gives the default entries that are compared here.
    EXPECT_EQ(m_palette->colorTable().entry(200)->value(), fresh.entry(200)->value());
}

QByteArray writePaletteLayer(gdrPaletteLayer& layer, bool& result) {
    gdrDescFile desc;
    // The layer writes its keys into block L. The root is then serialised with indent 0, so the
    // layer's keys come out indented by two spaces.
    desc.createBlock(u"L"_s);
    result = layer.writeDescription(desc);
    QByteArray text;
    desc.root().write(text, 0);
    return text;
}

TEST_F(gdrRasterLayerTiles, WritingAPaletteLayerSavesItsTableAndNamesIt) {
    putTiles();
    load();
    // An entry with alpha 0x80 differs from every entry in the file, so the later load shows
    // whether writing saved the table.
    m_palette->colorTable().entry(7)->setValue(0x80112233u);
    bool result = false;
    const QByteArray text = writePaletteLayer(*m_palette, result);
    EXPECT_TRUE(result);
    // The grid keys and the palette file name come before the Fields block.
    EXPECT_NE(text.indexOf("  W=7\n  H=6\n  palette=land.pal\n  Fields\n"), -1) << text.constData();
    gdrColorTable saved;
    ASSERT_TRUE(saved.load(gdrFilePath(m_fixture.path(u"land.pal"_s).constData())));
    EXPECT_EQ(saved.entry(7)->value(), 0x80112233u);
    // Entries left unchanged keep the values they were loaded with.
    EXPECT_EQ(saved.entry(8)->value(), tableColor(8));
}

TEST_F(gdrRasterLayerTiles, AnUnreadablePaletteFileIsNotOverwritten) {
    putTiles();
    // Text that does not load as a colour table.
    const QByteArray foreign = "not a colour table\n";
    ASSERT_TRUE(m_fixture.writeFile(u"land.pal"_s, foreign));
    load();
    bool result = false;
    const QByteArray text = writePaletteLayer(*m_palette, result);
    // Writing still succeeds and still names the file, but the file's bytes must stay as they
    // were.
    EXPECT_TRUE(result);
    EXPECT_NE(text.indexOf("palette=land.pal\n"), -1);
    EXPECT_EQ(m_fixture.readFile(u"land.pal"_s), foreign);
}

// --- tile dumps ----------------------------------------------------------------

// A 4 x 4 grid in stage 1 (2 x 2 tiles of 2 x 2 samples), tile number
// cy x 2 + cx.
class HeightTileDump : public ::testing::Test {
protected:
    // In stage 1 the tile number is cy x 2 + cx, so SetUp writes regions without tileOfCell.
    static constexpr int kDumpStage = 1;

    void SetUp() override {
        ASSERT_TRUE(m_fixture.isValid());
        m_fixture.setStageCount(3);
        for (int ty = 0; ty < 2; ++ty) {
            for (int tx = 0; tx < 2; ++tx)
                m_fixture.putRegion(kDumpStage, ty * 2 + tx, kBlockId, elevationRegion(tx, ty));
        }
    }

    void load(int stage = kDumpStage) {
        const QByteArray body = MapFixture::headerBlock("raster.rti") +
                                "ScaleZones\n{\n0\n{\nName=relief\nDrawObjects\n{\n" +
                                MapFixture::layerBlock("height", 8, stage, kBlockId, "W=4\nH=4\n") +
                                "}\n}\n}\n";
        // Each call builds a fresh database, so one test can load several descriptions in turn.
        m_db = std::make_unique<gdrDatabase>();
        ASSERT_TRUE(m_db->load(m_fixture.writeDatabase(u"raster"_s, body).constData(), nullptr));
        m_height = dynamic_cast<gdrHeightLayer*>(m_db->groupAt(0)->layerAt(0));
        ASSERT_NE(m_height, nullptr);
    }

    void loadTiles() {
        // Tiles load through the stage itself. No scale is selected first, so the stage need not
        // be current.
        gdrStage* stage = m_db->pyramid().stageAt(kDumpStage);
        for (int number = 0; number < 4; ++number)
            ASSERT_TRUE(stage->loadTile(stage->tileAt(number))) << number;
    }

    QString dumpDir() const { return m_fixture.dir() + u"/dump/tiles"_s; }

    MapFixture m_fixture;
    std::unique_ptr<gdrDatabase> m_db;
    gdrHeightLayer* m_height = nullptr;
};

TEST_F(HeightTileDump, EachTileBecomesABitmapOfItsSamplesAs565Pixels) {
    load();
    loadTiles();
    ASSERT_TRUE(m_height->dumpTiles(dumpDir())) << m_height->lastError().toStdString();
    // One bitmap per tile, named by its number padded to four digits.
    EXPECT_EQ(QDir(dumpDir()).entryList(QDir::Files),
              (QStringList{u"0000.bmp"_s, u"0001.bmp"_s, u"0002.bmp"_s, u"0003.bmp"_s}));
    for (int number = 0; number < 4; ++number) {
        const QString file =
            QDir(dumpDir()).filePath(u"%1.bmp"_s.arg(number, 4, 10, QLatin1Char('0')));
        ASSERT_EQ(QImageReader(file).format(), "bmp") << number;
        const QImage image = QImage(file).convertToFormat(QImage::Format_RGB16);
        ASSERT_EQ(image.size(), QSize(2, 2)) << number;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                // Each pixel's 16 bits must equal the raw sample. Tile 3 at (1, 1) holds sample
                // (3, 3) = 3, and tile 0 at (0, 0) holds -300, read back as 0xFED4. Only the 2 x 2
                // tile samples are written, not the border.
                const auto pixel = reinterpret_cast<const uint16_t*>(image.constScanLine(y))[x];
                EXPECT_EQ(pixel, uint16_t(sampleAt((number % 2) * 2 + x, (number / 2) * 2 + y)))
                    << number << ": " << x << ' ' << y;
            }
        }
    }
}

TEST_F(HeightTileDump, FailuresAreReported) {
    struct Case {
        const char* what;
        int stage;
        bool tilesLoaded;
        QString directory;
        const char* reason;
    };
    // A file where the next case's parent directory should be, so the directory cannot be made.
    ASSERT_TRUE(m_fixture.writeFile(u"plain"_s, "not a directory"));
    // A directory with the first bitmap's name, so writing that bitmap fails.
    ASSERT_TRUE(QDir().mkpath(m_fixture.dir() + u"/taken/0000.bmp"_s));
    const Case cases[] = {
        {"a stage of 4 x 4 tiles", 2, false, dumpDir(), "2 x 2"},
        {"tiles not loaded", kDumpStage, false, dumpDir(), "tile 0"},
        {"no directory can be made", kDumpStage, true, m_fixture.dir() + u"/plain/sub"_s,
         "directory"},
        {"a bitmap cannot be written", kDumpStage, true, m_fixture.dir() + u"/taken"_s, "0000.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reloads, because the stage and the tile state differ from case to case. The
        // failure text must contain the case's reason.
        load(c.stage);
        if (c.tilesLoaded)
            loadTiles();
        EXPECT_FALSE(m_height->dumpTiles(c.directory));
        EXPECT_TRUE(m_height->lastError().contains(QLatin1StringView(c.reason)))
            << m_height->lastError().toStdString();
    }
}

} // namespace

// The block bounds of a loaded tile's elevation samples are made once and
// kept with its records; they bound what tileSamples gives. An unloaded
// tile has none.
TEST_F(gdrRasterLayerTiles, ElevationTilesKeepTheBoundsOfTheirSamples) {
    putTiles();
    load();
    loadCell(1, 0);
    const int32_t cell = 1;
    // Cell index 1 is grid cell (1, 0), the one loaded.
    const gdrSampleBlocks* blocks = m_height->tileSampleBlocks(cell);
    ASSERT_NE(blocks, nullptr);
    // A second call gives the same object, made when the tile loaded.
    EXPECT_EQ(m_height->tileSampleBlocks(cell), blocks);
    // The blocks span the whole bordered region, 5 x 5 samples, not only the 2 x 2 tile.
    const int32_t columns = m_height->tileWidth() + 3;
    const int32_t rows = m_height->tileHeight() + 3;
    ASSERT_EQ(blocks->columns(), columns);
    ASSERT_EQ(blocks->rows(), rows);
    const uint8_t* samples = m_height->tileSamples(cell);
    int32_t lowest = INT16_MAX;
    int32_t highest = INT16_MIN;
    for (int32_t i = 0; i < columns * rows; ++i) {
        const auto s = qFromLittleEndian<int16_t>(samples + 2 * i);
        lowest = std::min<int32_t>(lowest, s);
        highest = std::max<int32_t>(highest, s);
    }
    int32_t blockLowest;
    int32_t blockHighest;
    // Bounding the full region must give exactly the lowest and highest of the samples read one by
    // one.
    blocks->bound(0, columns - 1, 0, rows - 1, blockLowest, blockHighest);
    EXPECT_EQ(blockLowest, lowest);
    EXPECT_EQ(blockHighest, highest);
    EXPECT_EQ(m_height->tileSampleBlocks(0), nullptr); // cell (0, 0) is not loaded
    m_db.unloadTiles();
    EXPECT_EQ(m_height->tileSampleBlocks(cell), nullptr);
}
