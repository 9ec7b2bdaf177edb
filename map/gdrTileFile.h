#pragma once

#include "core/gdrFile.h"
#include "core/gdrFilePath.h"
#include "core/gdrMemBlock.h"

#include <cstdint>

class gdrLayer;
class gdrTile;

// The temporary file of one tile for the layer being compiled: a 48-byte
// header of twelve little-endian int32 words, the layer's objects for the
// tile and the index of their offsets. Every tile embeds one; it stays
// closed while a database is only read.
class gdrTileFile {
public:
    static constexpr int32_t kHeaderWords = 12;
    static constexpr int32_t kHeaderSize = 48;
    // Header words.
    enum Word : int32_t {
        WordZero = 0,
        WordOne = 1,
        WordBlockId = 2,
        WordTileNumber = 3,
        WordObjectCount = 4,
        WordObjectsLength = 5,
        WordObjectsOffset = 6,
        WordObjectsOffsetHigh = 7,
        WordIndexLength = 8,
        WordReserved = 9,
        WordIndexOffset = 10,
        WordIndexOffsetHigh = 11,
    };

    gdrTileFile();
    gdrTileFile(const gdrTileFile&) = delete;
    gdrTileFile& operator=(const gdrTileFile&) = delete;

    // "<dir>/<data file name without its last extension>_tiles/<layer>.s<stage>t<tile>"
    // of the data file's directory (up to and including its last slash).
    static gdrFilePath pathFor(const char* dataFile, const char* layerName, int32_t stageIndex,
                               int32_t tileNumber);

    // The header as its 48-byte record (little-endian words).
    void headerRecord(uint8_t out[kHeaderSize]) const;
    int32_t headerWord(Word word) const { return m_header[word]; }

    bool isOpen() const { return m_stream.isOpen(); }
    gdrTile* tile() const { return m_tile; }
    gdrLayer* layer() const { return m_layer; }
    int32_t indexedObjects() const { return m_offsetIndex.count(); }
    int64_t recordStart() const { return m_recordStart; }
    int64_t recordEnd() const { return m_recordEnd; }

private:
    int32_t m_header[kHeaderWords] = {};
    gdrBinFile m_stream;
    gdrTile* m_tile = nullptr;
    gdrLayer* m_layer = nullptr;
    gdrGrowBuffer<int32_t> m_offsetIndex;
    int64_t m_recordStart = 0;
    int64_t m_recordEnd = 0;
};
