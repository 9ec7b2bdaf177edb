#pragma once

#include "core/gdrMemBlock.h"
#include "map/gdrTileFile.h"
#include "map/gdrTileRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class gdrBinFile;
class gdrDescFile;
class gdrLayer;
class gdrStage;
class gdrTileCache;

// A quadtree node of the tile pyramid: its extent in world-grid units, its
// index and data records while loaded, and the walk over one layer's objects
// in them. The data file is outside input: every index entry is checked when
// the records are read (gdrTileRecords), so walks and lookups never leave the
// data record. Loaded records are shared with the pyramid's tile cache.
class gdrTile {
public:
    static constexpr int32_t kChildren = 4;
    // While the data file is written: the data block's growth step and the
    // zlib level of the records.
    static constexpr int32_t kWriteStep = 5000;
    static constexpr int32_t kPackLevel = 3;

    gdrTile(gdrStage* stage, int32_t number);
    gdrTile(const gdrTile&) = delete;
    gdrTile& operator=(const gdrTile&) = delete;
    ~gdrTile();

    // Four new tiles appended to the finer stage, numbered from running
    // (which grows by 4), become the children in quarter order NW, NE, SW, SE.
    bool split(gdrStage* finer, int32_t& running);
    // Stores the extent and hands each child its quarter, down the tree.
    bool setExtent(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);

    // Reads the index and data records at DataFPOS; every step reports to the
    // stage. False when already loaded, or when a step fails or the records
    // do not hold together (the tile then stays unloaded). With a cache the
    // records come from it when it holds them, and are kept in it when read.
    // The regions of the BlockIDs in leftPacked may stay packed
    // (gdrTileRecords::read): their data is then not there.
    bool load(gdrBinFile& stream, gdrTileCache* cache = nullptr,
              const std::vector<int32_t>& leftPacked = {});
    // Makes the data of every region of a loaded tile readable, reading its
    // records again whole where a load left regions packed. Data already
    // handed out stays valid until the tile unloads. False when not loaded or
    // when the read fails (the tile keeps what it had).
    bool completeRecords(gdrBinFile& stream, gdrTileCache* cache = nullptr);
    // Empties both records and tells the stage; nothing when not loaded.
    bool unload();
    bool isLoaded() const { return m_records != nullptr; }

    // The entry of a layer; none when not loaded or when the BlockID lies
    // outside the index (the layer has no objects in this tile).
    const gdrTileIndexEntry* layerEntry(int32_t blockId) const;
    int32_t entryCount() const;
    // The data record's bytes at offset; none outside the record.
    const uint8_t* dataAt(int32_t offset) const;
    // The start of an entry's region; none when it has no objects or its
    // region was left packed.
    const uint8_t* regionData(const gdrTileIndexEntry* entry) const;
    // The data record's size while loaded or being written.
    int32_t dataSize() const { return m_records ? m_records->dataSize() : m_data.byteSize(); }
    // The start of an entry's offset table; none when it has no objects or
    // its region was left packed.
    const uint8_t* entryData(const gdrTileIndexEntry* entry) const;
    // The block bounds of an entry's region read as columns x rows elevation
    // samples (gdrTileRecords::sampleBlocks); none where regionData is none.
    const gdrSampleBlocks* sampleBlocks(const gdrTileIndexEntry* entry, int32_t columns,
                                        int32_t rows) const;

    // The walk over one layer's objects, in stored order; one walk per tile
    // at a time.
    const uint8_t* firstObject(int32_t blockId);
    const uint8_t* nextObject();
    // Bytes from the object the walk returned last to the end of its layer's
    // objects (0 when the walk stands on nothing): the most an object may hold.
    int32_t objectLimit() const;

