/*
 * Writes and reads the temporary file of one layer in one tile during a pyramid compile, and
 * limits how many such files are open at once. openWrite creates the staged file with a
 * placeholder header. beginRecord, write and endRecord then append objects and collect their
 * offsets in m_offsetIndex, and finish appends that index and rewrites the header with the final
 * counts and lengths. Each write first goes through resume, which reopens a stream the budget
 * suspended and moves the file to the newest end of the budget's doubly linked list. openRead
 * loads the header, and readInto checks its figures before copying objects and index into the
 * tile's data.
 */
#include "map/gdrTileFile.h"

#include "map/gdrLayer.h"
#include "map/gdrPyramid.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"

#include "core/gdrCodec.h"
#include "core/gdrFileSetCommit.h"
#include "core/gdrPathResolver.h"

#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <limits>

namespace {

gdrTileFileBudget* budgetOf(const gdrTile* tile) {
    const gdrStage* stage = tile ? tile->stage() : nullptr;
    return stage && stage->pyramid() ? &stage->pyramid()->tileFileBudget() : nullptr;
}

// The set a write of the tile's pyramid stages its files through.
gdrFileSetCommit* stagedSetOf(const gdrTile* tile) {
    const gdrStage* stage = tile ? tile->stage() : nullptr;
    return stage && stage->pyramid() ? stage->pyramid()->stagedSet() : nullptr;
}

} // namespace

// Every tile of a stage keeps its offset index while its layer compiles:
// a small first step (the index grows geometrically from there).
gdrTileFile::gdrTileFile() {
    m_offsetIndex.setStep(64);
}

gdrTileFile::~gdrTileFile() {
    // Going through close unlinks the file from its budget, so the budget's list never keeps a
    // pointer to a destroyed file.
    close();
}

// ---------------------------------------------------------------- paths

gdrString gdrTileFile::directoryFor(const char* dataFile) {
    gdrFilePath data(dataFile ? dataFile : "");
    // Backslashes become slashes so that findRev finds the last separator under either convention.
    data.replace('\\', '/');
    const int32_t behind = data.findRev('/');
    gdrString directory = behind < 0 ? gdrString("") : data.left(data.length() - behind);
    gdrString base;
    data.baseName(base);
    directory += base;
    directory.append("_tiles/");
    return directory;
}

gdrFilePath gdrTileFile::pathFor(const char* dataFile, const char* layerName, int32_t stageIndex,
                                 int32_t tileNumber) {
    gdrString path;
    // For example, layer "roads", stage 2 and tile 17 give the tile directory followed by
    // "roads.s2t17".
    path.format("%s%s.s%dt%d", directoryFor(dataFile).text(), layerName ? layerName : "",
                stageIndex, tileNumber);
    return gdrFilePath(path);
}

gdrFilePath gdrTileFile::pathOf(const gdrTile* tile, const gdrLayer* layer, bool staged) {
    const gdrStage* stage = tile ? tile->stage() : nullptr;
    const gdrPyramid* pyramid = stage ? stage->pyramid() : nullptr;
    // Without a data file name no path can be formed, and the empty path makes exists and both
    // opens fail.
    if (!layer || !pyramid || !pyramid->file().hasText())
        return gdrFilePath("");
    gdrFilePath path =
        pathFor(pyramid->file().text(), layer->name().text(), stage->index(), tile->number());
    if (staged)
        path.append(kStagedSuffix);
    return path;
}

QString gdrTileFile::localPath(const gdrFilePath& path) {
    // Only the part up to and including the last slash is resolved; the file name is appended
    // unchanged, and a path without a slash is returned as it stands.
    const QString text = gdrCodec::toUnicode(path.text()).replace(u'\\', u'/');
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return text;
    return gdrPathResolver::resolve(text.left(slash + 1)) + text.mid(slash + 1);
}

