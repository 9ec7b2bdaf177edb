#pragma once

#include "core/gdrFile.h"
#include "map/gdrColorTable.h"
#include "map/gdrLayer.h"

#include <cmath>
#include <cstdint>
#include <memory>

class gdrSampleBlocks;

// The base of the gridded layers: a raster of W x H samples cut into the
// tiles of the connected stage, each tile holding tile width x tile height
// samples (ceil(W / d) and ceil(H / d) for a stage of d x d tiles).
class gdrRasterLayer : public gdrLayer {
public:
    gdrRasterLayer();
    ~gdrRasterLayer() override;

    bool isRaster() const override { return true; }
    // The layer keys, then "W" and "H"; the tile size follows from the
    // connected stage. False only when the layer keys fail.
    bool readDescription(gdrDescFile& desc) override;
    bool writeDescription(gdrDescFile& desc) override;
    // The grid height.
    int32_t objectCount() const override { return m_height; }
    // Besides the index entry: a region of the layer, when the tile holds
    // one, is exactly one tile of samples (W, H and the kind of data as the
    // description says).
    bool fitsTile(const gdrTileRecords& records) const override;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t tileWidth() const { return m_tileWidth; }
    int32_t tileHeight() const { return m_tileHeight; }
    // The tile size for the connected stage; 0 x 0 without a stage, with a
    // stage of no tiles or with an empty grid.
    void updateTileSize();

    // The layer's samples in the tile of a grid cell: none when that tile is
    // not loaded, holds nothing of the layer, or holds fewer bytes than a
    // tile of this layer needs (tileDataSize), so every sample of the tile
    // can be read from the result.
    const uint8_t* tileSamples(int32_t cell) const;
    // Whether tileSamples gives the samples of the cell's tile once its
    // raster data is read: the loaded tile holds a whole tile of the layer,
    // read or left packed (gdrStage::loadTile).
    bool holdsTileSamples(int32_t cell) const;
    // Bytes of one tile's samples.
    virtual int64_t tileDataSize() const = 0;

protected:
    // A new grid size; the tile size follows for the connected stage.
    void setGridSize(int32_t width, int32_t height);

    // Where a net sample position lies: the tile's samples and the sample's
    // column and row inside the tile (without border).
    struct SampleSite {
        const uint8_t* samples;
        int32_t column;
        int32_t row;
    };
    // False for positions outside 0 .. W - 1 and 0 .. H - 1 (no tile is
    // touched) and when the tile's samples are not at hand.
    bool locate(double x, double y, SampleSite& site) const;
    // valueAtNormalized's sample, where the renderer puts it: sample (c, r)
    // covers c <= W u < c + 1 and r <= H (0.5 - v) < r + 1. The meridian
    // u = 1 is that of u = 0; the pole v = -0.5 lies on the last row.
    double netX(double u) const { return u == 1 ? 0.0 : std::floor(m_width * u); }
    double netY(double v) const {
        return v == -0.5 ? m_height - 1.0 : std::floor(m_height * (0.5 - v));
    }

private:
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// The elevation grid (DataType 8): signed 16-bit heights in metres. Its tile
// holds tile height + 3 rows of tile width + 3 little-endian samples, with
// one border sample before and two after its own samples on both axes.
//
// Its source is a raw grid: W x H little-endian samples, row 0 first, with
// an "inf" file beside it ("W=..", "H=.." and, for a grid that carries its
// border already, a last line "X"). The bordered form of a net grid frames
// every row as (last sample, the row, first sample, second sample) and adds
// the rows beyond the poles: above, net row 0 turned by half a row (the
// samples across the north pole), and below, net rows H - 1 and H - 2
// turned likewise (those across the south pole). So every tile's border
// holds the samples of the tiles around it, across 180 degrees and the
// poles too.
class gdrHeightLayer : public gdrRasterLayer {
public:
    // The size record of an "inf" file.
    struct GridSize {
        int32_t width = 0;
        int32_t height = 0;
        bool bordered = false;
    };
    // The smallest net grid taken.
    static constexpr int32_t kMinNetWidth = 3;
    static constexpr int32_t kMinNetHeight = 3;

    gdrHeightLayer();
    ~gdrHeightLayer() override;

