// Shared by the map fuzz targets: the load and walk of a pyramid's root tile,
// whose every object must lie inside the tile's data record.
#pragma once

#include "fuzzMemoryFile.h"
#include "map/gdrLayer.h"
#include "map/gdrPyramid.h"
#include "map/gdrTile.h"

#include <cstdlib>

namespace fuzzTileWalk {

inline void check(bool ok) {
    if (!ok)
        std::abort();
}

// Loads the root tile from position and walks every BlockID of its index
// (and one on either side of it).
inline void loadAndWalk(gdrPyramid& pyramid, int64_t position) {
    gdrStage& stage = pyramid.rootStage();
    gdrTile* tile = stage.tileAt(0);
    tile->setDataFpos(position);
    if (!stage.loadTile(tile)) {
        check(!tile->isLoaded() && tile->firstObject(0) == nullptr);
        return;
    }
    check(!stage.loadTile(tile) && stage.loadedCount() == 1);
    const uint8_t* begin = tile->dataAt(0);
    const uint8_t* end = begin + tile->dataSize();
    gdrLayer layer;
    for (int32_t blockId = -1; blockId <= tile->entryCount(); ++blockId) {
        const gdrTileIndexEntry* entry = tile->layerEntry(blockId);
        check((entry != nullptr) == (blockId >= 0 && blockId < tile->entryCount()));
        int32_t walked = 0;
        for (const uint8_t* o = tile->firstObject(blockId); o; o = tile->nextObject()) {
            check(o >= begin && o < end && tile->objectLimit() > 0 &&
                  o + tile->objectLimit() <= end);
            ++walked;
        }
        check(walked == (entry && entry->objectsLength > 0 ? entry->objectCount : 0));
        layer.setBlockId(blockId);
        int32_t size = 0;
        const uint8_t* data = stage.layerDataAt(0, &layer, &size);
        check(!data || (data >= begin && data + size <= end));
    }
    stage.unload();
    check(!tile->isLoaded() && stage.loadedCount() == 0);
}

} // namespace fuzzTileWalk
