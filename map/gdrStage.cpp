/*
 * Manages one level of the tile pyramid. attach builds the stage's tiles, either one root tile or
 * the splits of every coarser tile. setExtent places the tiles, and rebuildGrid maps square grid
 * cells to tiles so that cellOf and cellTile can find the tile under a world point. Each stage
 * owns the next finer one through m_finer, and the structure, compile and write passes recurse
 * down that chain. Layers are held by pointer only: collectVisibleLayers picks and sorts those
 * drawn in a frame, and loadTile reads tiles through the pyramid's data file and tile cache. A
 * write runs compileLayers over the chain before writeTiles merges each tile's files into the
 * stream.
 */
#include "map/gdrStage.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "map/gdrCompileProgress.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrPyramid.h"
#include "map/gdrTile.h"

#include <vector>

gdrStage::gdrStage() = default;

gdrStage::~gdrStage() {
    // clear runs first, so the finer stages, the layer links and the tiles are gone before the
    // pyramid is told to drop this stage.
    clear();
    if (m_pyramid)
        m_pyramid->forgetStage(this);
}

// ---------------------------------------------------------------- structure

void gdrStage::attach(gdrPyramid* pyramid, gdrStage* coarser) {
    // The tile set is rebuilt from scratch, so layers tied to the old tiles are dropped and told
    // first; attach can therefore run again on a stage already in use.
    forgetLayers();
    deleteTiles();
    m_pyramid = pyramid;
    m_coarser = coarser;
    if (!coarser) {
        m_tiles.adopt(new gdrTile(this, 0));
    } else {
        int32_t running = 0;
        for (gdrTile* tile : coarser->m_tiles)
            tile->split(this, running);
    }
    // m_dim becomes the smallest power of two whose square covers the tile count: 1 tile gives 1,
    // 4 tiles give 2, and 5 tiles give 4. The 64-bit product keeps the square from overflowing.
    m_dim = 1;
    while (int64_t(m_dim) * m_dim < m_tiles.count())
        m_dim *= 2;
    // The index comes from the pyramid's own list, so a stage without a pyramid keeps -1.
    m_index = pyramid ? pyramid->indexOfStage(this) : -1;
}

bool gdrStage::adoptTile(gdrTile* tile) {
    return m_tiles.adopt(tile);
}

gdrTile* gdrStage::tileAt(int32_t number) const {
    return number >= 0 && number < m_tiles.count() ? m_tiles.at(number) : nullptr;
}

bool gdrStage::setExtent(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    for (gdrTile* tile : m_tiles)
        tile->setExtent(x0, x1, y0, y1);
    // Only this stage's tiles get the extent here, but the loop follows m_finer, so the grid of
    // this stage and of every finer stage is rebuilt.
    for (gdrStage* stage = this; stage; stage = stage->m_finer)
        stage->rebuildGrid();
    return true;
}

void gdrStage::rebuildGrid() {
    // The grid has dim*dim cells, and a cell in which no tile starts stays null.
    m_grid.assign(size_t(m_dim) * size_t(m_dim), nullptr);
    if (m_dim <= 0)
        return;
    // Each cell spans kWorldSize/dim units, so with dim 4 a cell is 2^22 wide. A tile lands in the
    // cell of its x0,y0 corner: x0 = 2^22 and y0 = 2^23 give 1 + 4*2 = 9. A cell past the grid is
    // skipped, and a later tile with the same cell replaces an earlier one.
    const uint32_t cellSize = kWorldSize / uint32_t(m_dim);
    for (gdrTile* tile : m_tiles) {
        const uint64_t cell =
            uint64_t(tile->x0() / cellSize) + uint64_t(m_dim) * (tile->y0() / cellSize);
        if (cell < m_grid.size())
            m_grid[cell] = tile;
    }
}

gdrTile* gdrStage::cellTile(int32_t cell) const {
    return cell >= 0 && size_t(cell) < m_grid.size() ? m_grid[size_t(cell)] : nullptr;
}

