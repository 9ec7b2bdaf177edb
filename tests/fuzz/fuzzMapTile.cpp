// Reads hostile bytes as one tile block (its index and data records) and
// walks the objects of every BlockID: a tile either fails to load or keeps
// every walk inside its data record.
#include "fuzzTileWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("tile-input");
    input.replace(data, size);
    gdrPyramid pyramid;
    fuzzTileWalk::check(pyramid.openDataFile(input.path));
    fuzzTileWalk::loadAndWalk(pyramid, 0);
    return 0;
}
