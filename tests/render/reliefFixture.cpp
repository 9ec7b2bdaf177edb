/*
 * Builds the relief test database on disk through MapFixture and loads it. open stores the options
 * first, because the region builders read them, then sets the pyramid's stages and writes, for
 * each tile of the raster stage not listed as missing, an elevation region in slot 0 and, when a
 * palette width is set, a palette region in slot 1. It then writes the identity height-colour card
 * under hcm/heights and a description whose layer blocks give each raster's full size, and finally
 * loads the description it wrote.
 */
#include "reliefFixture.h"

#include "map/gdrDatabase.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>

namespace {

// One range maps every index from -32768 to 32767 to the same height, so a drawn height equals the
// stored sample.
const QByteArray kIdentityHeights =
    "HeightColorMapper\n{\nNumCards=1\n0\n{\nActiveBelowScale=max\n"
    "HeightMapper\n{\nNumRanges=1\n0\n{\nStartIndex=-32768\n"
    "EndIndex=32767\nStartHeight=-32768\nEndHeight=32767\n}\n}\n}\n}\n";

} // namespace

// Numbers the parent cell one stage up, times 4, plus the quadrant bits; e.g. stage 2, column 3,
// row 1: the parent (1, 0) at stage 1 is 4*0 + 1 = 1, so the tile is 4*1 + 1 + 2 = 7.
int ReliefFixture::tileNumber(int stage, int column, int row) {
    if (stage == 0)
        return 0;
    return 4 * tileNumber(stage - 1, column / 2, row / 2) + (column & 1) + 2 * (row & 1);
}

QByteArray ReliefFixture::elevationRegion(int tile) const {
    const int dim = 1 << m_options.rasterStage;
    // Rounded up per tile: 256 samples over 4 tiles per side give 64.
    const int tw = tileSpan(m_options.elevationWidth, dim);
    const int th = tileSpan(m_options.elevationHeight, dim);
    QByteArray bytes;
    // Rows and columns run from -1 to span+1, one border sample before and two after, so a
    // 64-sample tile gives 67 x 67 samples, 8978 bytes.
    for (int r = 0; r < th + 3; ++r) {
        for (int c = 0; c < tw + 3; ++c) {
            char sample[2];
            // Each sample is stored as a little-endian int16.
            qToLittleEndian<int16_t>(elevationSample(tile, c - 1, r - 1), sample);
            bytes.append(sample, 2);
        }
    }
    // A nonzero shortenRegionsBy leaves the region truncated; 0 keeps it whole.
    bytes.chop(m_options.shortenRegionsBy);
    return bytes;
}

QByteArray ReliefFixture::paletteRegion(int tile) const {
    const int dim = 1 << m_options.rasterStage;
    const int tw = tileSpan(m_options.paletteWidth, dim);
    const int th = tileSpan(m_options.paletteHeight, dim);
    QByteArray bytes;
    // Unlike elevation, the palette region has no border: exactly span x span bytes, each sample
    // cut to 8 bits.
    for (int r = 0; r < th; ++r)
        for (int c = 0; c < tw; ++c)
            bytes.append(char(paletteSample(tile, c, r)));
    return bytes;
}

bool ReliefFixture::open(const ReliefOptions& options, gdrDatabase& database) {
    // Must come before the regions are built, since elevationRegion and paletteRegion read
    // m_options.
    m_options = options;
    const bool palette = options.paletteWidth > 0;
    m_map.setStageCount(options.stageCount);
    m_map.setStageRange(options.rasterStage, options.rasterMinScale, options.rasterMaxScale);
    // Stage k has 4^k tiles, e.g. 16 at stage 2.
    const int tiles = 1 << (2 * options.rasterStage);
    for (int tile = 0; tile < tiles; ++tile) {
        // A missing tile gets no region in either slot.
        if (std::count(options.missingTiles.begin(), options.missingTiles.end(), tile))
            continue;
        if (options.withElevation)
            m_map.putRegion(options.rasterStage, tile, 0, elevationRegion(tile));
        if (palette)
            m_map.putRegion(options.rasterStage, tile, 1, paletteRegion(tile));
    }
    QByteArray layers;
    if (options.withElevation) {
        layers +=
            MapFixture::layerBlock("relief", 8, options.rasterStage, 0,
                                   "W=" + QByteArray::number(options.elevationWidth) +
                                       "\nH=" + QByteArray::number(options.elevationHeight) + "\n");
    }
    if (palette) {
        layers += MapFixture::layerBlock("landuse", 4, options.rasterStage, 1,
                                         "W=" + QByteArray::number(options.paletteWidth) + "\nH=" +
                                             QByteArray::number(options.paletteHeight) + "\n");
    }
    // The scale values use 17 significant digits so the doubles come back unchanged when read.
    const QByteArray body =
        MapFixture::headerBlock(
            "relief.rti",
            "HCMFilename=heights\nAbsMinScale=" + QByteArray::number(options.absMinScale, 'g', 17) +
                "\nInterpolScale=" + QByteArray::number(options.interpolScale, 'g', 17) + "\n") +
        "ScaleZones\n{\n0\n{\nName=Ground\nVisible=1\nDrawObjects\n{\n" + layers + "}\n}\n}\n";
    // The hcm directory must exist before the card goes into it; on failure no description is
    // written.
    if (!QDir(m_map.dir()).mkpath(QStringLiteral("hcm")) ||
        !m_map.writeFile(QStringLiteral("hcm/heights"), kIdentityHeights))
        return false;
    const QByteArray path = m_map.writeDatabase(QStringLiteral("relief"), body);
    // Loaded without a string pool.
    return database.load(path.constData(), nullptr);
}