int32_t gdrStage::cellOf(uint32_t x, uint32_t y) const {
    if (m_dim <= 0)
        return -1;
    const uint64_t last = uint64_t(m_dim) - 1;
    // Multiplying by dim and shifting right by 24 divides by kWorldSize, and min clamps points at
    // or past 2^24 into the last column or row. With dim 4, x = 0xFFFFFF gives 3, and x =
    // 0x1000000 gives 4, clamped to 3.
    const uint64_t cx = std::min((uint64_t(x) * uint64_t(m_dim)) >> 24, last);
    const uint64_t cy = std::min((uint64_t(y) * uint64_t(m_dim)) >> 24, last);
    return int32_t(cx + uint64_t(m_dim) * cy);
}

bool gdrStage::addFinerStage() {
    if (!m_pyramid)
        return false;
    // The call walks to the end of the chain, so the new stage always comes after the finest one.
    if (m_finer)
        return m_finer->addFinerStage();
    m_finer = new gdrStage();
    // The stage is appended to the pyramid before attach, so that indexOfStage inside attach finds
    // it and gives it its index.
    m_pyramid->appendStage(m_finer);
    m_finer->attach(m_pyramid, this);
    return true;
}

bool gdrStage::clear() {
    // Deleting the finer stage runs its destructor, which clears its own finer stage in turn, down
    // the whole chain.
    delete m_finer;
    m_finer = nullptr;
    forgetLayers();
    m_drawOrder.clear();
    m_freshLayers.clear();
    deleteTiles();
    return true;
}

void gdrStage::deleteTiles() {
    // The loaded list and the grid point into m_tiles, so they are emptied before the tiles are
    // deleted.
    m_loaded.clear();
    m_loadedCount = 0;
    m_grid.clear();
    m_tiles.deleteAll();
}

// A layer must not keep a link to a stage that no longer holds it.
void gdrStage::forgetLayers() {
    // Each layer is taken off the list before it is told, and the loop ends when removal from the
    // front yields null.
    while (gdrLayer* layer = m_layers.removeAtIndex(0))
        layer->forgetStage(this);
}

void gdrStage::unload() {
    for (gdrTile* tile : m_loaded)
        tile->unload();
    m_loaded.clear();
    for (gdrLayer* layer : m_layers)
        layer->recycleDrawList();
}

// ---------------------------------------------------------------- ranges

void gdrStage::applyRangeToLayers() {
    for (gdrLayer* layer : m_layers)
        layer->setScaleRange(m_minScale, m_maxScale);
}

bool gdrStage::setMinScaleLinked(double minScale) {
    m_minScale = minScale;
    applyRangeToLayers();
    // Linked scales keep neighbouring stages contiguous. With min 5000 this stage holds [5000,
    // max) and the finer stage's range ends at 5000, so a scale of 4999 belongs to the finer stage
    // only.
    if (m_finer) {
        m_finer->m_maxScale = minScale;
        m_finer->applyRangeToLayers();
    }
    return true;
}

bool gdrStage::setMinScale(double minScale) {
    m_minScale = minScale;
    applyRangeToLayers();
    return true;
}

bool gdrStage::setMaxScale(double maxScale) {
    m_maxScale = maxScale;
    applyRangeToLayers();
    return true;
}

// ---------------------------------------------------------------- layers

bool gdrStage::connectLayer(gdrLayer* layer) {
    if (!layer)
        return false;
    // A layer that is already connected counts as success and is not appended a second time.
    return hasLayer(layer) || m_layers.append(layer);
}

bool gdrStage::disconnectLayer(gdrLayer* layer) {
    // The layer also leaves the draw and fresh lists, so no frame or write pass reaches a layer
    // that the stage no longer holds.
    m_drawOrder.remove(layer);
    m_freshLayers.remove(layer);
    return m_layers.remove(layer);
}

int32_t gdrStage::collectVisibleLayers(double scale) {
    m_drawOrder.clear();
    for (gdrLayer* layer : m_layers) {
        const gdrLayerGroup* group = layer->group();
        // A layer without a group is treated as if it were in a visible group.
        if ((!group || group->isVisible()) && layer->isCompiled() && layer->isVisible() &&
            layer->holdsScale(scale))
            m_drawOrder.append(layer);
    }
    // Drawing order comes from the pyramid's comparison, not from the order in which layers were
    // connected.
    m_drawOrder.sort(&gdrPyramid::compareDrawOrder);
    return m_drawOrder.count();
}