bool gdrTileFile::exists(const gdrTile* tile, const gdrLayer* layer, bool staged) {
    const gdrFilePath path = pathOf(tile, layer, staged);
    if (!path.hasText())
        return false;
    if (!staged)
        return QFileInfo::exists(localPath(path));
    const gdrFileSetCommit* files = stagedSetOf(tile);
    return files && files->hasStaged(localPath(path));
}

// ---------------------------------------------------------------- writing

bool gdrTileFile::fail() {
    m_failed = true;
    return false;
}

bool gdrTileFile::openWrite(gdrTile* tile, gdrLayer* layer) {
    // Closing first drops any earlier tile, failure flag and budget registration, so one object
    // can be reused for another tile.
    close();
    m_tile = tile;
    m_layer = layer;
    const gdrFilePath path = pathOf(tile, layer, true);
    gdrFileSetCommit* files = stagedSetOf(tile);
    if (!files || !path.hasText() ||
        !m_stream.openOn(files->createStaged(localPath(path)), path.text(), "wbe"))
        return fail();
    m_writing = true;
    // The header starts as a placeholder with no objects and with objects and index both at byte
    // 48; finish rewrites it once the lengths are known.
    std::fill(std::begin(m_header), std::end(m_header), 0);
    m_header[WordOne] = 1;
    m_header[WordBlockId] = layer->blockId();
    m_header[WordTileNumber] = tile->number();
    m_header[WordObjectsOffset] = kHeaderSize;
    m_header[WordIndexOffset] = kHeaderSize;
    m_offsetIndex.clear();
    // Positions are absolute file offsets, and the first object begins right behind the 48-byte
    // header.
    m_recordStart = m_recordEnd = m_position = kHeaderSize;
    m_budget = budgetOf(tile);
    if (m_budget)
        m_budget->touch(this);
    return writeHeader() || fail();
}

bool gdrTileFile::writeHeader() {
    uint8_t bytes[kHeaderSize];
    headerRecord(bytes);
    return m_stream.write(bytes, kHeaderSize);
}

bool gdrTileFile::resume() {
    if (!m_writing)
        return false;
    // A stream the budget closed is reopened here; if that fails, the failure flag is set and
    // finish will report it.
    if (!m_stream.isOpen() && !reopen())
        return fail();
    if (m_budget)
        m_budget->touch(this);
    return true;
}

bool gdrTileFile::reopen() {
    gdrFileSetCommit* files = stagedSetOf(m_tile);
    const gdrFilePath path = pathOf(m_tile, m_layer, true);
    // The file size after reopening must equal m_position, the end this object kept itself;
    // otherwise appended bytes would land at offsets the index does not expect.
    return files &&
           m_stream.openOn(files->reopenStaged(localPath(path), O_RDWR), path.text(), "r+be") &&
           m_stream.seekFromEnd(0) && m_stream.tell() == m_position;
}

void gdrTileFile::suspend() {
    // A failed close can lose buffered bytes, so it marks the write failed; m_writing stays set so
    // the next write reopens the file.
    if (!m_stream.closeFile())
        m_failed = true;
}

bool gdrTileFile::beginRecord() {
    if (!resume())
        return false;
    m_recordStart = m_position;
    return true;
}

bool gdrTileFile::write(const void* bytes, int32_t count) {
    if (!resume() || !m_stream.write(bytes, count))
        return fail();
    // m_position is advanced here rather than asked from the stream, because the stream may be
    // closed between writes.
    m_position += count;
    return true;
}

bool gdrTileFile::endRecord() {
    if (!resume())
        return false;
    m_recordEnd = m_position;
    // A record with no bytes is neither counted nor indexed.
    if (m_recordEnd == m_recordStart)
        return true;
    // Offsets and lengths are 32-bit in the file and in the tile.
    if (m_recordEnd < m_recordStart ||
        m_recordEnd - kHeaderSize > std::numeric_limits<int32_t>::max())
        return fail();
    // Offsets are relative to the first object: a record starting at byte 48 gets offset 0, and
    // after it writes 20 bytes the next one gets 20.
    const auto offset = qToLittleEndian(int32_t(m_recordStart - kHeaderSize));
    if (m_offsetIndex.appendValue(offset) < 0)
        return fail();
    ++m_header[WordObjectCount];
    return true;
}

