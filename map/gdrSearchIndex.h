#pragma once

#include "core/gdrMemBlock.h"
#include "core/gdrOffsetArray.h"
#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class gdrCharMapper;
class gdrField;
class gdrFile;
class gdrSearchIndex;
class gdrSearcher;
class gdrTableLayer;

// A text in collation form: folded through a record table's character map,
// with the bytes that the comparisons skip (apostrophes, accent marks) left
// out, so that buckets, byte sets, substrings and scores see what the
// comparisons see. Texts whose fold exceeds the capacity are cut.
class gdrCollationText {
public:
    static constexpr int32_t kCapacity = 2048;

    gdrCollationText() = default;
    gdrCollationText(gdrCharMapper& mapper, const char* text) { assign(mapper, text); }

    void assign(gdrCharMapper& mapper, const char* text);
    // Keeps the first n bytes.
    void truncate(int32_t n);
    void clear();

    const char* text() const { return m_text; }
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    uint8_t firstByte() const { return uint8_t(m_text[0]); }

private:
    char m_text[kCapacity] = {};
    int32_t m_length = 0;
};

// One hit of a pattern search: a record and the similarity of its text to
// the query.
struct gdrSearchHit {
    int32_t record;
    double score;
};

// The hits of the last pattern search.
class gdrSearchHitList {
public:
    gdrSearchHitList();
    virtual ~gdrSearchHitList() = default;

    void clear() { m_hits.clear(); }
    int32_t count() const { return m_hits.count(); }
    // None outside the list.
    gdrSearchHit* at(int32_t i);
    const gdrSearchHit* at(int32_t i) const;
    bool append(const gdrSearchHit& hit) { return m_hits.appendValue(hit) >= 0; }
    // Puts the hits in the order where hit a comes before hit b when before(a,
    // b) (positions before the sort); equal hits keep their order.
    void sort(const std::function<bool(int32_t, int32_t)>& before);

private:
    gdrGrowBuffer<gdrSearchHit> m_hits;
};

// The (record, text id) pairs whose texts begin with one byte in collation
// form, sorted by their records' key fields; and the range that the last
// prefix search found in them.
class gdrSearchBucket {
public:
    virtual ~gdrSearchBucket() = default;

    bool add(int32_t textId, int32_t record);
    int32_t count() const { return m_records.count(); }
    // -1 outside the bucket.
    int32_t recordAt(int32_t i) const;
    int32_t textIdAt(int32_t i) const;

    // Finds the pairs whose texts begin with the query (both in collation
    // form); an empty query stands for all recordCount records. Whether
    // there is a match; hitStart and hitCount describe it.
    bool findPrefixRange(const gdrCollationText& query, const gdrSearcher& searcher,
                         int32_t recordCount);
    int32_t hitStart() const { return m_hitStart; }
    int32_t hitCount() const { return m_hitCount; }
    // Record of entry i of the last prefix range; -1 outside it.
    int32_t hitRecord(int32_t i) const;

    // Appends a scored hit for every pair whose text contains the query;
    // the number appended.
    int32_t scanPattern(const gdrCollationText& query, const gdrSearcher& searcher,
                        gdrSearchHitList& hits) const;

    // Puts the pairs in the order where pair a comes before pair b when
    // before(a, b) (positions before the sort); equal pairs keep their order.
    void sort(const std::function<bool(int32_t, int32_t)>& before);

    // The record indices, then the text ids, each a raw memory-block record
    // of int32 values. Reading takes hostile bytes: both records must read
    // and hold as many values, each record index in 0 .. recordCount - 1;
    // otherwise false with the bucket empty.
    bool read(gdrFile& stream, int32_t recordCount);
    bool write(gdrFile& stream, bool bigEndian) const;
    void clear();

private:
    gdrOffsetArray m_records;
    gdrOffsetArray m_textIds;
    int32_t m_hitStart = -1;
    int32_t m_hitCount = 0;
};

// The first bytes of the buckets whose texts hold one byte after their
// first position: sorted ascending, without duplicates.
class gdrSearchByteSet {
public:
    virtual ~gdrSearchByteSet() = default;

    bool insert(uint8_t byte);
    int32_t count() const { return m_bytes.byteSize(); }
    uint8_t at(int32_t i) const { return *m_bytes.at(i); }
    int32_t hitCount() const { return m_hitCount; }
    void setHitCount(int32_t hits) { m_hitCount = hits; }

