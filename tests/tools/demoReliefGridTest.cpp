/*
 * Checks the relief grid's three ways of getting heights, its own raw file with an .inf beside it,
 * level tiles read as JPEG greys through the height table, and the smoothing that follows a tile
 * load. A grid is built or loaded and then read back through at, sampleAt, width and height. Every
 * failed load must leave the grid empty, even one that held a level before. Helpers in the second
 * anonymous namespace write a level of smooth hills and also rebuild it unfiltered, so
 * demoReliefMeasure can compare the raw tiles with the loaded grid.
 */
#include "tools/demo/demoReliefGrid.h"
#include "tools/demo/demoHeightTable.h"
#include "tools/demo/demoReliefMeasure.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, so a missing file fails the byte
    // comparisons instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from this helper, so the caller goes on after a
    // failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(DemoReliefGrid, RawGridAndInfFileHaveFixedBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    demoReliefGrid grid(3, 2);
    const int16_t samples[] = {-11000, 0, 1, 258, -2, 9000};
    for (int i = 0; i < 6; ++i)
        grid.set(i % 3, i / 3, samples[i]);
    const QString raw = dir.filePath(QStringLiteral("relief_l0.raw"));
    ASSERT_TRUE(grid.saveRaw(raw));
    // Twelve bytes: the six samples in the same row order, two bytes each, with no header.
    EXPECT_EQ(readAll(raw), QByteArray("\x08\xD5\x00\x00\x01\x00\x02\x01\xFE\xFF\x28\x23", 12));
    // Saving also writes an .inf with the raw file's base name, holding the width and height on
    // CRLF-ended lines.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("relief_l0.inf"))), QByteArray("W=3\r\nH=2\r\n"));

    demoReliefGrid back;
    ASSERT_TRUE(back.loadRaw(raw));
    ASSERT_EQ(back.width(), 3);
    ASSERT_EQ(back.height(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.at(i % 3, i / 3), samples[i]);
}

TEST(DemoReliefGrid, RejectsGridsThatDisagreeWithTheirInfFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("g.raw"));
    const QString inf = dir.filePath(QStringLiteral("g.inf"));
    // Twelve zero bytes hold six samples, the count of a 3 by 2 or 2 by 3 grid.
    writeFile(raw, QByteArray(12, '\0'));
    // Each text disagrees with the file: 4 by 2 wants eight samples, then a zero width, negative
    // sizes, a product far beyond the file and beyond int, and a missing W line.
    const QByteArray infs[] = {"W=4\r\nH=2\r\n", "W=0\r\nH=6\r\n", "W=-3\r\nH=-2\r\n",
                               "W=100000\r\nH=100000\r\n", "H=2\r\n"};
    for (const QByteArray& text : infs) {
        writeFile(inf, text);
        demoReliefGrid grid;
        EXPECT_FALSE(grid.loadRaw(raw)) << text.constData();
        EXPECT_TRUE(grid.isEmpty());
    }
    // Without any .inf the raw bytes alone do not give a shape, so loading fails too.
    QFile::remove(inf);
    demoReliefGrid grid;
    EXPECT_FALSE(grid.loadRaw(raw));
}

TEST(DemoReliefGrid, LoadsTilesOfALevelThroughTheTable) {
    // Level 0: one row of two tiles, west and east; uniform grey survives JPEG.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The tile path is level, then a row folder, then row_column.jpg; column 0 is the western tile
    // and column 1 the eastern one.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0/000000")));
    const int greys[] = {demoHeightTable::kSeaLevelGrey, 255};
    for (int column = 0; column < 2; ++column) {
        QImage tile(demoReliefGrid::kTileSize, demoReliefGrid::kTileSize,
                    QImage::Format_Grayscale8);
        tile.fill(QColor(greys[column], greys[column], greys[column]));
        ASSERT_TRUE(
            tile.save(dir.filePath(QStringLiteral("0/000000/000000_00000%1.jpg").arg(column))));
    }
    demoReliefGrid grid;
    QString error;
    ASSERT_TRUE(grid.loadTiles(dir.path(), 0, demoHeightTable(), &error)) << error.toStdString();
    // Two tiles side by side, each a square of kTileSize samples.
    EXPECT_EQ(grid.width(), 1350);
    EXPECT_EQ(grid.height(), 675);
    // sampleAt takes longitude then latitude; -90 lies in the western half of the map and 90 in
    // the eastern half.
    EXPECT_EQ(grid.sampleAt(-90, 0), 0);                       // western tile: sea level
    EXPECT_EQ(grid.sampleAt(90, 45), 9000);                    // eastern tile: the top of the scale
    EXPECT_EQ(grid.sampleAt(270, 45), grid.sampleAt(-90, 45)); // longitudes wrap

    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("0/000000/000000_000001.jpg"))));
    // With one tile gone the whole level fails, the message names the missing file, and the grid
    // is cleared.
    EXPECT_FALSE(grid.loadTiles(dir.path(), 0, demoHeightTable(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("000000_000001.jpg")));
    EXPECT_TRUE(grid.isEmpty());
}