bool gdrTileFile::finish() {
    bool ok = !m_failed;
    if (m_writing && resume()) {
        const int64_t end = m_position;
        const int64_t objectsLength = end - kHeaderSize;
        const int64_t indexLength = int64_t(m_offsetIndex.byteSize());
        // Objects and index together must fit in an int32, matching the 32-bit lengths that
        // readInto and the tile use.
        ok = ok && objectsLength >= 0 &&
             objectsLength + indexLength <= std::numeric_limits<int32_t>::max();
        if (ok) {
            // For example, three 20-byte objects give end 108, an objects length of 60 and an
            // index length of 12; the end is split into low and high words.
            m_header[WordIndexOffset] = int32_t(end);
            m_header[WordIndexOffsetHigh] = int32_t(uint64_t(end) >> 32);
            m_header[WordObjectsLength] = int32_t(objectsLength);
            m_header[WordIndexLength] = int32_t(indexLength);
            // The index goes at the current end, and the header is then rewritten in place at byte
            // 0.
            ok = m_stream.write(m_offsetIndex.bytes(), int32_t(indexLength)) && m_stream.seek(0) &&
                 writeHeader();
        }
    } else if (m_writing) {
        ok = false;
    }
    const bool wasWriting = m_writing;
    m_offsetIndex.clear();
    if (!m_stream.closeFile() && wasWriting)
        ok = false;
    m_writing = false;
    if (m_budget)
        m_budget->forget(this);
    m_budget = nullptr;
    // The failure flag outlives finish only for a write that failed, so hasFailed still reports it
    // afterwards.
    m_failed = !ok && wasWriting;
    return ok;
}

void gdrTileFile::close() {
    m_stream.closeFile();
    m_writing = false;
    m_failed = false;
    m_tile = nullptr;
    m_layer = nullptr;
    m_offsetIndex.clear();
    if (m_budget)
        m_budget->forget(this);
    m_budget = nullptr;
}

// ---------------------------------------------------------------- reading

bool gdrTileFile::openRead(gdrTile* tile, gdrLayer* layer, bool staged) {
    close();
    m_tile = tile;
    m_layer = layer;
    const gdrFilePath path = pathOf(tile, layer, staged);
    if (!path.hasText() || !exists(tile, layer, staged) || !openToRead(path, staged))
        return false;
    uint8_t bytes[kHeaderSize];
    if (!m_stream.read(bytes, kHeaderSize)) {
        m_stream.closeFile();
        return false;
    }
    for (int32_t i = 0; i < kHeaderWords; ++i)
        m_header[i] = qFromLittleEndian<int32_t>(bytes + 4 * i);
    return true;
}

bool gdrTileFile::openToRead(const gdrFilePath& path, bool staged) {
    gdrFileSetCommit* files = stagedSetOf(m_tile);
    if (!files)
        return m_stream.openRead(path.text());
    const QString local = localPath(path);
    return m_stream.openOn(staged ? files->reopenStaged(local, O_RDONLY) : files->openInSet(local),
                           path.text(), "rbe");
}

