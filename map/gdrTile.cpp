/*
 * Holds one quadtree node of the tile pyramid: split and setExtent build the tree and share out
 * extents, load and completeRecords take the index and data records from the cache or the stream
 * and check them against the stage, and the lookups and the object walk read those records. The
 * walk keeps its state in m_walkEntry, m_walkRemaining and m_walkTable, shared by firstObject,
 * nextObject and objectLimit and reset by load and unload. Writing goes in order: openLayerFile
 * arms a layer, beginRecord, writeRecordBytes and endRecord fill its tile file, and closeLayerFile
 * finishes it. Later beginWrite, setIndexEntry and reserveData build the blocks, and saveBlocks
 * writes them and notes DataFPOS.
 */
#include "map/gdrTile.h"

#include "core/gdrDescFile.h"
#include "core/gdrFile.h"
#include "map/gdrStage.h"
#include "map/gdrTileCache.h"

#include <QtEndian>

#include <cstring>
#include <utility>

namespace {

// Offsets in the records are stored little-endian, so they read the same on any host.
int32_t readInt32(const uint8_t* p) {
    return qFromLittleEndian<int32_t>(p);
}

} // namespace

gdrTile::gdrTile(gdrStage* stage, int32_t number) : m_stage(stage), m_number(number) {}

gdrTile::~gdrTile() = default;

// Numbers follow running: with running 5 the children get 5, 6, 7 and 8, and running ends at 9.
bool gdrTile::split(gdrStage* finer, int32_t& running) {
    for (gdrTile*& child : m_children) {
        child = new gdrTile(finer, running++);
        finer->adoptTile(child);
    }
    return true;
}

bool gdrTile::setExtent(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    m_x0 = x0;
    m_x1 = x1;
    m_y0 = y0;
    m_y1 = y1;
    // split fills all four children together, so checking the first one is enough.
    if (!m_children[0])
        return true;
    // The sum is taken in 64 bits so that it cannot wrap: 0xC0000000 + 0xFFFFFFFF gives
    // 0x1BFFFFFFF, halved to 0xDFFFFFFF. Neighbouring quarters share the midpoint as their
    // boundary.
    const uint32_t xm = uint32_t((uint64_t(x0) + x1) >> 1);
    const uint32_t ym = uint32_t((uint64_t(y0) + y1) >> 1);
    m_children[0]->setExtent(x0, xm, y0, ym);
    m_children[1]->setExtent(xm, x1, y0, ym);
    m_children[2]->setExtent(x0, xm, ym, y1);
    m_children[3]->setExtent(xm, x1, ym, y1);
    return true;
}

// ---------------------------------------------------------------- loading

void gdrTile::report(bool ok) const {
    if (m_stage)
        m_stage->reportLoad(ok);
}

bool gdrTile::load(gdrBinFile& stream, gdrTileCache* cache,
                   const std::vector<int32_t>& leftPacked) {
    // A loaded tile must be unloaded before it can load again.
    if (m_records)
        return false;
    std::shared_ptr<const gdrTileRecords> records = readRecords(stream, cache, leftPacked);
    if (!records)
        return false;
    m_records = std::move(records);
    m_walkEntry = nullptr;
    return true;
}

bool gdrTile::completeRecords(gdrBinFile& stream, gdrTileCache* cache) {
    if (!m_records)
        return false;
    if (m_records->isComplete())
        return true;
    // An empty leftPacked asks the cache and the reader for complete records.
    std::shared_ptr<const gdrTileRecords> records = readRecords(stream, cache, {});
    if (!records)
        return false;
    // Draw items and hits point into the front records: they stay until the
    // tile unloads.
    m_frontRecords = std::exchange(m_records, std::move(records));
    return true;
}

std::shared_ptr<const gdrTileRecords>
gdrTile::readRecords(gdrBinFile& stream, gdrTileCache* cache,
                     const std::vector<int32_t>& leftPacked) const {
    std::shared_ptr<const gdrTileRecords> records =
        cache && m_dataFpos >= 0 ? cache->find(stream, m_dataFpos, leftPacked.empty()) : nullptr;
    if (records) {
        report(true); // every step of the first read succeeded
    } else {
        records = gdrTileRecords::read(
            stream, m_dataFpos, [this](bool ok) { report(ok); }, leftPacked);
        if (!records)
            return nullptr;
        // keep decides for itself whether the records fit the budget and the file's state.
        if (cache)
            cache->keep(stream, m_dataFpos, records);
    }
    // A description that contradicts its tiles is a data error.
    if (m_stage && !m_stage->fitsLayers(*records)) {
        report(false);
        return nullptr;
    }
    return records;
}

