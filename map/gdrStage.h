#pragma once

#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <cstdint>
#include <vector>

class gdrBinFile;
class gdrDescFile;
class gdrLayer;
class gdrPyramid;
class gdrLayerRenderer;
class gdrTile;
class gdrTileRecords;
struct gdrTileIndexEntry;

// One level of the tile pyramid: 4^k tiles in tile-number order, the grid
// from cell to tile, the layers stored in it, the tiles loaded for the frame
// and the layers drawn in it. Each stage owns the next finer one.
class gdrStage {
public:
    static constexpr uint32_t kWorldSize = 1u << 24;

    gdrStage();
    gdrStage(const gdrStage&) = delete;
    gdrStage& operator=(const gdrStage&) = delete;
    // Disconnects the layers still connected (they must not keep a link to
    // a stage that is gone) and deletes the finer stages and the tiles.
    ~gdrStage();

    // Forgets the connected layers (untold), deletes the tiles and builds
    // them: one without a coarser stage, else four per coarser tile.
    void attach(gdrPyramid* pyramid, gdrStage* coarser);
    // Every tile gets its share of the extent; the grids of this and every
    // finer stage are rebuilt.
    bool setExtent(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
    // A new stage at the end of the chain (appended to the pyramid's list).
    bool addFinerStage();
    // Deletes the finer stages; empties the layer list (disconnecting the
    // layers), the tiles, the grid and the loaded list.
    bool clear();
    // Unloads every loaded tile and empties every connected layer's draw list.
    void unload();

    double minScale() const { return m_minScale; }
    double maxScale() const { return m_maxScale; }
    bool holdsScale(double scale) const { return m_minScale <= scale && scale < m_maxScale; }
    // The finer stage's MaxScale follows, and every connected layer of both
    // takes its stage's range.
    bool setMinScaleLinked(double minScale);
    bool setMinScale(double minScale);
    bool setMaxScale(double maxScale);

    // --- structure ---
    gdrPyramid* pyramid() const { return m_pyramid; }
    gdrStage* coarser() const { return m_coarser; }
    gdrStage* finer() const { return m_finer; }
    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    int32_t dim() const { return m_dim; }
    int32_t tileCount() const { return m_tiles.count(); }
    gdrTile* tileAt(int32_t number) const;
    // Appends a tile made by a coarser tile's split (the stage owns it).
    bool adoptTile(gdrTile* tile);
    // The tile of a grid cell; none outside the grid.
    gdrTile* cellTile(int32_t cell) const;
    // The cell of a world-grid point: min((p x dim) >> 24, dim - 1) per axis,
    // with 64-bit products.
    int32_t cellOf(uint32_t x, uint32_t y) const;
    gdrTile* tileAtPoint(uint32_t x, uint32_t y) const { return cellTile(cellOf(x, y)); }

    // --- connected layers ---
    bool connectLayer(gdrLayer* layer);
    bool disconnectLayer(gdrLayer* layer);
    bool hasLayer(const gdrLayer* layer) const { return m_layers.find(layer) != nullptr; }
    int32_t layerCount() const { return m_layers.count(); }
    gdrLayer* layerAt(int32_t i) const { return m_layers.at(i); }

    // --- frame ---
    // The connected layers drawn at the scale (visible group, compiled,
    // visible, in range), sorted into drawing order; their number.
    int32_t collectVisibleLayers(double scale);
    gdrLayer* firstDrawLayer() { return m_drawOrder.first(); }
    gdrLayer* nextDrawLayer() { return m_drawOrder.next(); }
    int32_t buildDrawLists(gdrLayerRenderer* renderer);

    // Reads the tile from the data file (through the pyramid's tile cache);
    // false when loaded already or when the read fails; appended to the
    // loaded list otherwise. Without raster data the raster layers' regions
    // may stay packed (their samples are not read; layerEntryAt still
    // tells what the tile holds of them).
    bool loadTile(gdrTile* tile, bool rasterData = true);
    // Makes the raster data of a tile readable: loads it, or reads the
    // regions a load left packed; false when the read fails.
    bool loadRasterData(gdrTile* tile);
    gdrTile* firstLoadedTile() { return m_loaded.first(); }
    gdrTile* nextLoadedTile() { return m_loaded.next(); }
    int32_t loadedTileCount() const { return m_loaded.count(); }
    int32_t loadedCount() const { return m_loadedCount; }
    void resetLoadedCount() { m_loadedCount = 0; }
    // Called by a tile that unloads.
    void tileUnloaded() { --m_loadedCount; }

    // The start of a layer's data in the tile of a grid cell and its length
    // in bytes; none when the tile is not loaded, holds nothing of it or
    // left its region packed.
    const uint8_t* layerDataAt(int32_t cell, const gdrLayer* layer, int32_t* size = nullptr) const;
    // The index entry of a layer in the loaded tile of a grid cell, whether
    // its region is read or not; none when the tile is not loaded or has no
    // entry for it.
    const gdrTileIndexEntry* layerEntryAt(int32_t cell, const gdrLayer* layer) const;
    // Whether a tile's records agree with every layer connected here.
    bool fitsLayers(const gdrTileRecords& records) const;
    // Passes a tile-read result on to the database's data-OK flag.
    void reportLoad(bool ok) const;
    gdrBinFile* dataFile() const;

    // --- writing the data file (driven by the pyramid) ---
    // Two layers of one name would share their tile files: the first name
    // held twice among the layers that live in tiles; empty when none is.
    gdrString duplicateLayerName() const;
    // The compile pass, for this stage and then every finer one: the tiles
    // unload, every connected layer's BlockID becomes its position in the
    // list, and the layers not yet compiled (record tables aside) compile
    // into staged tile files. False at the first layer that fails.
    bool compileLayers(gdrBinFile& stream);
    // The tile pass, for this stage and then every finer one: per tile in
    // number order, the tile files of the connected layers (the staged
    // ones of the layers compiled in this write) are merged and the
    // tile's records written at the stream's end. False when a tile file
    // cannot be read or is damaged, or a write fails.
    bool writeTiles(gdrBinFile& stream, bool bigEndian);
    // The layers the last compile pass compiled in this stage.
    const gdrPtrVector<gdrLayer>& freshLayers() const { return m_freshLayers; }
    void forgetFreshLayers() { m_freshLayers.clear(); }

    // "MinScale", "MaxScale" and one child block per tile, named by its number.
    bool readDescription(gdrDescFile& desc);
    bool writeDescription(gdrDescFile& desc) const;

private:
    void deleteTiles();
    void rebuildGrid();
    void forgetLayers();
    void applyRangeToLayers();
    bool mergeTileFile(gdrTile* tile, gdrLayer* layer);

    double m_minScale = 0;
    double m_maxScale = 1e308;
    gdrPyramid* m_pyramid = nullptr;
    gdrStage* m_coarser = nullptr;
    gdrStage* m_finer = nullptr;
    gdrOwningPtrVector<gdrTile> m_tiles;
    std::vector<gdrTile*> m_grid;
    gdrPtrVector<gdrTile> m_loaded;
    gdrPtrVector<gdrLayer> m_layers;
    gdrPtrVector<gdrLayer> m_drawOrder;
    gdrPtrVector<gdrLayer> m_freshLayers;
    int32_t m_dim = 0;
    int32_t m_index = -1;
    int32_t m_loadedCount = 0;
};