    // --- writing (the compile driver and the layers' compile operations) ---
    // Arms the tile for the layer being compiled: its tile file is created
    // when the layer first begins a record here. False when the tile has no
    // data file beside which its files could lie.
    bool openLayerFile(gdrLayer* layer);
    // Finishes the layer's tile file, if the layer wrote one; false when it
    // could not be written completely (or not created).
    bool closeLayerFile(gdrLayer* layer);
    // One object of the armed layer: begin, one or more writes, end. False
    // when the tile is not armed or its file cannot be written; the failure
    // also shows at closeLayerFile.
    bool beginRecord();
    bool writeRecordBytes(const void* bytes, int32_t count);
    bool endRecord();
    // Before the layers' tile files are merged: one all-zero 16-byte index
    // entry per layer connected to the stage, no data, DataFPOS -1.
    bool beginWrite();
    // Whether the index has an entry for the BlockID.
    bool hasIndexEntry(int32_t blockId) const;
    // Stores an entry (little-endian); false outside the index.
    bool setIndexEntry(int32_t blockId, const gdrTileIndexEntry& entry);
    // Reserves count bytes at the end of the data block (which grows by at
    // least kWriteStep bytes); none when it cannot grow.
    uint8_t* reserveData(uint32_t count);
    // Gives up the data beyond size (a merge that failed).
    void truncateData(int32_t size) { m_data.truncate(size); }
    // Writes the index and the data record (zlib level 3, record header
    // words byte-swapped when bigEndian) at the stream's position, which
    // becomes DataFPOS; both blocks are emptied.
    bool saveBlocks(gdrBinFile& stream, bool bigEndian);
    // False when the segment lies wholly right, left, above or below the
    // tile's extent (strict, unsigned); a line may cross the tile otherwise.
    bool segmentMayCross(uint32_t px, uint32_t py, uint32_t qx, uint32_t qy) const;

    // Keys "Flags" and "DataFPOS" of the cursor's block.
    bool readDescription(const gdrDescFile& desc);
    bool writeDescription(gdrDescFile& desc) const;

    gdrStage* stage() const { return m_stage; }
    gdrTile* child(int32_t i) const { return m_children[i]; }
    uint32_t x0() const { return m_x0; }
    uint32_t x1() const { return m_x1; }
    uint32_t y0() const { return m_y0; }
    uint32_t y1() const { return m_y1; }
    uint8_t flags() const { return m_flags; }
    void setFlags(uint8_t flags) { m_flags = flags; }
    int32_t number() const { return m_number; }
    int64_t dataFpos() const { return m_dataFpos; }
    void setDataFpos(int64_t position) { m_dataFpos = position; }
    gdrTileFile& tileFile() { return m_tileFile; }

private:
    const uint8_t* objectAt(int32_t tablePosition) const;
    void report(bool ok) const;
    // The records from the cache or the stream, checked against the stage's
    // layers; none when that fails.
    std::shared_ptr<const gdrTileRecords> readRecords(gdrBinFile& stream, gdrTileCache* cache,
                                                      const std::vector<int32_t>& leftPacked) const;

    gdrStage* m_stage;
    gdrTile* m_children[kChildren] = {};
    uint32_t m_x0 = 0;
    uint32_t m_x1 = 0;
    uint32_t m_y0 = 0;
    uint32_t m_y1 = 0;
    uint8_t m_flags = 0;
    int32_t m_number;
    int64_t m_dataFpos = -1;
    // While loaded; the front records of a load that left regions packed
    // stay beside complete ones read later.
    std::shared_ptr<const gdrTileRecords> m_records;
    std::shared_ptr<const gdrTileRecords> m_frontRecords;
    // While the data file is written.
    gdrGrowBuffer<uint8_t> m_data;
    gdrMemBlock<gdrTileIndexEntry> m_index;
    gdrTileFile m_tileFile;
    gdrLayer* m_armedLayer = nullptr; // the layer compiling into this tile
    // The walk.
    const gdrTileIndexEntry* m_walkEntry = nullptr;
    int32_t m_walkRemaining = 0;
    int32_t m_walkTable = 0;
};