int32_t gdrStage::buildDrawLists(gdrLayerRenderer* renderer) {
    int32_t sum = 0;
    for (gdrLayer* layer : m_drawOrder)
        sum += layer->buildDrawList(renderer);
    return sum;
}

// ---------------------------------------------------------------- tiles

bool gdrStage::loadTile(gdrTile* tile, bool rasterData) {
    gdrBinFile* stream = dataFile();
    gdrTileCache* cache = m_pyramid ? &m_pyramid->tileCache() : nullptr;
    std::vector<int32_t> leftPacked;
    // For an object-only load, the block IDs of the raster layers are passed on so that the tile
    // can leave their regions packed.
    if (!rasterData) {
        for (const gdrLayer* layer : m_layers)
            if (layer->isRaster())
                leftPacked.push_back(layer->blockId());
    }
    // The tile must belong to this stage, and a failed read neither counts the tile nor lists it
    // as loaded.
    if (!tile || tile->stage() != this || !stream || !tile->load(*stream, cache, leftPacked))
        return false;
    ++m_loadedCount;
    m_loaded.append(tile);
    return true;
}

bool gdrStage::loadRasterData(gdrTile* tile) {
    if (!tile || tile->stage() != this)
        return false;
    if (!tile->isLoaded())
        return loadTile(tile);
    gdrBinFile* stream = dataFile();
    // completeRecords reads the regions that an earlier object-only load left packed.
    return stream && tile->completeRecords(*stream, m_pyramid ? &m_pyramid->tileCache() : nullptr);
}

const uint8_t* gdrStage::layerDataAt(int32_t cell, const gdrLayer* layer, int32_t* size) const {
    const gdrTileIndexEntry* entry = layerEntryAt(cell, layer);
    // A non-null entry means layerEntryAt found a loaded tile in this cell, so cellTile is not
    // null here.
    const uint8_t* data = entry ? cellTile(cell)->regionData(entry) : nullptr;
    if (data && size)
        *size = entry->objectsLength;
    return data;
}

const gdrTileIndexEntry* gdrStage::layerEntryAt(int32_t cell, const gdrLayer* layer) const {
    const gdrTile* tile = cellTile(cell);
    if (!tile || !layer || !tile->isLoaded())
        return nullptr;
    return tile->layerEntry(layer->blockId());
}

bool gdrStage::fitsLayers(const gdrTileRecords& records) const {
    for (int32_t i = 0; i < m_layers.count(); ++i)
        if (!m_layers.at(i)->fitsTile(records))
            return false;
    return true;
}

void gdrStage::reportLoad(bool ok) const {
    if (m_pyramid)
        m_pyramid->setDataOk(ok);
}

gdrBinFile* gdrStage::dataFile() const {
    return m_pyramid ? &m_pyramid->dataFile() : nullptr;
}

// ---------------------------------------------------------------- writing

gdrString gdrStage::duplicateLayerName() const {
    // Each layer that lives in tiles is compared with every earlier one, and the later name of a
    // matching pair is returned. Record tables are left out because they have no tile files.
    for (int32_t i = 0; i < m_layers.count(); ++i) {
        const gdrLayer* layer = m_layers.at(i);
        if (layer->isRecordTable())
            continue;
        for (int32_t k = 0; k < i; ++k) {
            const gdrLayer* earlier = m_layers.at(k);
            if (!earlier->isRecordTable() && earlier->name().equals(layer->name().text()))
                return layer->name();
        }
    }
    return gdrString("");
}

bool gdrStage::compileLayers(gdrBinFile& stream) {
    unload();
    m_loadedCount = 0;
    m_freshLayers.clear();
    for (int32_t i = 0; i < m_layers.count(); ++i) {
        gdrLayer* layer = m_layers.at(i);
        // The block ID is set on every layer, compiled or not, so IDs always equal list positions
        // even for the layers skipped below.
        layer->setBlockId(i);
        // Record tables write their records behind the tiles.
        if (layer->isCompiled() || layer->isRecordTable())
            continue;
        // A layer goes on the fresh list before it compiles, so after a failure the list still
        // names it.
        m_freshLayers.append(layer);
        if (!m_pyramid || !m_pyramid->compileLayer(*layer, stream, m_index))
            return false;
    }
    // Finer stages compile only after every layer of this stage has succeeded.
    return !m_finer || m_finer->compileLayers(stream);
}