bool gdrTile::unload() {
    if (!m_records)
        return true;
    // Dropping the front records as well ends the validity of data handed out since the load.
    m_records.reset();
    m_frontRecords.reset();
    m_walkEntry = nullptr;
    m_walkRemaining = 0;
    if (m_stage)
        m_stage->tileUnloaded();
    return true;
}

// ---------------------------------------------------------------- lookups

int32_t gdrTile::entryCount() const {
    return m_records ? m_records->entryCount() : 0;
}

const gdrTileIndexEntry* gdrTile::layerEntry(int32_t blockId) const {
    // entryCount is 0 while unloaded, so this test also covers a tile that is not loaded.
    if (blockId < 0 || blockId >= entryCount())
        return nullptr;
    return m_records->entries() + blockId;
}

const uint8_t* gdrTile::dataAt(int32_t offset) const {
    // An offset equal to dataSize is allowed and gives the end pointer: with 100 bytes, offset 100
    // points just past the data.
    if (!m_records || offset < 0 || offset > m_records->dataSize())
        return nullptr;
    return m_records->data() + offset;
}

const uint8_t* gdrTile::regionData(const gdrTileIndexEntry* entry) const {
    // holdsRegion fails for a region that was left packed.
    if (!entry || entry->objectsLength == 0 || !m_records || !m_records->holdsRegion(*entry))
        return nullptr;
    return m_records->data() + entry->regionOffset;
}

const gdrSampleBlocks* gdrTile::sampleBlocks(const gdrTileIndexEntry* entry, int32_t columns,
                                             int32_t rows) const {
    return regionData(entry) ? m_records->sampleBlocks(entry->regionOffset, columns, rows)
                             : nullptr;
}

const uint8_t* gdrTile::entryData(const gdrTileIndexEntry* entry) const {
    const uint8_t* region = regionData(entry);
    // A region holds objectsLength bytes of objects, followed by the offset table.
    return region ? region + entry->objectsLength : nullptr;
}

// ---------------------------------------------------------------- object walk

const uint8_t* gdrTile::objectAt(int32_t tablePosition) const {
    // Each table slot gives the object's offset from the region start. This is called only after
    // firstObject has found a readable region.
    const uint8_t* data = m_records->data();
    return data + m_walkEntry->regionOffset + readInt32(data + tablePosition);
}

const uint8_t* gdrTile::firstObject(int32_t blockId) {
    m_walkEntry = layerEntry(blockId);
    m_walkRemaining = 0;
    if (!regionData(m_walkEntry) || m_walkEntry->objectCount <= 0) {
        m_walkEntry = nullptr;
        return nullptr;
    }
    m_walkRemaining = m_walkEntry->objectCount;
    // The offset table starts right after the objects.
    m_walkTable = m_walkEntry->regionOffset + m_walkEntry->objectsLength;
    return objectAt(m_walkTable);
}

const uint8_t* gdrTile::nextObject() {
    // The count includes the object already returned. With objectCount 3, firstObject gives object
    // 0, the next two calls give objects 1 and 2, and a fourth call drops the count to 0 and gives
    // none.
    if (!m_walkEntry || --m_walkRemaining <= 0) {
        m_walkRemaining = 0;
        return nullptr;
    }
    // Each table slot is four bytes.
    m_walkTable += 4;
    return objectAt(m_walkTable);
}

int32_t gdrTile::objectLimit() const {
    if (!m_walkEntry || m_walkRemaining <= 0)
        return 0;
    // With objectsLength 200 and the current object at offset 150, 50 bytes remain to the end of
    // the objects.
    return m_walkEntry->objectsLength - readInt32(m_records->data() + m_walkTable);
}

// ---------------------------------------------------------------- writing

bool gdrTile::openLayerFile(gdrLayer* layer) {
    // A file left open by an earlier armed layer is closed without being finished.
    m_tileFile.close();
    m_armedLayer = layer;
    return gdrTileFile::pathOf(this, layer).hasText();
}