bool gdrTileFile::readInto() {
    if (!m_stream.isOpen() || m_writing || !m_tile || !m_layer)
        return false;
    const int32_t count = m_header[WordObjectCount];
    const int32_t objectsLength = m_header[WordObjectsLength];
    const int32_t indexLength = m_header[WordIndexLength];
    // Each word is taken as unsigned before the two are joined, so the sign of the low word does
    // not spread into the high half.
    const int64_t indexOffset = int64_t(uint64_t(uint32_t(m_header[WordIndexOffset])) |
                                        uint64_t(uint32_t(m_header[WordIndexOffsetHigh])) << 32);
    // The header must describe one layout: objects straight after the header, the index straight
    // after the objects, and four bytes per object. For example, 3 objects in 100 bytes need an
    // index length of 12 and an index offset of 148.
    const bool consistent =
        count >= 0 && objectsLength >= 0 && int64_t(indexLength) == 4 * int64_t(count) &&
        m_header[WordObjectsOffset] == kHeaderSize && m_header[WordObjectsOffsetHigh] == 0 &&
        indexOffset == kHeaderSize + int64_t(objectsLength);
    const int64_t regionLength = int64_t(objectsLength) + indexLength;
    // In that example regionLength is 112, and it must fit both the bytes left in the file and an
    // int32.
    if (!consistent || regionLength > m_stream.bytesLeft() ||
        regionLength > std::numeric_limits<int32_t>::max())
        return false;

    const int32_t blockId = m_layer->blockId();
    if (!m_tile->hasIndexEntry(blockId))
        return false;
    // The region is appended behind the tile's existing data, and its start becomes the entry's
    // region offset.
    const int32_t regionOffset = m_tile->dataSize();
    uint8_t* region = m_tile->reserveData(uint32_t(regionLength));
    if (!region)
        return false;
    bool ok = m_stream.seek(kHeaderSize) && m_stream.read(region, int32_t(regionLength));
    for (int32_t i = 0; ok && i < count; ++i) {
        const int32_t offset = qFromLittleEndian<int32_t>(region + objectsLength + 4 * i);
        ok = offset >= 0 && offset < objectsLength;
    }
    if (!ok) {
        // A failed read or a bad offset removes the reserved bytes again, so the tile's data is
        // left as it was.
        m_tile->truncateData(regionOffset);
        return false;
    }
    return m_tile->setIndexEntry(blockId, {0, regionOffset, objectsLength, count});
}

void gdrTileFile::headerRecord(uint8_t out[kHeaderSize]) const {
    for (int32_t i = 0; i < kHeaderWords; ++i)
        qToLittleEndian<int32_t>(m_header[i], out + 4 * i);
}

// ---------------------------------------------------------------- budget

gdrTileFileBudget::~gdrTileFileBudget() {
    // close calls forget, which unlinks the file and moves m_newest on, so the loop ends once
    // every registered file is closed.
    while (m_newest)
        m_newest->close();
}

void gdrTileFileBudget::unlink(gdrTileFile* file) {
    if (file->m_newer)
        file->m_newer->m_older = file->m_older;
    else
        m_newest = file->m_older;
    if (file->m_older)
        file->m_older->m_newer = file->m_newer;
    else
        m_oldest = file->m_newer;
    file->m_newer = file->m_older = nullptr;
    --m_count;
}

void gdrTileFileBudget::touch(gdrTileFile* file) {
    if (m_newest == file)
        return;
    // A file is in the list when it has a neighbour or is the only entry (it is then m_oldest);
    // unlinking only such a file keeps m_count exact.
    if (file->m_newer || file->m_older || m_oldest == file)
        unlink(file);
    file->m_older = m_newest;
    file->m_newer = nullptr;
    if (m_newest)
        m_newest->m_newer = file;
    m_newest = file;
    if (!m_oldest)
        m_oldest = file;
    ++m_count;
    // Files are suspended from the oldest end until the count is within the limit, but never the
    // one just touched; with a limit of 256, a 257th file suspends the least recently written one.
    while (m_count > m_limit && m_oldest != file) {
        gdrTileFile* oldest = m_oldest;
        unlink(oldest);
        // suspend keeps m_writing set, so the evicted file reopens on its next write.
        oldest->suspend();
    }
}

void gdrTileFileBudget::forget(gdrTileFile* file) {
    if (file->m_newer || file->m_older || m_oldest == file)
        unlink(file);
}