    int32_t dataType() const override { return kElevation; }
    int64_t tileDataSize() const override;
    // The layer base's import, then W and H from the "inf" file beside the
    // grid and the grid opened for reading; false when either fails or a
    // size is not positive.
    bool import(const char* path) override;
    // Cuts the bordered grid into the tiles of the connected stage, one
    // object per bordered row and tile, each tile width + 3 samples from
    // column tx x tile width; W and H become the net size. A grid without
    // its border gets it on the way. False (W and H as imported) without a
    // source, when the net grid is smaller than 3 x 3, is not a multiple of
    // the stage's grid, the source is not as long as its "inf" file says,
    // or a tile file cannot be written.
    bool compile(gdrBinFile& stream) override;

    // The sample at a net position; false outside the grid or when its tile
    // is not loaded or holds nothing of the layer.
    bool valueAt(double x, double y, int16_t& out) const;
    // The block bounds of the samples tileSamples gives for the cell (with
    // their border), kept with the tile's records; none where tileSamples
    // gives none.
    const gdrSampleBlocks* tileSampleBlocks(int32_t cell) const;

    // A debugging aid for a stage of 2 x 2 tiles: each tile's own samples
    // (without border), taken as 5-6-5 pixels, as a bitmap of (W / 2) x
    // (H / 2) pixels named by the tile number with four digits ("0003.bmp")
    // in the directory, which is made when missing. False, saying why, when
    // the stage is of another size, a tile is not loaded or holds nothing
    // of the layer, or a bitmap cannot be written.
    bool dumpTiles(const QString& directory);
    bool valueAtNormalized(double u, double v, int16_t& out) const {
        return valueAt(netX(u), netY(v), out);
    }

    // The "inf" file of a grid: its absolute path with the extension "inf".
    static gdrFilePath infPathOf(const char* gridPath);
    // W and H (lines holding "W" or "H", the whole decimal number after
    // "W=" or "H=", 0 when there is none) and the bordered mark "X" of an
    // "inf" file, whose last line may end without a line end; false when
    // it cannot be read.
    static bool readInfo(const char* path, GridSize& size);
    // Lines "W=%d" and "H=%d", and "X" when bordered, each ending in CR LF,
    // through a temporary file; false when it cannot be written.
    static bool writeInfo(const char* path, const GridSize& size);
    // Writes the bordered form of the net grid of source (sizes from its
    // "inf" file) to destination and the destination's "inf" file (W + 3,
    // H + 3, "X"). False when the "inf" file cannot be read, names a
    // bordered grid or one smaller than 3 x 3, the source is not as long as
    // it says, or a write fails.
    static bool makeBorderedCopy(gdrBinFile& source, gdrBinFile& destination);

private:
    std::unique_ptr<gdrBinFile> m_source;
    bool m_sourceBordered = false;
};

// The palette raster (DataType 4): 8-bit indices into the layer's colour
// table, tile height rows of tile width bytes per tile.
class gdrPaletteLayer : public gdrRasterLayer {
public:
    ~gdrPaletteLayer() override;

    int32_t dataType() const override { return kPalette; }
    int64_t tileDataSize() const override;
    // Nothing produces palette tiles here: a palette raster comes only with
    // a data file made elsewhere, so it cannot be imported (nor compiled).
    bool import(const char* path) override;
    // The raster keys, then "palette"; the colour table is loaded from that
    // name beside the description (a table that fails keeps the default).
    bool readDescription(gdrDescFile& desc) override;
    // Saves the colour table to its own file first, then the raster keys and
    // "palette" (the table's file name). A table file that exists but could
    // not be loaded is left alone. False when the table could not be saved.
    bool writeDescription(gdrDescFile& desc) override;

    // The colour table entry (0xAARRGGBB) of the sample at a net position.
    bool valueAt(double x, double y, uint32_t& out) const;
    bool valueAtNormalized(double u, double v, uint32_t& out) const {
        return valueAt(netX(u), netY(v), out);
    }
    // The bilinear blend of the four colours around (x, y); alpha 255. At the
    // last column or row the colour at (x, y) itself, and false.
    bool blendedColorAt(double x, double y, uint32_t& out) const;

    gdrColorTable& colorTable() { return m_colorTable; }
    const gdrColorTable& colorTable() const { return m_colorTable; }

private:
    gdrColorTable m_colorTable;
    bool m_tableFromFile = false; // the last load of the table succeeded
};
