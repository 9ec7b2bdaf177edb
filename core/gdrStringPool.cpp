/*
 * Interns 8-bit texts into one growing character block and names each by the offset of its first
 * byte. A new text is appended to the characters, and its offset goes unsorted onto the end of the
 * bucket for its first byte and into the RecentTexts hash index. Lookups binary-search the sorted
 * prefix of a bucket, then probe that index. sortRecentTexts merges the unsorted tails into order
 * and empties the index; it runs at walkFirst and before every write, so written buckets are
 * always fully sorted. readFrom marks every loaded offset as sorted once checkLoaded has verified
 * the block and the order of each bucket.
 */
#include "core/gdrStringPool.h"

#include "core/gdrByteSink.h"

#include "core/gdrFile.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

namespace {

// Grow steps for each bucket and for the character block; kPackLevel is passed to the packed
// character record writer.
constexpr int32_t kBucketGrowStep = 8192;
constexpr int32_t kCharGrowStep = 1000000;
constexpr int32_t kPackLevel = 3;

// Folds the standard 64-bit hash of the bytes into 32 bits by xoring its high half into its low
// half. With a 32-bit size_t the high half is zero and the hash passes through unchanged.
uint32_t hashText(const char* text, size_t length) {
    const size_t h = std::hash<std::string_view>{}(std::string_view(text, length));
    return uint32_t(h ^ (uint64_t(h) >> 32));
}

} // namespace

// Hash set of the offsets of texts not yet sorted into their buckets (open
// addressing, linear probing; each slot keeps its text's hash so that growing
// needs no text).
class gdrStringPool::RecentTexts {
public:
    bool isEmpty() const { return m_used == 0; }

    // Probes from hash & mask until a free slot (offset -1) ends the chain. The stored hash is
    // compared first, so strcmp runs only on likely matches. The early return also covers a table
    // that was never allocated. chars must be the current block, because slots keep offsets rather
    // than pointers.
    int32_t find(const char* chars, const char* text, uint32_t hash) const {
        if (m_used == 0)
            return -1;
        for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.offset < 0)
                return -1;
            if (slot.hash == hash && std::strcmp(chars + slot.offset, text) == 0)
                return slot.offset;
        }
    }

    // Makes room for one more offset; false when the table cannot grow.
    bool reserveOne() {
        // The table is kept at most half full: 1024 slots hold up to 512 offsets, and reserving
        // for the 513th doubles the table to 2048. A failed allocation leaves the old table and
        // count untouched.
        const uint64_t capacity = m_slots ? uint64_t(m_mask) + 1 : 0;
        if (2 * (uint64_t(m_used) + 1) <= capacity)
            return true;
        const uint64_t grown = capacity ? 2 * capacity : kFirstCapacity;
        std::unique_ptr<Slot[]> table(new (std::nothrow) Slot[grown]);
        if (!table)
            return false;
        // Every new slot starts free. Old entries are placed again by their saved hash, because
        // their positions depend on the mask.
        std::fill_n(table.get(), grown, Slot{0, -1});
        const uint32_t mask = uint32_t(grown - 1);
        for (uint64_t i = 0; i < capacity; ++i) {
            const Slot& slot = m_slots[i];
            if (slot.offset >= 0)
                table[freeSlot(table.get(), mask, slot.hash)] = slot;
        }
        m_slots = std::move(table);
        m_mask = mask;
        return true;
    }

    // Needs a reserveOne before.
    void insert(uint32_t hash, int32_t offset) {
        // freeSlot finds a free slot only because reserveOne kept the table under half full.
        m_slots[freeSlot(m_slots.get(), m_mask, hash)] = Slot{hash, offset};
        ++m_used;
    }

    // Releases the table; the next reserveOne allocates kFirstCapacity slots afresh.
    void clear() {
        m_slots.reset();
        m_mask = 0;
        m_used = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        int32_t offset; // -1 for a free slot
    };
    static constexpr uint64_t kFirstCapacity = 1024;

    static uint32_t freeSlot(const Slot* table, uint32_t mask, uint32_t hash) {
        uint32_t i = hash & mask;
        while (table[i].offset >= 0)
            i = (i + 1) & mask;
        return i;
    }

    std::unique_ptr<Slot[]> m_slots;
    uint32_t m_mask = 0;
    int32_t m_used = 0;
};

gdrStringPool::gdrStringPool() : m_recent(std::make_unique<RecentTexts>()) {
    for (gdrOffsetArray& bucket : m_buckets)
        bucket.setGrowStep(kBucketGrowStep);
    m_chars.setStep(kCharGrowStep);
}

gdrStringPool::~gdrStringPool() = default;

// Binary search over only the first m_sortedCount values of the bucket chosen by the text's first
// byte. strcmp compares as unsigned bytes, which matches the bucket order. For a bucket with no
// sorted values hi starts at -1 and the loop is skipped.
int32_t gdrStringPool::findSorted(const char* text) const {
    const gdrOffsetArray& bucket = m_buckets[uint8_t(text[0])];
    const char* chars = reinterpret_cast<const char*>(m_chars.bytes());
    int32_t lo = 0;
    int32_t hi = m_sortedCount[uint8_t(text[0])] - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t offset = *bucket.at(mid);
        const int c = std::strcmp(text, chars + offset);
        if (c < 0)
            hi = mid - 1;
        else if (c > 0)
            lo = mid + 1;
        else
            return offset;
    }
    return -1;
}

