#pragma once

#include "core/gdrMemBlock.h"
#include "map/gdrSampleBlocks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class gdrBinFile;

// One 16-byte entry of a tile's index record: where a layer's region lies in
// the tile's data record. Entry i belongs to the layer whose BlockID is i.
struct gdrTileIndexEntry {
    int32_t reserved;      // word 0 of the layer's tile file, 0
    int32_t regionOffset;  // start of the region within the data record
    int32_t objectsLength; // bytes of the objects; an int32 offset table follows them
    int32_t objectCount;
};
static_assert(sizeof(gdrTileIndexEntry) == 16);

// The two records of a tile block as a loaded tile shows them: the index
// entries in host byte order and the data record's bytes. The data file is
// outside input: read() checks every entry against the data record once, so
// that walks and lookups never leave it. Never changed after reading, so one
// copy serves every tile load of the block (gdrTileCache).
//
// A read may leave the regions of some layers packed (a tile's raster
// samples, where only its objects are wanted): the data record is then
// inflated up to the end of every other region only, and holds the whole
// of the regions that end there (holdsRegion). The compiler writes raster
// regions behind the others, so that this front is small.
class gdrTileRecords {
public:
    // Told the result of each step of a read: the seek, the index record,
    // the data record with its check; a failed step is the last one told.
    using StepReport = std::function<void(bool ok)>;

    // Reads the records at position; none when a step fails or the records
    // do not hold together. The regions of the BlockIDs in leftPacked need
    // not be inflated.
    static std::shared_ptr<const gdrTileRecords> read(gdrBinFile& stream, int64_t position,
                                                      const StepReport& report,
                                                      const std::vector<int32_t>& leftPacked = {});

    gdrTileRecords(const gdrTileRecords&) = delete;
    gdrTileRecords& operator=(const gdrTileRecords&) = delete;

    int32_t entryCount() const { return m_index.byteSize() / int32_t(sizeof(gdrTileIndexEntry)); }
    const gdrTileIndexEntry* entries() const { return m_index.data(); }
    // The inflated bytes of the data record, from its start.
    const uint8_t* data() const { return m_data.bytes(); }
    int32_t dataSize() const { return m_data.byteSize(); }
    // Whether the whole data record is inflated.
    bool isComplete() const { return m_data.byteSize() == m_recordSize; }
    // Whether the entry's objects and offset table are among the inflated
    // bytes (an entry without objects has none to hold).
    bool holdsRegion(const gdrTileIndexEntry& entry) const {
        return entry.objectsLength == 0 ||
               int64_t(entry.regionOffset) + entry.objectsLength + 4 * int64_t(entry.objectCount) <=
                   m_data.byteSize();
    }
    // The memory both records take.
    int64_t byteSize() const { return m_index.storageBytes() + m_data.storageBytes(); }
    // The block bounds of the elevation samples (columns x rows int16) of
    // the region at offset, made when first asked for and kept with the
    // records; none when the inflated data does not hold them.
    const gdrSampleBlocks* sampleBlocks(int32_t offset, int32_t columns, int32_t rows) const;

private:
    gdrTileRecords() = default;
    // The index entries in host byte order; false when one is negative.
    bool takeIndex();
    // The bytes of the data record a read must inflate.
    int32_t frontNeeded(const std::vector<int32_t>& leftPacked) const;
    bool holdsTogether() const;

    gdrMemBlock<gdrTileIndexEntry> m_index;
    gdrMemBlock<uint8_t> m_data;
    int32_t m_recordSize = 0; // the data record's whole length
    // sampleBlocks' answers: derived from the records, which never change.
    struct Blocks {
        int32_t offset;
        std::unique_ptr<const gdrSampleBlocks> blocks;
    };
    mutable std::vector<Blocks> m_blocks;
};