    // A raw memory-block record of the bytes. Reading takes hostile bytes:
    // bytes that are not strictly ascending give false with the set empty.
    bool read(gdrFile& stream);
    bool write(gdrFile& stream, bool bigEndian) const;
    void clear();

private:
    gdrMemBlock<uint8_t> m_bytes;
    int32_t m_hitCount = 0;
};

// Walks all pairs of an index in bucket order 0 to 255 and, within a
// bucket, in stored order.
class gdrSearchIterator {
public:
    explicit gdrSearchIterator(const gdrSearchIndex& index) : m_index(index) {}

    // The record count of the index's table.
    int32_t count() const;
    // To overall entry n; false for n outside 0 .. count - 1 or past the
    // last pair.
    bool seek(int32_t n);
    // The record index at the position, -1 when there is none.
    int32_t record() const;
    // To the next pair, skipping empty buckets; false past the last one.
    bool next();
    void rewind();

private:
    const gdrSearchIndex& m_index;
    int32_t m_position = -1;
    int32_t m_bucket = 0;
    int32_t m_inBucket = -1;
};

// Runs the bucket-level part of both searches of an index: the texts of
// the pairs come from the application string pool and are compared in
// collation form through the table's character map.
class gdrSearcher {
public:
    explicit gdrSearcher(gdrSearchIndex& index) : m_index(index) {}

    // The pool text of a text id; an empty text when there is none.
    const char* poolText(int32_t textId) const;
    void fold(const char* text, gdrCollationText& out) const;
    int32_t compare(const char* a, const char* b) const;
    int32_t comparePrefix(const char* query, const char* text) const;

    // The bucket of the query's first byte runs its prefix search; its number.
    int32_t findPrefix(const gdrCollationText& query) const;
    // Scans, in ascending order, the buckets of the query's first byte's set
    // and the bucket of that byte itself; the number of hits.
    int32_t scanPattern(const gdrCollationText& query, gdrSearchHitList& hits) const;

private:
    gdrSearchIndex& m_index;
};

// The place-name search over one text field of a record table: per first
// byte of a text in collation form a bucket of (record, text id) pairs
// sorted by text, so that a prefix search is a binary search in one bucket;
// per byte the set of buckets whose texts hold it after their first
// position, so that a pattern search scans only buckets that can match.
// Built on the authoring side (build), read by the atlas (open).
//
// Index file, integers little-endian (all byte-swapped when built
// big-endian): int64 offset of the first bucket, int32 record count, int32
// n, n times int32 length and the bytes of a searchable field's name; then
// buckets 0 to 254 (record indices, then text ids, each a raw memory-block
// record of int32 values) and byte sets 0 to 254 (raw memory-block records
// of bytes).
class gdrSearchIndex {
public:
    // The count of a search when no index file is open or there is no
    // primary field.
    static constexpr int32_t kNotOpen = -10000;
    static constexpr int32_t kBucketCount = 256;
    // Bucket and byte set 255 are not stored (the collation never yields 255).
    static constexpr int32_t kStoredBuckets = 255;
    static constexpr int32_t kMaxFieldNameLength = 239;
    // Queries are cut to this many bytes in collation form.
    static constexpr int32_t kMaxQueryLength = 255;
    // Primary texts are cut to this many bytes.
    static constexpr int32_t kMaxTextLength = 1023;
    static constexpr int32_t kRecordCapacity = 1024;

    // The layer is searched, not owned.
    explicit gdrSearchIndex(gdrTableLayer* layer);
    gdrSearchIndex(const gdrSearchIndex&) = delete;
    gdrSearchIndex& operator=(const gdrSearchIndex&) = delete;
    virtual ~gdrSearchIndex();

    // Reads an index file; the searchable fields are the table's fields of
    // the stored names up to the first unknown one. False, with the index
    // empty, when the table has no records, the file does not open or any
    // count, length or record index in it is impossible.
    bool open(const char* path);
    // Builds the index of the primary field and writes it through a
    // temporary file. Primary texts that are not yet in the application
    // string pool are added to it, so the caller saves the pool afterwards.
    // False when there is no table or primary field, a text gets no pool
    // offset, a field name is longer than kMaxFieldNameLength or the file
    // cannot be written.
    bool build(const char* path, bool bigEndian);
    bool isOpen() const { return m_open; }