// Looks in the sorted prefix first; the text is hashed only when unsorted texts exist.
int32_t gdrStringPool::find(const char* text) const {
    if (!text)
        text = "";
    if (m_count == 0)
        return -1;
    const int32_t offset = findSorted(text);
    if (offset >= 0 || m_recent->isEmpty())
        return offset;
    const char* chars = reinterpret_cast<const char*>(m_chars.bytes());
    return m_recent->find(chars, text, hashText(text, std::strlen(text)));
}

int32_t gdrStringPool::intern(const char* text) {
    if (!text)
        text = "";
    const int32_t known = find(text);
    if (known >= 0)
        return known;

    const size_t length = std::strlen(text);
    // Refuses when the text and its NUL would carry the block past INT32_MAX bytes, since offsets
    // are int32_t, or when the count would overflow.
    if (length >= size_t(INT32_MAX) - size_t(m_chars.byteSize()) || m_count == INT32_MAX)
        return -1;
    // Reserved before the characters are touched, so a failed reservation leaves nothing to undo.
    if (!m_recent->reserveOne())
        return -1;
    // The text may be the tail of a stored one (from textAt), whose bytes
    // move when the characters grow.
    const auto start = reinterpret_cast<uintptr_t>(m_chars.bytes());
    const auto source = reinterpret_cast<uintptr_t>(text);
    const bool inside = source >= start && source < start + uintptr_t(m_chars.byteSize());
    // The block is enlarged first, with no source bytes. The memcpy below then fills the length +
    // 1 bytes at the returned offset, reading from the rebased pointer when the text lay in the
    // old block.
    const int32_t offset = m_chars.append(nullptr, uint32_t(length + 1));
    if (offset < 0)
        return -1;
    if (inside)
        text = reinterpret_cast<const char*>(m_chars.bytes()) + (source - start);
    std::memcpy(m_chars.atOffset(offset), text, length + 1);
    // If the bucket cannot grow, the characters are cut back to offset so that no text is left
    // without an offset. The hash slot reserved above then stays free.
    if (!m_buckets[uint8_t(text[0])].append(offset)) {
        m_chars.truncate(offset);
        return -1;
    }
    // The offset enters only the hash index, not the sorted prefix, until sortRecentTexts runs.
    m_recent->insert(hashText(text, length), offset);
    ++m_count;
    m_modified = true;
    return offset;
}

// An offset inside a stored text is accepted and yields that text's tail.
const char* gdrStringPool::textAt(int32_t offset) const {
    if (offset < 0 || offset >= m_chars.byteSize())
        return "";
    return reinterpret_cast<const char*>(m_chars.bytes()) + offset;
}

int64_t gdrStringPool::byteSize() const {
    int64_t bytes = m_chars.byteSize();
    for (const gdrOffsetArray& bucket : m_buckets)
        bytes += bucket.byteSize();
    return bytes;
}

bool gdrStringPool::clear() {
    for (int b = 0; b < kBuckets; ++b) {
        m_buckets[b].clear();
        m_sortedCount[b] = 0;
    }
    m_recent->clear();
    m_chars.clear();
    m_count = 0;
    m_modified = false;
    return true;
}

bool gdrStringPool::setGrowStep(int32_t bytes) {
    m_chars.setStep(bytes);
    return true;
}

// Each bucket is a sorted prefix followed by an unsorted tail. The tail is sorted on its own and
// merged in, so the whole bucket is not sorted again. Example: prefix "ant","ape" and tail "ale"
// become "ale","ant","ape". Nothing is appended during the sort, so the captured chars pointer
// stays valid.
void gdrStringPool::sortRecentTexts() {
    if (m_recent->isEmpty())
        return;
    const char* chars = reinterpret_cast<const char*>(m_chars.bytes());
    const auto less = [chars](int32_t a, int32_t b) {
        return std::strcmp(chars + a, chars + b) < 0;
    };
    for (int b = 0; b < kBuckets; ++b) {
        const int32_t n = m_buckets[b].count();
        if (n == m_sortedCount[b])
            continue;
        int32_t* values = m_buckets[b].at(0);
        std::sort(values + m_sortedCount[b], values + n, less);
        std::inplace_merge(values, values + m_sortedCount[b], values + n, less);
        m_sortedCount[b] = n;
    }
    m_recent->clear();
}

// Starting from bucket -1 lets walkNext land on index 0 of the first bucket with sorted values.
void gdrStringPool::walkFirst() {
    sortRecentTexts();
    m_walkBucket = -1;
    m_walkIndex = 0;
    walkNext();
}

