/*
 * Loads a tile block's index and data records from the data file and checks them, so that later
 * lookups stay inside the inflated bytes. read seeks, reads the index and converts it to host
 * order with takeIndex. It then inflates the data record up to frontNeeded and checks every entry
 * with holdsTogether, reporting the result of each step. sampleBlocks derives block bounds for
 * elevation regions on demand and keeps them with the records.
 */
#include "map/gdrTileRecords.h"

#include "core/gdrFile.h"

#include <QtEndian>

#include <algorithm>
#include <new>

std::shared_ptr<const gdrTileRecords> gdrTileRecords::read(gdrBinFile& stream, int64_t position,
                                                           const StepReport& report,
                                                           const std::vector<int32_t>& leftPacked) {
    bool ok = position >= 0 && stream.seek(position);
    report(ok);
    if (!ok)
        return nullptr;
    // Allocating with nothrow makes a memory failure a failed index step instead of an exception.
    std::shared_ptr<gdrTileRecords> records(new (std::nothrow) gdrTileRecords);
    ok = records && records->m_index.read(stream) && records->takeIndex();
    report(ok);
    if (!ok)
        return nullptr;
    ok = records->m_data.readFront(stream, records->frontNeeded(leftPacked),
                                   records->m_recordSize) &&
         records->holdsTogether();
    report(ok);
    return ok ? records : nullptr;
}

bool gdrTileRecords::takeIndex() {
    // An index whose size is not a whole number of 16-byte entries is rejected.
    if (m_index.byteSize() % int32_t(sizeof(gdrTileIndexEntry)) != 0)
        return false;
    for (int32_t i = 0; i < entryCount(); ++i) {
        // The block is malloc'ed, so its entries are aligned; only the byte
        // order is converted.
        gdrTileIndexEntry* entry = m_index.at(i);
        entry->reserved = qFromLittleEndian(entry->reserved);
        entry->regionOffset = qFromLittleEndian(entry->regionOffset);
        entry->objectsLength = qFromLittleEndian(entry->objectsLength);
        entry->objectCount = qFromLittleEndian(entry->objectCount);
        if (entry->regionOffset < 0 || entry->objectsLength < 0 || entry->objectCount < 0)
            return false;
    }
    return true;
}

int32_t gdrTileRecords::frontNeeded(const std::vector<int32_t>& leftPacked) const {
    if (leftPacked.empty())
        return INT32_MAX;
    int64_t front = 0;
    for (int32_t i = 0; i < entryCount(); ++i) {
        const gdrTileIndexEntry& entry = entries()[i];
        if (entry.objectsLength == 0 ||
            std::find(leftPacked.begin(), leftPacked.end(), i) != leftPacked.end())
            continue;
        // For example, an entry at 0 with 40 bytes of objects and 2 objects ends at 48; if the
        // only other entry is left packed, the front is 48.
        front = std::max(front, int64_t(entry.regionOffset) + entry.objectsLength +
                                    4 * int64_t(entry.objectCount));
    }
    return int32_t(std::min<int64_t>(front, INT32_MAX));
}

// Every entry must keep its objects and their offset table inside the data
// record, and every offset of an inflated region must point into its objects.
bool gdrTileRecords::holdsTogether() const {
    for (int32_t i = 0; i < entryCount(); ++i) {
        const gdrTileIndexEntry& entry = entries()[i];
        if (entry.objectsLength == 0)
            continue; // no objects are ever walked, whatever the count says
        const int64_t table = int64_t(entry.regionOffset) + entry.objectsLength;
        // This bound against the whole record size applies to packed entries too.
        if (table + 4 * int64_t(entry.objectCount) > m_recordSize)
            return false;
        if (!holdsRegion(entry))
            continue; // left packed: checked when it is read
        const uint8_t* offsets = m_data.bytes() + table;
        for (int32_t k = 0; k < entry.objectCount; ++k) {
            const int32_t offset = qFromLittleEndian<int32_t>(offsets + 4 * k);
            if (offset < 0 || offset >= entry.objectsLength)
                return false;
        }
    }
    return true;
}

const gdrSampleBlocks* gdrTileRecords::sampleBlocks(int32_t offset, int32_t columns,
                                                    int32_t rows) const {
    // Each sample takes two bytes, so 10 columns by 5 rows need 100 bytes from offset.
    if (offset < 0 || columns <= 0 || rows <= 0 ||
        int64_t(offset) + 2 * int64_t(columns) * rows > m_data.byteSize())
        return nullptr;
    // Kept blocks are reused only for the same offset and the same dimensions.
    for (const Blocks& kept : m_blocks)
        if (kept.offset == offset && kept.blocks->columns() == columns &&
            kept.blocks->rows() == rows)
            return kept.blocks.get();
    try {
        m_blocks.push_back(
            {offset, std::make_unique<const gdrSampleBlocks>(data() + offset, columns, rows)});
    } catch (const std::bad_alloc&) {
        // Running out of memory yields no blocks instead of an exception.
        return nullptr;
    }
    return m_blocks.back().blocks.get();
}