    // The number of records whose primary text begins with the query (in
    // collation form); kNotOpen without an open index or primary field.
    int32_t findPrefix(const char* query);
    // The number of hits whose primary text contains the query, scored by
    // similarity; the record count for an empty query; kNotOpen as above.
    int32_t findText(const char* query);
    // Scores every hit again against the query of the last search.
    void rescore();
    // Records and texts compare in collation form: (la - d) / la with la
    // the longer length and d the edit distance; identical texts score 1.
    static double similarity(const char* a, const char* b);

    // The size of the current result: the range of the last prefix search,
    // else the hits, else all records; 0 without an open index.
    int32_t resultCount() const;
    // The record buffer holding result i (valid until the next call), none
    // when there is no such result or its record cannot be read.
    const uint8_t* resultRecord(int32_t i);
    // 0 when there are no hits or no hit i.
    double resultScore(int32_t i) const;
    // Sort the hits by the texts of the named fields (either may be null or
    // unknown) in collation order; by score (highest first), ties by those
    // texts. True.
    bool sortByFields(const char* name1, const char* name2);
    bool sortByScore(const char* name1, const char* name2);

    // Record n into a buffer of capacity bytes: its length, 0 when it
    // cannot be read.
    int32_t readRecord(int32_t n, uint8_t* buffer, int32_t capacity) const;
    // A field's text of record n (numbers in decimal): its length, 0 when
    // the record cannot be read.
    int32_t fieldTextOf(const gdrField* field, int32_t n, gdrString& out) const;
    int32_t primaryTextOf(int32_t n, gdrString& out) const;
    int32_t recordCount() const;
    gdrTableLayer* layer() const { return m_layer; }

    // Adds the table's field of that name to the searchable fields (the first
    // becomes the primary field); false when there is no such field, true
    // when it is already there.
    bool addSearchField(const char* name);
    int32_t searchFieldCount() const { return m_searchFields.count(); }
    gdrField* searchFieldAt(int32_t i) const { return m_searchFields.at(i); }
    gdrField* primaryField() const { return m_primaryField; }

    // Empties buckets and byte sets and forgets the primary field; true.
    bool clear();
    // As clear, and the searchable fields go too; false without a table.
    bool reset();
    // Every record's primary text as a CR LF line of "LUT.txt" in the
    // current directory (an empty line where a record cannot be read),
    // written through a temporary file. False without a primary field or
    // when the file cannot be written.
    bool dumpLut();

    const gdrSearchBucket& bucket(int32_t b) const { return m_buckets[b]; }
    const gdrSearchByteSet& byteSet(int32_t b) const { return m_byteSets[b]; }
    const gdrSearchHitList& hits() const { return m_hits; }

private:
    friend class gdrSearcher;

    bool readFile(gdrFile& stream);
    bool readFieldNames(gdrFile& stream, int32_t count);
    bool writeFile(gdrFile& stream, bool bigEndian) const;
    // The collation forms of the fields' texts in a record (empty texts for
    // a record that could not be read), each followed by a NUL.
    std::string sortKey(const uint8_t* record, const std::vector<const gdrField*>& fields) const;
    // Orders two sort keys field by field in collation order.
    int32_t compareKeys(const std::string& a, const std::string& b) const;
    void sortHits(const char* name1, const char* name2, bool byScore);
    // The query in collation form, cut to kMaxQueryLength bytes.
    void setQuery(const char* query);
    void forgetResults();
    void emptyBuckets();
    int32_t allRecordsResult(int32_t i);

    gdrPtrVector<gdrField> m_searchFields;
    gdrSearchBucket m_buckets[kBucketCount];
    gdrSearchByteSet m_byteSets[kBucketCount];
    gdrField* m_primaryField = nullptr;
    gdrTableLayer* m_layer;
    uint8_t m_record[kRecordCapacity] = {};
    gdrCollationText m_query;
    gdrSearchHitList m_hits;
    gdrSearchIterator m_iterator;
    gdrSearcher m_searcher;
    int32_t m_currentBucket = -1;
    bool m_open = false;
};