TEST(DemoReliefGrid, SamplesAtSeaThatTheTilesShowAsLandJoinTheSeaFloor) {
    // Deep sea floor with a narrow ridge of land greys, three samples wide:
    // the tiles' blur of a coast that the land polygons put at sea.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0/000000")));
    const int size = demoReliefGrid::kTileSize;
    // Column 601 to 603 lies inside the western tile; grey 40 around it is deep sea floor, 110 is
    // land.
    constexpr int kRidge = 601;
    for (int column = 0; column < 2; ++column) {
        QImage tile(size, size, QImage::Format_Grayscale8);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                tile.scanLine(y)[x] =
                    uchar(column == 0 && x >= kRidge && x < kRidge + 3 ? 110 : 40);
        // Quality 100 keeps the narrow ridge from being smeared into the sea floor by compression.
        ASSERT_TRUE(tile.save(
            dir.filePath(QStringLiteral("0/000000/000000_00000%1.jpg").arg(column)), "JPG", 100));
    }
    const QSize level0 = demoReliefGrid::levelSize(0);
    ASSERT_EQ(level0, QSize(2 * size, size));
    // One byte per sample over the whole level; every zero here makes the loader treat that sample
    // as sea.
    const std::vector<uint8_t> allSea(size_t(level0.width()) * size_t(level0.height()), 0);
    demoReliefGrid tilesAlone;
    demoReliefGrid withCoast;
    QString error;
    ASSERT_TRUE(tilesAlone.loadTiles(dir.path(), 0, demoHeightTable(), &error));
    ASSERT_TRUE(withCoast.loadTiles(dir.path(), 0, demoHeightTable(), &error, allSea))
        << error.toStdString();
    // Rows near the top, middle and bottom of the tile check that the ridge is handled along its
    // whole length.
    for (const int y : {10, 300, 600}) {
        for (int x = kRidge; x < kRidge + 3; ++x) {
            EXPECT_GE(tilesAlone.at(x, y), 0) << x << ", " << y;
            // Only the mask differs between the two loads, so the mask alone turns the land greys
            // into sea floor.
            EXPECT_LT(withCoast.at(x, y), 0) << x << ", " << y;
        }
    }

    // A mask one byte short of width times height is refused, and the already loaded grid is
    // emptied.
    const std::vector<uint8_t> tooSmall(allSea.size() - 1, 0);
    EXPECT_FALSE(withCoast.loadTiles(dir.path(), 0, demoHeightTable(), &error, tooSmall));
    EXPECT_TRUE(error.contains(QStringLiteral("land mask"))) << error.toStdString();
    EXPECT_TRUE(withCoast.isEmpty());
}

namespace {

// Smooth hills between 500 and 1000 m (where the height table is linear),
// continuous over the whole level: two oblique waves, so that every column
// and row sees all their phases and no tile edge is steeper than the rest.
int terrainGrey(int x, int y) {
    // Greys stay within 164 ± 12, so 152 to 176, plus 3 in the eastern tile.
    return int(
        std::lround(164 + 7 * std::sin((x + 1.7 * y) / 19.0) + 5 * std::sin((2.3 * x - y) / 31.0)));
}

// Level 0 as JPEG tiles, the eastern tile a few grey levels brighter, as
// where two source tiles meet.
void writeJpegLevel(const QString& root, int quality) {
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("0/000000")));
    const int size = demoReliefGrid::kTileSize;
    for (int column = 0; column < 2; ++column) {
        QImage tile(size, size, QImage::Format_Grayscale8);
        for (int y = 0; y < size; ++y) {
            uchar* line = tile.scanLine(y);
            for (int x = 0; x < size; ++x)
                line[x] = uchar(std::clamp(terrainGrey(column * size + x, y) + 3 * column, 0, 255));
        }
        ASSERT_TRUE(
            tile.save(QStringLiteral("%1/0/000000/000000_00000%2.jpg").arg(root).arg(column), "JPG",
                      quality));
    }
}

