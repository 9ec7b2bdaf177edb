#pragma once

#include "core/gdrMemBlock.h"

#include <cstdint>
#include <functional>
#include <memory>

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
class gdrTileRecords {
public:
    // Told the result of each step of a read: the seek, the index record,
    // the data record with its check; a failed step is the last one told.
    using StepReport = std::function<void(bool ok)>;

    // Reads the records at position; none when a step fails or the records
    // do not hold together.
    static std::shared_ptr<const gdrTileRecords> read(gdrBinFile& stream, int64_t position,
                                                      const StepReport& report);

    gdrTileRecords(const gdrTileRecords&) = delete;
    gdrTileRecords& operator=(const gdrTileRecords&) = delete;

    int32_t entryCount() const { return m_index.byteSize() / int32_t(sizeof(gdrTileIndexEntry)); }
    const gdrTileIndexEntry* entries() const { return m_index.data(); }
    const uint8_t* data() const { return m_data.bytes(); }
    int32_t dataSize() const { return m_data.byteSize(); }
    // The memory both records take.
    int64_t byteSize() const { return int64_t(m_index.byteSize()) + m_data.byteSize(); }

private:
    gdrTileRecords() = default;
    bool holdsTogether();

    gdrMemBlock<gdrTileIndexEntry> m_index;
    gdrMemBlock<uint8_t> m_data;
};