bool gdrTile::closeLayerFile(gdrLayer* layer) {
    // A layer that is not armed here has nothing to finish.
    if (!layer || m_armedLayer != layer)
        return true;
    m_armedLayer = nullptr;
    if (!m_tileFile.isWriting() && !m_tileFile.hasFailed())
        return true; // the layer wrote nothing here
    const bool ok = m_tileFile.finish();
    m_tileFile.close();
    return ok;
}

bool gdrTile::beginRecord() {
    if (!m_armedLayer)
        return false;
    // The file is created at the first record. After a failure it is not opened again, so the
    // failure still shows at closeLayerFile.
    if (!m_tileFile.isWriting() &&
        (m_tileFile.hasFailed() || !m_tileFile.openWrite(this, m_armedLayer)))
        return false;
    return m_tileFile.beginRecord();
}

bool gdrTile::writeRecordBytes(const void* bytes, int32_t count) {
    return m_armedLayer && m_tileFile.write(bytes, count);
}

bool gdrTile::endRecord() {
    return m_armedLayer && m_tileFile.endRecord();
}

bool gdrTile::beginWrite() {
    // Unloading makes dataSize report the block being written rather than loaded records.
    unload();
    m_dataFpos = -1;
    m_data.clear();
    // saveBlocks sets the step back to 1.
    m_data.setStep(kWriteStep);
    m_index.clear();
    const int32_t layers = m_stage ? m_stage->layerCount() : 0;
    if (layers > 0) {
        gdrTileIndexEntry* entries = m_index.allocElements(layers);
        if (!entries)
            return false;
        // Zeroed entries leave a layer that writes nothing here with no objects.
        std::memset(entries, 0, size_t(layers) * sizeof(gdrTileIndexEntry));
    }
    return true;
}

bool gdrTile::hasIndexEntry(int32_t blockId) const {
    // The entry count comes from the block's byte size.
    return blockId >= 0 && blockId < m_index.byteSize() / int32_t(sizeof(gdrTileIndexEntry));
}

bool gdrTile::setIndexEntry(int32_t blockId, const gdrTileIndexEntry& entry) {
    if (!hasIndexEntry(blockId))
        return false;
    gdrTileIndexEntry* slot = m_index.at(blockId);
    // Entries are stored little-endian, the file's order.
    slot->reserved = qToLittleEndian(entry.reserved);
    slot->regionOffset = qToLittleEndian(entry.regionOffset);
    slot->objectsLength = qToLittleEndian(entry.objectsLength);
    slot->objectCount = qToLittleEndian(entry.objectCount);
    return true;
}

uint8_t* gdrTile::reserveData(uint32_t count) {
    const int32_t offset = m_data.append(nullptr, count);
    // A negative offset means the block could not grow.
    return offset < 0 ? nullptr : m_data.bytes() + offset;
}

bool gdrTile::saveBlocks(gdrBinFile& stream, bool bigEndian) {
    // The position is noted before writing; a negative tell fails the save.
    m_dataFpos = stream.tell();
    bool ok = m_dataFpos >= 0;
    if (bigEndian) {
        ok = ok && m_index.writePackedSwapped(stream, kPackLevel) &&
             m_data.writePackedSwapped(stream, kPackLevel);
    } else {
        ok =
            ok && m_index.writePacked(stream, kPackLevel) && m_data.writePacked(stream, kPackLevel);
    }
    // Both blocks are emptied even when the write failed.
    m_index.clear();
    m_data.clear();
    m_data.setStep(1);
    return ok;
}

bool gdrTile::segmentMayCross(uint32_t px, uint32_t py, uint32_t qx, uint32_t qy) const {
    // The comparisons are strict: a segment lying exactly on an edge still counts as possibly
    // crossing.
    const bool right = px > m_x1 && qx > m_x1;
    const bool left = px < m_x0 && qx < m_x0;
    const bool above = py < m_y0 && qy < m_y0;
    const bool below = py > m_y1 && qy > m_y1;
    return !(right || left || above || below);
}

// ---------------------------------------------------------------- description

bool gdrTile::readDescription(const gdrDescFile& desc) {
    desc.readByte(QStringLiteral("Flags"), m_flags);
    desc.readInt64(QStringLiteral("DataFPOS"), m_dataFpos);
    return true;
}

bool gdrTile::writeDescription(gdrDescFile& desc) const {
    desc.writeByte(QStringLiteral("Flags"), m_flags);
    desc.writeInt64(QStringLiteral("DataFPOS"), m_dataFpos);
    return true;
}