// The tiles' greys through the height table alone, as the relief was made
// before it was deblocked.
demoReliefGrid codedGrid(const QString& root) {
    const int size = demoReliefGrid::kTileSize;
    const demoHeightTable table;
    // The grid spans both tiles and keeps each decoded grey's height as is, with no deblocking.
    demoReliefGrid grid(2 * size, size);
    for (int column = 0; column < 2; ++column) {
        const QImage tile =
            QImage(QStringLiteral("%1/0/000000/000000_00000%2.jpg").arg(root).arg(column))
                .convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                grid.set(column * size + x, y, table.metres(tile.constScanLine(y)[x]));
    }
    return grid;
}

} // namespace

TEST(DemoReliefGrid, JpegBlocksAndTileSeamsDoNotShowInTheHeights) {
    for (const int quality : {50, 75}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writeJpegLevel(dir.path(), quality);
        // The coded tiles show their blocks and their seam.
        const demoReliefMeasure coded(codedGrid(dir.path()), demoReliefGrid::kTileSize);
        // Before filtering, steps across block edges and across the seam must exceed 1.3 times the
        // steps elsewhere, or the test would prove nothing.
        EXPECT_GT(coded.blockiness(), 1.3);
        EXPECT_GT(coded.seamRatio(), 1.3);

        demoReliefGrid grid;
        QString error;
        ASSERT_TRUE(grid.loadTiles(dir.path(), 0, demoHeightTable(), &error))
            << error.toStdString();
        const demoReliefMeasure measure(grid, demoReliefGrid::kTileSize);
        // A non-zero step elsewhere keeps the ratios meaningful; a flattened grid could pass them
        // otherwise.
        EXPECT_GT(measure.meanOtherStep(), 0);
        EXPECT_LE(measure.blockiness(), 1.15) << measure.meanBlockStep() << " m across blocks, "
                                              << measure.meanOtherStep() << " m elsewhere";
        EXPECT_LE(measure.seamRatio(), 1.15) << measure.meanSeamStep() << " m across tiles, "
                                             << measure.meanOtherStep() << " m elsewhere";
        // The filter smooths, it does not flatten: the hills keep their range.
        int16_t lowest = INT16_MAX;
        int16_t highest = INT16_MIN;
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x) {
                lowest = std::min(lowest, grid.at(x, y));
                highest = std::max(highest, grid.at(x, y));
            }
        // The hills must still span from below 600 m to above 900 m after loading.
        EXPECT_LT(lowest, 600);
        EXPECT_GT(highest, 900);
    }
}

TEST(DemoReliefGrid, CoastsAndCliffsSurviveTheDeblocking) {
    // A grey 97 coast plain against a high plateau: a step the filter keeps.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0/000000")));
    const int size = demoReliefGrid::kTileSize;
    for (int column = 0; column < 2; ++column) {
        QImage tile(size, size, QImage::Format_Grayscale8);
        for (int y = 0; y < size; ++y)
            std::fill_n(tile.scanLine(y), size, uchar(y < 300 ? 40 : 220));
        ASSERT_TRUE(tile.save(
            dir.filePath(QStringLiteral("0/000000/000000_00000%1.jpg").arg(column)), "JPG", 95));
    }
    demoReliefGrid grid;
    // A null error pointer is accepted when no message is wanted.
    ASSERT_TRUE(grid.loadTiles(dir.path(), 0, demoHeightTable(), nullptr));
    const demoHeightTable table;
    // One sample on either side of the cliff keeps its own height.
    EXPECT_NEAR(grid.at(400, 298), table.metres(40), 150);
    EXPECT_NEAR(grid.at(400, 301), table.metres(220), 150);
}
