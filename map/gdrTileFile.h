#pragma once

#include "core/gdrFile.h"
#include "core/gdrFilePath.h"
#include "core/gdrMemBlock.h"

#include <QString>

#include <cstdint>

class gdrLayer;
class gdrTile;
class gdrTileFileBudget;

// The temporary file of one tile for the layer being compiled: a 48-byte
// header of twelve little-endian int32 words, the layer's objects for the
// tile and the index of their offsets. Every tile embeds one; it stays
// closed while a database is only read.
//
// A compile writes the file under its staged name (the path plus
// kStagedSuffix), made anew through the set the data-file writer stages
// its files in (gdrPyramid::stagedSet); the writer renames it to the path
// once the whole data file is in place, so a failed compile leaves the
// files of the last good one. Objects are only ever appended, so an open file may be
// closed by the budget of open files and reopened at its end when the
// layer writes to the tile again.
class gdrTileFile {
public:
    static constexpr int32_t kHeaderWords = 12;
    static constexpr int32_t kHeaderSize = 48;
    static constexpr char kStagedSuffix[] = ".new";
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
    ~gdrTileFile();

    // "<dir>/<data file name without its last extension>_tiles/<layer>.s<stage>t<tile>"
    // of the data file's directory (up to and including its last slash).
    static gdrFilePath pathFor(const char* dataFile, const char* layerName, int32_t stageIndex,
                               int32_t tileNumber);
    // The tile directory of a data file: "<dir>/<name without its last extension>_tiles/".
    static gdrString directoryFor(const char* dataFile);
    // The file of a layer in a tile (its staged name when asked), beside
    // the pyramid's data file (File); empty when the tile has no stage, the
    // stage no pyramid or the pyramid no data file name.
    static gdrFilePath pathOf(const gdrTile* tile, const gdrLayer* layer, bool staged = false);
    // The file-system path of a tile file. Only the directory goes through
    // the path resolver: the engine names its tile files itself, and the
    // resolver would list the whole directory (tens of thousands of files)
    // for every name that does not exist yet.
    static QString localPath(const gdrFilePath& path);
    // Whether the file is there: a staged one only when the write under way
    // made it.
    static bool exists(const gdrTile* tile, const gdrLayer* layer, bool staged);

    // Creates the staged file anew through the set being written and writes
    // the header: words 0 to 11 are 0, 1, BlockID, tile number, 0, 0, 48,
    // 0, 0, 0, 48, 0. False when no write is prepared, the tile has no data
    // file name or the file cannot be created.
    bool openWrite(gdrTile* tile, gdrLayer* layer);
    // Opens the layer's file of the tile for reading (the staged one when
    // asked) and reads the header; false when it is not there, cannot be
    // opened or is shorter than its header.
    bool openRead(gdrTile* tile, gdrLayer* layer, bool staged = false);
    // An object starts at the current end of the file.
    bool beginRecord();
    // Appends bytes to the object being written.
    bool write(const void* bytes, int32_t count);
    // Counts the object and indexes its start, unless it has no bytes.
    bool endRecord();
    // Of a file open for writing: appends the offset index and writes the
    // header again with the object count, lengths and index offset. Closes
    // the file in every case. False when any write since openWrite failed.
    bool finish();
    // Merges the file opened by openRead into its tile: the tile's index
    // entry of the layer's BlockID gets {0, data size, objects length,
    // count} and the objects with their offset index are appended to the
    // tile's data. False, the tile unchanged, when the header does not hold
    // together, the file is shorter than it says, an offset points outside
    // the objects or the BlockID has no entry in the tile.
    bool readInto();
    // Closes the file and forgets the tile, the layer and any failure.
    void close();

    // The header as its 48-byte record (little-endian words).
    void headerRecord(uint8_t out[kHeaderSize]) const;

    // Open for writing (also while the budget has it closed).
    bool isWriting() const { return m_writing; }
    bool isOpen() const { return m_stream.isOpen(); }
    // A write since openWrite failed (or openWrite itself).
    bool hasFailed() const { return m_failed; }
    gdrTile* tile() const { return m_tile; }
    gdrLayer* layer() const { return m_layer; }

private:
    friend class gdrTileFileBudget;

    // Reopens a file the budget closed, at its end; registers with the budget.
    bool resume();
    // The staged file again, through the set being written, at its end.
    bool reopen();
    // Through the set being written (never through a link) while a write
    // is prepared, else by the path.
    bool openToRead(const gdrFilePath& path, bool staged);
    // Called by the budget: closes the stream, the file stays being written.
    void suspend();
    bool fail();
    bool writeHeader();

    int32_t m_header[kHeaderWords] = {};
    gdrBinFile m_stream;
    gdrTile* m_tile = nullptr;
    gdrLayer* m_layer = nullptr;
    gdrGrowBuffer<int32_t> m_offsetIndex; // little-endian values
    int64_t m_recordStart = 0;
    int64_t m_recordEnd = 0;
    int64_t m_position = 0; // the end of the file being written (kept, not asked)
    bool m_writing = false;
    bool m_failed = false;
    // The budget's list of open files, most recently written first.
    gdrTileFileBudget* m_budget = nullptr;
    gdrTileFile* m_newer = nullptr;
    gdrTileFile* m_older = nullptr;
};

// Keeps the number of tile files open at once within a limit: when a file
// beyond it opens, the one written least recently is closed (it reopens
// when written again). A fine stage has tens of thousands of tiles; the
// process may hold about a thousand files.
class gdrTileFileBudget {
public:
    static constexpr int32_t kDefaultLimit = 256;

    gdrTileFileBudget() = default;
    gdrTileFileBudget(const gdrTileFileBudget&) = delete;
    gdrTileFileBudget& operator=(const gdrTileFileBudget&) = delete;
    ~gdrTileFileBudget();

    void setLimit(int32_t limit) { m_limit = limit > 0 ? limit : 1; }
    int32_t limit() const { return m_limit; }
    int32_t openCount() const { return m_count; }

    // The file is open and the most recently written; the least recent
    // ones beyond the limit are closed.
    void touch(gdrTileFile* file);
    // The file closed; it leaves the list.
    void forget(gdrTileFile* file);

private:
    void unlink(gdrTileFile* file);

    gdrTileFile* m_newest = nullptr;
    gdrTileFile* m_oldest = nullptr;
    int32_t m_count = 0;
    int32_t m_limit = kDefaultLimit;
};
