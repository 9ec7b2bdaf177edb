#pragma once

#include "map/gdrColorTable.h"
#include "map/gdrLayer.h"

#include <cstdint>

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
    // Bytes of one tile's samples.
    virtual int64_t tileDataSize() const = 0;

protected:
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
    // valueAtNormalized's position: ((W - 1) u, (H - 1) (0.5 - v)).
    double netX(double u) const { return (m_width - 1) * u; }
    double netY(double v) const { return (m_height - 1) * (0.5 - v); }

private:
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// The elevation grid (DataType 8): signed 16-bit heights in metres. Its tile
// holds tile height + 3 rows of tile width + 3 little-endian samples, with
// one border sample before and two after its own samples on both axes.
class gdrHeightLayer : public gdrRasterLayer {
public:
    ~gdrHeightLayer() override;

    int32_t dataType() const override { return kElevation; }
    int64_t tileDataSize() const override;

    // The sample at a net position; false outside the grid or when its tile
    // is not loaded or holds nothing of the layer.
    bool valueAt(double x, double y, int16_t& out) const;
    bool valueAtNormalized(double u, double v, int16_t& out) const {
        return valueAt(netX(u), netY(v), out);
    }
};

// The palette raster (DataType 4): 8-bit indices into the layer's colour
// table, tile height rows of tile width bytes per tile.
class gdrPaletteLayer : public gdrRasterLayer {
public:
    ~gdrPaletteLayer() override;

    int32_t dataType() const override { return kPalette; }
    int64_t tileDataSize() const override;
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