// Moves to the next index while the current bucket has more sorted values; otherwise it moves to
// the next bucket that has any. Once the walk reaches kBuckets it stays ended.
void gdrStringPool::walkNext() {
    if (m_walkBucket >= kBuckets)
        return;
    if (m_walkBucket >= 0 && m_walkIndex + 1 < m_sortedCount[m_walkBucket]) {
        ++m_walkIndex;
        return;
    }
    m_walkIndex = 0;
    do
        ++m_walkBucket;
    while (m_walkBucket < kBuckets && m_sortedCount[m_walkBucket] == 0);
}

bool gdrStringPool::walkAtEnd() const {
    // A clear or load since walkFirst may have emptied the bucket.
    return m_walkBucket >= kBuckets || m_walkIndex >= m_sortedCount[m_walkBucket];
}

int32_t gdrStringPool::walkOffset() const {
    return walkAtEnd() ? -1 : *m_buckets[m_walkBucket].at(m_walkIndex);
}

// The path is recorded as the file name even when the file does not open.
bool gdrStringPool::load(const char* path) {
    m_fileName = path;
    gdrBinFile file;
    if (!file.openRead(path))
        return false;
    const bool ok = readFrom(file);
    file.closeFile();
    return ok;
}

// Clearing first means a failure leaves an empty pool, and clearing on each failure also drops
// records that were partly read. Every loaded offset counts as sorted, which checkLoaded has
// verified, and m_modified stays false from clear.
bool gdrStringPool::readFrom(gdrFile& stream) {
    clear();
    for (gdrOffsetArray& bucket : m_buckets) {
        if (!bucket.read(stream)) {
            clear();
            return false;
        }
    }
    if (!m_chars.read(stream) || !checkLoaded()) {
        clear();
        return false;
    }
    for (int b = 0; b < kBuckets; ++b) {
        m_sortedCount[b] = m_buckets[b].count();
        m_count += m_sortedCount[b];
    }
    return true;
}

// Every offset must name a text inside the characters, in the bucket of its
// first byte and in strictly ascending order, or the binary search would
// miss texts; the last text must end inside the block.
bool gdrStringPool::checkLoaded() const {
    // A final NUL in the block bounds each strcmp below: every offset is under used, so any scan
    // from it reaches that NUL at the latest.
    const int32_t used = m_chars.byteSize();
    const char* chars = reinterpret_cast<const char*>(m_chars.bytes());
    if (used > 0 && chars[used - 1] != '\0')
        return false;
    for (int b = 0; b < kBuckets; ++b) {
        const gdrOffsetArray& bucket = m_buckets[b];
        const char* previous = nullptr;
        for (int32_t i = 0; i < bucket.count(); ++i) {
            const int32_t offset = *bucket.at(i);
            if (offset < 0 || offset >= used)
                return false;
            const char* text = chars + offset;
            if (uint8_t(text[0]) != b)
                return false;
            // Using >= 0 rejects duplicate texts as well as texts out of order.
            if (previous && std::strcmp(previous, text) >= 0)
                return false;
            previous = text;
        }
    }
    return true;
}

bool gdrStringPool::writeTo(gdrFile& stream, bool packed) {
    return writeRecords(stream, packed, false);
}

bool gdrStringPool::writeSwapped(gdrFile& stream, bool packed) {
    return writeRecords(stream, packed, true);
}

// Sorting first makes every bucket fully sorted, so the written buckets are ones checkLoaded
// accepts on reading. This is why writing is not const.
bool gdrStringPool::writeRecords(gdrFile& stream, bool packed, bool swapped) {
    sortRecentTexts();
    for (const gdrOffsetArray& bucket : m_buckets) {
        const bool ok =
            packed ? bucket.writePacked(stream, swapped) : bucket.writeRaw(stream, swapped);
        if (!ok)
            return false;
    }
    const void* chars = m_chars.bytes();
    const int32_t used = m_chars.byteSize();
    if (packed)
        return gdrByteBlock::writePackedRecord(stream, chars, used, kPackLevel, swapped);
    return gdrByteBlock::writeRecord(stream, chars, used, swapped);
}

bool gdrStringPool::save(const char* path, bool packed) {
    return saveFile(path, packed, false);
}

bool gdrStringPool::saveSwapped(const char* path, bool packed) {
    return saveFile(path, packed, true);
}

// The records are built in a memory sink and then written out by saveAs. The file name is recorded
// only on success, and m_modified is left as it was.
bool gdrStringPool::saveFile(const char* path, bool packed, bool swapped) {
    gdrByteSink sink;
    if (!writeRecords(sink, packed, swapped) || !sink.saveAs(path))
        return false;
    m_fileName = path;
    return true;
}

// The flag is lowered before loading, so it reads false after a failed load.
bool gdrStringPoolFile::load(const char* path) {
    m_loaded = false;
    m_loaded = m_pool.load(path);
    return m_loaded;
}

bool gdrStringPoolFile::save(const char* path, bool packed, bool swapped) {
    return swapped ? m_pool.saveSwapped(path, packed) : m_pool.save(path, packed);
}

void gdrStringPoolFile::clear() {
    m_loaded = false;
    m_pool.clear();
}