bool gdrStage::mergeTileFile(gdrTile* tile, gdrLayer* layer) {
    // Whether the layer compiled in this write decides which tile file is looked up, opened and
    // named in errors.
    const bool staged = m_freshLayers.find(layer) != nullptr;
    gdrTileFile& file = tile->tileFile();
    // No file: the layer has no objects in this tile.
    if (!gdrTileFile::exists(tile, layer, staged))
        return true;
    const bool merged = file.openRead(tile, layer, staged) && file.readInto();
    // The file is closed whether or not the read succeeded.
    file.close();
    if (merged)
        return true;
    const gdrFilePath path = gdrTileFile::pathOf(tile, layer, staged);
    return m_pyramid->failWrite(QStringLiteral("the tile file %1 cannot be read or is damaged")
                                    .arg(gdrCodec::toUnicode(path.text())));
}

bool gdrStage::writeTiles(gdrBinFile& stream, bool bigEndian) {
    if (!m_pyramid)
        return false;
    // Progress is reported at 0, after every 64th tile except the last, and at the end. With 130
    // tiles the calls carry 0, 64, 128 and 130.
    constexpr int32_t kReportEvery = 64;
    gdrCompileProgress* progress = m_pyramid->compileProgress();
    const int32_t total = m_tiles.count();
    if (progress)
        progress->tilesWritten(m_index, 0, total);
    for (int32_t number = 0; number < total; ++number) {
        gdrTile* tile = m_tiles.at(number);
        if (!tile->beginWrite())
            return m_pyramid->failWrite(
                QStringLiteral("no memory for tile %1 of stage %2").arg(number).arg(m_index));
        // Raster samples go behind the objects: a reader that wants only
        // the objects inflates the record no further (gdrTileRecords).
        for (const bool rasters : {false, true}) {
            // The two passes put every non-raster layer before every raster one, each pass in list
            // order.
            for (gdrLayer* layer : m_layers) {
                if (!layer->isRecordTable() && layer->isRaster() == rasters &&
                    !mergeTileFile(tile, layer))
                    return false;
            }
        }
        if (!tile->saveBlocks(stream, bigEndian))
            return m_pyramid->failWrite(QStringLiteral("cannot write tile %1 of stage %2 to %3")
                                            .arg(number)
                                            .arg(m_index)
                                            .arg(gdrCodec::toUnicode(stream.path())));
        if (progress && (number + 1) % kReportEvery == 0 && number + 1 < total)
            progress->tilesWritten(m_index, number + 1, total);
    }
    if (progress)
        progress->tilesWritten(m_index, total, total);
    // The finer stages write only after all of this stage's tiles, so coarser stages come first in
    // the stream.
    return !m_finer || m_finer->writeTiles(stream, bigEndian);
}

// ---------------------------------------------------------------- description

bool gdrStage::readDescription(gdrDescFile& desc) {
    // Layers are dropped and tiles unloaded, but the tiles themselves stay, and each reads its own
    // block. A tile whose number has no block is left as it is.
    forgetLayers();
    unload();
    desc.readDouble(QStringLiteral("MinScale"), m_minScale);
    gdrDescKeys::readScale(desc, QStringLiteral("MaxScale"), m_maxScale);
    for (gdrTile* tile : m_tiles) {
        if (desc.enterBlock(QString::number(tile->number()))) {
            tile->readDescription(desc);
            desc.leaveBlock();
        }
    }
    return true;
}

bool gdrStage::writeDescription(gdrDescFile& desc) const {
    desc.writeDouble(QStringLiteral("MinScale"), m_minScale);
    // MaxScale is stored as text through gdrDescKeys, the form that readScale parses in
    // readDescription.
    desc.writeString(QStringLiteral("MaxScale"), gdrDescKeys::scaleToText(m_maxScale));
    for (const gdrTile* tile : m_tiles) {
        if (desc.createBlock(QString::number(tile->number()))) {
            tile->writeDescription(desc);
            desc.leaveBlock();
        }
    }
    return true;
}
