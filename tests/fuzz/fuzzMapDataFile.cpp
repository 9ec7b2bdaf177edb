// Opens hostile bytes as a map data file: the header is read, and the root
// tile is loaded from the first tile block the header names and walked.
#include "fuzzTileWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("datafile-input");
    input.replace(data, size);
    gdrPyramid pyramid;
    fuzzTileWalk::check(pyramid.openDataFile(input.path));
    fuzzTileWalk::check(pyramid.stageCount() == 1);
    fuzzTileWalk::loadAndWalk(pyramid, pyramid.header().firstTileBlock);
    return 0;
}
