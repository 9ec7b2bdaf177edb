#pragma once

#include "core/gdrMemBlock.h"
#include "core/gdrOffsetArray.h"
#include "core/gdrString.h"

#include <cstdint>
#include <memory>

class gdrFile;

// Stores each distinct 8-bit text once and names it by a 32-bit offset: the
// position of its first byte in one block of NUL-terminated characters.
// Offsets never change while the pool lives. Bucket b holds the offsets of
// the texts whose first byte is b, sorted by their texts in unsigned byte
// order; the pool file is the 256 bucket records and the character record.
// A null text pointer is taken as the empty text wherever a text is passed.
class gdrStringPool {
public:
    gdrStringPool();
    gdrStringPool(const gdrStringPool&) = delete;
    gdrStringPool& operator=(const gdrStringPool&) = delete;
    virtual ~gdrStringPool();

    // The text's offset, adding the text first when it is new; -1 when no
    // room can be had.
    int32_t intern(const char* text);
    // The text's offset, -1 when it is not in the pool.
    int32_t find(const char* text) const;
    bool contains(const char* text) const { return find(text) >= 0; }
    // The text at an offset; an empty text for -1 and for any offset outside
    // the characters. The pointer stays valid until the next intern.
    const char* textAt(int32_t offset) const;

    int32_t count() const { return m_count; }
    // Used bytes of all buckets and of the characters together.
    int64_t byteSize() const;
    int64_t textBytes() const { return m_chars.byteSize(); }
    bool isModified() const { return m_modified; }
    const gdrString& fileName() const { return m_fileName; }

    bool clear();
    bool setGrowStep(int32_t bytes);

    // A walk over every stored offset in bucket order and, within a bucket,
    // in the texts' sorted order, as walkFirst found them: texts added
    // during the walk are not visited.
    void walkFirst();
    void walkNext();
    bool walkAtEnd() const;
    // The offset and text at the walk's place; -1 and an empty text at its end.
    int32_t walkOffset() const;
    const char* walkText() const { return textAt(walkOffset()); }

    // Reads a pool file. False when the file does not open (the pool is then
    // unchanged) or when any record is damaged (the pool is then empty).
    bool load(const char* path);
    // Write a pool file through a temporary file; false when it could not be
    // written completely.
    bool save(const char* path, bool packed);
    bool saveSwapped(const char* path, bool packed);

    // The 256 bucket records and the character record. readFrom checks every
    // offset against the characters and the order of every bucket; on any
    // failure it returns false with the pool empty.
    bool readFrom(gdrFile& stream);
    bool writeTo(gdrFile& stream, bool packed);
    // Header numbers and offsets byte-swapped (big-endian); not read back.
    bool writeSwapped(gdrFile& stream, bool packed);

private:
    class RecentTexts;
    static constexpr int kBuckets = 256;

    int32_t findSorted(const char* text) const;
    void sortRecentTexts();
    bool checkLoaded() const;
    bool writeRecords(gdrFile& stream, bool packed, bool swapped);
    bool saveFile(const char* path, bool packed, bool swapped);

    gdrString m_fileName;
    int32_t m_count = 0;
    gdrOffsetArray m_buckets[kBuckets];
    // Texts added since the last write sit unsorted at the end of their
    // bucket, behind m_sortedCount values, and are found through a hash
    // index; writing sorts them in. This keeps adding cheap while the file
    // bytes stay those of buckets sorted on every insertion.
    int32_t m_sortedCount[kBuckets] = {};
    std::unique_ptr<RecentTexts> m_recent;
    gdrGrowBuffer<char> m_chars;
    bool m_modified = false;
    // The walk's bucket and index in it; bucket kBuckets when it ended.
    int32_t m_walkBucket = kBuckets;
    int32_t m_walkIndex = 0;
};

// The application's holder of one pool with a loaded flag; lent by pointer
// to every map database.
class gdrStringPoolFile {
public:
    gdrStringPoolFile() = default;
    gdrStringPoolFile(const gdrStringPoolFile&) = delete;
    gdrStringPoolFile& operator=(const gdrStringPoolFile&) = delete;
    virtual ~gdrStringPoolFile() = default;

    bool load(const char* path);
    bool save(const char* path, bool packed, bool swapped);
    void clear();

    int32_t intern(const char* text) { return m_pool.intern(text); }
    int32_t find(const char* text) const { return m_pool.find(text); }
    const char* textAt(int32_t offset) const { return m_pool.textAt(offset); }
    bool isLoaded() const { return m_loaded; }
    bool isModified() const { return m_pool.isModified(); }
    gdrStringPool& pool() { return m_pool; }
    const gdrStringPool& pool() const { return m_pool; }

private:
    gdrStringPool m_pool;
    bool m_loaded = false;
};
