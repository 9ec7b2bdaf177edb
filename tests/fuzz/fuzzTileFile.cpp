// Reads hostile bytes as a layer's tile file, merged into a tile, and as the
// "inf" file of an elevation grid. A merge either fails, leaving the tile's
// data as it was, or gives a tile that writes and loads back with the
// file's objects.
#include "fuzzTileWalk.h"

#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"

#include <string>
#include <sys/stat.h>

namespace {

// One scene serves every input: a temporary directory holding map_tiles, a pyramid file path
// inside it, and one elevation layer named "f" with block ID 0; each input is written to
// tileFilePath and to infPath before being read.
struct Scene {
    Scene() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/fuzz_tile_file_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        if (mkdir((dir + "/map_tiles").c_str(), 0700) != 0)
            std::abort();
        db.pyramid().setFile((dir + "/map.rti").c_str());
        layer = db.newGroup()->createLayer(gdrLayer::kElevation);
        layer->setName("f");
        layer->setBlockId(0);
        tileFilePath = dir + "/map_tiles/f.s0t0";
        infPath = dir + "/grid.inf";
    }

    // The files go before the directories because rmdir removes only empty directories.
    ~Scene() {
        std::remove(tileFilePath.c_str());
        std::remove(infPath.c_str());
        rmdir((dir + "/map_tiles").c_str());
        rmdir(dir.c_str());
    }

    void write(const std::string& path, const uint8_t* data, size_t size) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        // An empty input skips fwrite yet still leaves an empty file; a short write or a failed
        // close aborts, so the bytes on disk are always exactly the input.
        if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
            std::abort();
    }

    std::string dir;
    std::string tileFilePath;
    std::string infPath;
    gdrDatabase db;
    gdrLayer* layer = nullptr;
    fuzzMemoryFile blocks{"tile-blocks"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene scene;
    scene.write(scene.tileFilePath, data, size);
    gdrTile* tile = scene.db.pyramid().rootStage().tileAt(0);
    fuzzTileWalk::check(tile->beginWrite());
    gdrTileFile& file = tile->tileFile();
    const bool merged = file.openRead(tile, scene.layer) && file.readInto();
    file.close();
    // A failed open or read must leave the tile with no data at all.
    fuzzTileWalk::check(merged || tile->dataSize() == 0);
    if (merged) {
        gdrBinFile stream;
        // The merged tile is saved to a memory file and opened as the pyramid's data file, so
        // loadTile reads the blocks back the way a real load would.
        fuzzTileWalk::check(stream.openWrite(scene.blocks.path) &&
                            tile->saveBlocks(stream, false) && stream.closeFile());
        gdrStage& root = scene.db.pyramid().rootStage();
        fuzzTileWalk::check(scene.db.pyramid().dataFile().openRead(scene.blocks.path) &&
                            root.loadTile(tile));
        const gdrTileIndexEntry* entry = tile->layerEntry(0);
        fuzzTileWalk::check(entry != nullptr);
        int32_t walked = 0;
        for (const uint8_t* o = tile->firstObject(0); o; o = tile->nextObject())
            ++walked;
        // An entry whose objects area is empty walks nothing, whatever its count says, as in
        // fuzzTileWalk::loadAndWalk.
        fuzzTileWalk::check(walked == (entry->objectsLength > 0 ? entry->objectCount : 0));
        root.unload();
    }

    scene.write(scene.infPath, data, size);
    gdrHeightLayer::GridSize grid;
    // readInfo may refuse only inputs longer than 65536 bytes, so every shorter input must parse
    // as grid info.
    fuzzTileWalk::check(gdrHeightLayer::readInfo(scene.infPath.c_str(), grid) || size > 65536);
    return 0;
}
