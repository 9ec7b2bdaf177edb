#pragma once

#include "../map/mapFixture.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class gdrDatabase;

// A relief database for the renderer tests, written by the map test helper:
// a pyramid of stages with an elevation raster (and optionally a palette
// raster) connected to one stage, every tile of that stage holding the
// rasters' samples, and a height-colour card whose heights equal the samples.
//
// The samples encode their tile-local texture position, so that a test can
// tell from the sample under a pixel which texel the renderer drew there.
struct ReliefOptions {
    int stageCount = 1;
    int rasterStage = 0; // stage k holds 4^k tiles, 2^k per side
    bool withElevation = true;
    // Divisible into the tiles of every stage up to 16 x 16, as compiled
    // grids are.
    int elevationWidth = 256;
    int elevationHeight = 256;
    int paletteWidth = 0; // 0: no palette raster
    int paletteHeight = 0;
    double rasterMinScale = 0;
    QByteArray rasterMaxScale = "max";
    double absMinScale = 400000;
    double interpolScale = 0;
    // Tiles of the raster stage written without any data (DataFPOS -1).
    std::vector<int> missingTiles;
    // Bytes cut from the end of every elevation region.
    int shortenRegionsBy = 0;
};

class ReliefFixture {
public:
    // The elevation sample of a tile at texture position (u, v), -1 .. tile
    // size + 1 (the border included); never 32767.
    static int16_t elevationSample(int tile, int u, int v) {
        return int16_t(((u + 2 * tile) & 0xFF) | ((v & 0x3F) << 8));
    }
    static uint8_t paletteSample(int tile, int u, int v) { return uint8_t(u + 3 * v + tile); }
    // The number of the tile at cell (column, row) of stage k: tiles split
    // in stage order into quarters NW, NE, SW, SE.
    static int tileNumber(int stage, int column, int row);
    static int tileSpan(int samples, int dim) { return (samples + dim - 1) / dim; }

    // Writes the database ("relief.rns", "relief.rti", "hcm/heights") and
    // loads it; false when that fails.
    bool open(const ReliefOptions& options, gdrDatabase& database);
    const ReliefOptions& options() const { return m_options; }
    MapFixture& map() { return m_map; }
    QString dataFile() const { return m_map.dir() + QStringLiteral("/relief.rti"); }

private:
    QByteArray elevationRegion(int tile) const;
    QByteArray paletteRegion(int tile) const;

    MapFixture m_map;
    ReliefOptions m_options;
};
