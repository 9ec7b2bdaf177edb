/*
 * Indexes a table layer's records for text search and answers prefix and substring queries from
 * that index. Each record's primary-field text is folded by the layer's character mapper and
 * filed, with its pooled text id, in the bucket of its first folded byte; buckets are sorted by
 * the folded texts of all search fields, and each byte's set lists the first bytes of texts
 * holding that byte further on. build fills and writes this, open reads it back; findPrefix
 * narrows to a range of one bucket, findText scans chosen buckets into a hit list, and
 * resultRecord reads records of whichever search ran last.
 */
#include "map/gdrSearchIndex.h"

#include "core/gdrByteSink.h"

#include "core/gdrCharMapper.h"
#include "core/gdrFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrTableLayer.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

template <class T> bool putInteger(gdrFile& stream, T value, bool bigEndian) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Most significant byte first when bigEndian: an int32 0x01020304 is written 01 02 03 04,
        // otherwise 04 03 02 01.
        const size_t shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
        bytes[i] = uint8_t(uint64_t(value) >> shift);
    }
    return stream.write(bytes, int32_t(sizeof(T)));
}

// The positions 0 .. n - 1 in the order that before gives; equal entries
// keep their order.
std::vector<int32_t> sortedOrder(int32_t n, const std::function<bool(int32_t, int32_t)>& before) {
    // A negative n gives an empty order; callers' comparators get the positions as they were
    // before sorting.
    std::vector<int32_t> order(size_t(std::max(n, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}

// Puts the n values at at(0) .. at(n - 1) in the given order.
template <class T, class At> void permute(const std::vector<int32_t>& order, At at) {
    // All values are copied out before any is written back, since writing in place would overwrite
    // ones still to be read: order {2, 0, 1} puts v2 at 0, v0 at 1, v1 at 2.
    std::vector<T> values;
    values.reserve(order.size());
    for (const int32_t position : order)
        values.push_back(*at(position));
    for (size_t i = 0; i < values.size(); ++i)
        *at(int32_t(i)) = values[i];
}

// A field's text of a read record as the index takes it: numbers in
// decimal, cut to the longest text the index keeps.
gdrString indexText(const gdrTableLayer& layer, const gdrField* field, const uint8_t* record) {
    // Empty when the field or record is null, so a record that could not be read gives empty
    // texts.
    gdrString text;
    if (field && record) {
        const gdrString value = layer.fieldString(field, record);
        text.assign(value.text(), std::min(value.length(), gdrSearchIndex::kMaxTextLength));
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// gdrCollationText

void gdrCollationText::assign(gdrCharMapper& mapper, const char* text) {
    // A fold that does not fit is cut at the capacity.
    mapper.mapString(text ? text : "", m_text, sizeof m_text);
    // Characters the mapper marks kSkip are dropped in place: a folded x S y, S being kSkip,
    // becomes xy with length 2.
    int32_t kept = 0;
    for (int32_t i = 0; m_text[i]; ++i) {
        if (uint8_t(m_text[i]) != gdrCharMapper::kSkip)
            m_text[kept++] = m_text[i];
    }
    m_text[kept] = '\0';
    m_length = kept;
}

void gdrCollationText::truncate(int32_t n) {
    // An n outside 0 .. length - 1 leaves the text as it is.
    if (n >= 0 && n < m_length) {
        m_text[n] = '\0';
        m_length = n;
    }
}

void gdrCollationText::clear() {
    m_text[0] = '\0';
    m_length = 0;
}

// ---------------------------------------------------------------------------
// gdrSearchHitList

gdrSearchHitList::gdrSearchHitList() {
    m_hits.setStep(100000);
}

gdrSearchHit* gdrSearchHitList::at(int32_t i) {
    // Out-of-range positions give null, which resultScore turns into 0.0.
    return i >= 0 && i < count() ? m_hits.at(i) : nullptr;
}

const gdrSearchHit* gdrSearchHitList::at(int32_t i) const {
    return i >= 0 && i < count() ? m_hits.at(i) : nullptr;
}

void gdrSearchHitList::sort(const std::function<bool(int32_t, int32_t)>& before) {
    // Hits are moved only after the whole order is known, so the comparator's positions still
    // refer to the unsorted list.
    permute<gdrSearchHit>(sortedOrder(count(), before), [this](int32_t i) { return m_hits.at(i); });
}

// ---------------------------------------------------------------------------
// gdrSearchBucket

bool gdrSearchBucket::add(int32_t textId, int32_t record) {
    // False when either append fails.
    return m_records.append(record) && m_textIds.append(textId);
}

int32_t gdrSearchBucket::recordAt(int32_t i) const {
    return i >= 0 && i < m_records.count() ? *m_records.at(i) : -1;
}

int32_t gdrSearchBucket::textIdAt(int32_t i) const {
    return i >= 0 && i < m_textIds.count() ? *m_textIds.at(i) : -1;
}

bool gdrSearchBucket::findPrefixRange(const gdrCollationText& query, const gdrSearcher& searcher,
                                      int32_t recordCount) {
    m_hitStart = -1;
    m_hitCount = 0;
    // An empty query counts every record, not just this bucket's; resultRecord sees hitCount equal
    // to recordCount and walks all buckets instead.
    if (query.isEmpty()) {
        m_hitStart = 0;
        m_hitCount = recordCount;
        return true;
    }
    // The texts are sorted, so those beginning with the query are one run:
    // c(i) is 1 before it, 0 in it and -1 after it.
    gdrCollationText text;
    // Each probe folds the pooled text again, so the bucket order and this comparison both work on
    // folded texts.
    const auto c = [&](int32_t i) {
        searcher.fold(searcher.poolText(textIdAt(i)), text);
        return searcher.comparePrefix(query.text(), text.text());
    };
    const auto firstWhere = [](int32_t lo, int32_t hi, const auto& holds) {
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // Two binary searches find the run: with folded texts ab, ba, bc, ca and query b, c gives 1,
    // 0, 0, -1, so first is 1, end is 3 and two records match.
    const int32_t first = firstWhere(0, count(), [&](int32_t i) { return c(i) <= 0; });
    const int32_t end = firstWhere(first, count(), [&](int32_t i) { return c(i) < 0; });
    // No match leaves start -1 and count 0.
    if (first == end)
        return false;
    m_hitStart = first;
    m_hitCount = end - first;
    return true;
}

int32_t gdrSearchBucket::hitRecord(int32_t i) const {
    // i counts from the start of the found range; outside it, -1.
    return i >= 0 && i < m_hitCount ? recordAt(m_hitStart + i) : -1;
}

int32_t gdrSearchBucket::scanPattern(const gdrCollationText& query, const gdrSearcher& searcher,
                                     gdrSearchHitList& hits) const {
    int32_t found = 0;
    gdrCollationText text;
    for (int32_t i = 0; i < count(); ++i) {
        searcher.fold(searcher.poolText(textIdAt(i)), text);
        // A plain substring test on folded texts; each match is scored by similarity against the
        // query.
        if (!std::strstr(text.text(), query.text()))
            continue;
        // A failing append stops the scan, and only the hits already added are counted.
        if (!hits.append({recordAt(i), gdrSearchIndex::similarity(text.text(), query.text())}))
            break;
        ++found;
    }
    return found;
}

void gdrSearchBucket::sort(const std::function<bool(int32_t, int32_t)>& before) {
    // One order is applied to both lists so each record keeps its text id.
    const std::vector<int32_t> order = sortedOrder(count(), before);
    permute<int32_t>(order, [this](int32_t i) { return m_records.at(i); });
    permute<int32_t>(order, [this](int32_t i) { return m_textIds.at(i); });
}

bool gdrSearchBucket::read(gdrFile& stream, int32_t recordCount) {
    clear();
    bool ok =
        m_records.read(stream) && m_textIds.read(stream) && m_records.count() == m_textIds.count();
    for (int32_t i = 0; ok && i < m_records.count(); ++i) {
        const int32_t record = *m_records.at(i);
        ok = record >= 0 && record < recordCount;
    }
    if (!ok)
        clear();
    return ok;
}

bool gdrSearchBucket::write(gdrFile& stream, bool bigEndian) const {
    // Records before text ids, the order read expects.
    return m_records.writeRaw(stream, bigEndian) && m_textIds.writeRaw(stream, bigEndian);
}

void gdrSearchBucket::clear() {
    m_records.clear();
    m_textIds.clear();
    m_hitStart = -1;
    m_hitCount = 0;
}

// ---------------------------------------------------------------------------
// gdrSearchByteSet

bool gdrSearchByteSet::insert(uint8_t byte) {
    // Binary search keeps the bytes ascending and unique; a byte already present returns true
    // unchanged.
    int32_t lo = 0;
    int32_t hi = count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (at(mid) == byte)
            return true;
        if (at(mid) < byte)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int32_t old = count();
    if (!m_bytes.extend(1))
        return false;
    uint8_t* bytes = m_bytes.bytes();
    // Shifts the tail one place right to open slot lo: inserting 5 into {3, 9} moves 9 to index 2
    // and puts 5 at 1.
    std::memmove(bytes + lo + 1, bytes + lo, size_t(old - lo));
    bytes[lo] = byte;
    return true;
}

bool gdrSearchByteSet::read(gdrFile& stream) {
    clear();
    bool ok = m_bytes.read(stream);
    // Bytes must be strictly ascending, as insert makes them, which also rejects duplicates.
    for (int32_t i = 1; ok && i < count(); ++i)
        ok = at(i - 1) < at(i);
    if (!ok)
        clear();
    return ok;
}

bool gdrSearchByteSet::write(gdrFile& stream, bool bigEndian) const {
    return gdrByteBlock::writeRecord(stream, m_bytes.bytes(), m_bytes.byteSize(), bigEndian);
}

void gdrSearchByteSet::clear() {
    m_bytes.clear();
    m_hitCount = 0;
}

// ---------------------------------------------------------------------------
// gdrSearchIterator

int32_t gdrSearchIterator::count() const {
    return m_index.recordCount();
}

bool gdrSearchIterator::seek(int32_t n) {
    if (n < 0 || n >= count())
        return false;
    if (n == m_position)
        return true;
    // Stepping one forward uses next instead of walking the buckets from the start.
    if (m_position >= 0 && n == m_position + 1)
        return next();
    // Finds the bucket by summing bucket sizes: with sizes 3, 0, 5, n = 4 passes bucket 0 (base 3)
    // and empty bucket 1, landing at entry 1 of bucket 2.
    int64_t base = 0;
    for (int32_t b = 0; b < gdrSearchIndex::kBucketCount; ++b) {
        const int32_t size = m_index.bucket(b).count();
        if (n - base < size) {
            m_bucket = b;
            m_inBucket = int32_t(n - base);
            m_position = n;
            return true;
        }
        base += size;
    }
    // count() is the table's record count, but build leaves out records it cannot read or whose
    // primary text is empty, so n can lie beyond the last entry.
    rewind();
    return false;
}

int32_t gdrSearchIterator::record() const {
    return m_position < 0 ? -1 : m_index.bucket(m_bucket).recordAt(m_inBucket);
}

bool gdrSearchIterator::next() {
    // From the rewound state the walk starts at entry 0 of bucket 0; empty buckets are skipped.
    int32_t bucket = m_position < 0 ? 0 : m_bucket;
    int32_t inBucket = m_position < 0 ? 0 : m_inBucket + 1;
    while (bucket < gdrSearchIndex::kBucketCount && inBucket >= m_index.bucket(bucket).count()) {
        ++bucket;
        inBucket = 0;
    }
    if (bucket >= gdrSearchIndex::kBucketCount) {
        // Past the last bucket the iterator rewinds, so the next call starts over.
        rewind();
        return false;
    }
    m_bucket = bucket;
    m_inBucket = inBucket;
    ++m_position;
    return true;
}

void gdrSearchIterator::rewind() {
    m_position = -1;
    m_bucket = 0;
    m_inBucket = -1;
}

// ---------------------------------------------------------------------------
// gdrSearcher

const char* gdrSearcher::poolText(int32_t textId) const {
    const gdrDatabase* database = m_index.m_layer->database();
    const char* text = database ? database->textAt(textId) : nullptr;
    // Without a database or a text for the id this gives an empty string rather than null.
    return text ? text : "";
}

void gdrSearcher::fold(const char* text, gdrCollationText& out) const {
    out.assign(m_index.m_layer->charMapper(), text);
}

int32_t gdrSearcher::compare(const char* a, const char* b) const {
    return m_index.m_layer->charMapper().compare(a, b);
}

int32_t gdrSearcher::comparePrefix(const char* query, const char* text) const {
    return m_index.m_layer->charMapper().comparePrefix(query, text);
}

int32_t gdrSearcher::findPrefix(const gdrCollationText& query) const {
    const int32_t b = query.firstByte();
    // The bucket number is returned so the index can remember which bucket holds the range.
    m_index.m_buckets[b].findPrefixRange(query, *this, m_index.recordCount());
    return b;
}

int32_t gdrSearcher::scanPattern(const gdrCollationText& query, gdrSearchHitList& hits) const {
    const uint8_t first = query.firstByte();
    gdrSearchByteSet& set = m_index.m_byteSets[first];
    // Each bucket once, also when the set names the query's own first byte.
    bool scan[gdrSearchIndex::kBucketCount] = {};
    scan[first] = true;
    for (int32_t i = 0; i < set.count(); ++i)
        scan[set.at(i)] = true;
    int32_t found = 0;
    for (int32_t b = 0; b < gdrSearchIndex::kBucketCount; ++b) {
        if (scan[b])
            found += m_index.m_buckets[b].scanPattern(query, *this, hits);
    }
    set.setHitCount(found);
    return found;
}

// ---------------------------------------------------------------------------
// gdrSearchIndex

gdrSearchIndex::gdrSearchIndex(gdrTableLayer* layer)
    : m_layer(layer), m_iterator(*this), m_searcher(*this) {}

gdrSearchIndex::~gdrSearchIndex() = default;

int32_t gdrSearchIndex::recordCount() const {
    // Zero without a layer; a negative count also reads as zero.
    return m_layer ? std::max(m_layer->recordCount(), 0) : 0;
}

// --- reading -----------------------------------------------------------------

bool gdrSearchIndex::open(const char* path) {
    // Search fields are dropped first because the file's field names rebuild them.
    reset();
    m_open = false;
    if (recordCount() == 0)
        return false;
    gdrBinFile file;
    if (!path || !file.openRead(path))
        return false;
    if (!readFile(file)) {
        // A partly read file is not left behind.
        reset();
        return false;
    }
    // Result rows are copies from memory from now on; when the records
    // cannot be held, each row is read from the data file.
    m_layer->holdRecords();
    m_open = true;
    return true;
}

bool gdrSearchIndex::readFile(gdrFile& stream) {
    // The first bucket's offset and the record count of the build are not
    // needed: the buckets follow the names, the table gives the count.
    uint8_t unused[12];
    int32_t names = 0;
    if (!stream.read(unused, sizeof unused) || !stream.readInt32LE(names) ||
        !readFieldNames(stream, names))
        return false;
    // The first usable name becomes the primary field.
    m_primaryField = m_searchFields.isEmpty() ? nullptr : m_searchFields.at(0);
    // An index with no names holds no buckets, and the read stops here.
    if (names == 0)
        return true;
    for (int32_t b = 0; b < kStoredBuckets; ++b) {
        if (!m_buckets[b].read(stream, recordCount()))
            return false;
    }
    for (int32_t b = 0; b < kStoredBuckets; ++b) {
        if (!m_byteSets[b].read(stream))
            return false;
    }
    return true;
}

bool gdrSearchIndex::readFieldNames(gdrFile& stream, int32_t count) {
    // Every name takes at least its 4-byte length.
    if (count < 0 || int64_t(count) * 4 > stream.bytesLeft())
        return false;
    // A name that matches no field ends the usable list.
    bool usable = true;
    char name[kMaxFieldNameLength + 1];
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!stream.readInt32LE(length) || length < 0 || length > kMaxFieldNameLength ||
            !stream.read(name, length))
            return false;
        name[length] = '\0';
        // Later names are still read, to move past them, but none is added once one has failed to
        // match or append.
        gdrField* field = usable ? m_layer->findField(name) : nullptr;
        usable = field && m_searchFields.append(field);
    }
    return true;
}

// --- building ----------------------------------------------------------------

bool gdrSearchIndex::build(const char* path, bool bigEndian) {
    // A primary field is needed, from addSearchField or an earlier open.
    if (!path || !m_layer || !m_layer->isRecordTable() || !m_primaryField)
        return false;
    for (const gdrField* field : m_searchFields) {
        if (field->name.length() > kMaxFieldNameLength)
            return false;
    }
    emptyBuckets();
    forgetResults();
    const std::vector<const gdrField*> keyFields(m_searchFields.begin(), m_searchFields.end());
    // The sort keys of every bucket's pairs, in the order they were added.
    std::vector<std::string> keys[kBucketCount];
    gdrCollationText text;
    for (int32_t n = 0; n < recordCount(); ++n) {
        // Records that cannot be read or have an empty primary text are left out of every bucket.
        if (!m_layer->readRecord(n, m_record, kRecordCapacity))
            continue;
        const gdrString primary = indexText(*m_layer, m_primaryField, m_record);
        if (primary.isEmpty())
            continue;
        const int32_t textId = m_layer->internText(primary.text());
        m_searcher.fold(primary.text(), text);
        const uint8_t first = text.firstByte();
        bool added = textId >= 0 && m_buckets[first].add(textId, n);
        // Every folded byte from position 1 on records this text's first byte in that byte's set,
        // for scanPattern.
        for (int32_t i = 1; added && i < text.length(); ++i)
            added = m_byteSets[uint8_t(text.text()[i])].insert(first);
        if (!added) {
            // Any failed add empties the whole index, so no partial index is written.
            emptyBuckets();
            return false;
        }
        // keys[first] grows with the bucket, so key i belongs to the bucket's pair i.
        keys[first].push_back(sortKey(m_record, keyFields));
    }
    for (int32_t b = 0; b < kBucketCount; ++b) {
        const std::vector<std::string>& bucketKeys = keys[b];
        // The first key text is the primary field's, so each bucket ends ordered by folded primary
        // text first, as findPrefixRange's binary search needs.
        m_buckets[b].sort([&](int32_t x, int32_t y) {
            return compareKeys(bucketKeys[size_t(x)], bucketKeys[size_t(y)]) < 0;
        });
    }
    for (gdrField* field : m_searchFields)
        field->searchMode = 3;
    gdrByteSink sink;
    return writeFile(sink, bigEndian) && sink.saveAs(path);
}

bool gdrSearchIndex::writeFile(gdrFile& stream, bool bigEndian) const {
    // The offset of the first bucket: 16 header bytes plus a 4-byte length and the text of each
    // name, e.g. fields name and city give 16 + 8 + 8 = 32.
    int64_t firstBucket = 16;
    for (const gdrField* field : m_searchFields)
        firstBucket += 4 + field->name.length();
    bool ok = putInteger<int64_t>(stream, firstBucket, bigEndian) &&
              putInteger<int32_t>(stream, recordCount(), bigEndian) &&
              putInteger<int32_t>(stream, m_searchFields.count(), bigEndian);
    for (const gdrField* field : m_searchFields) {
        ok = ok && putInteger<int32_t>(stream, field->name.length(), bigEndian) &&
             stream.write(field->name.text(), field->name.length());
    }
    for (int32_t b = 0; ok && b < kStoredBuckets; ++b)
        ok = m_buckets[b].write(stream, bigEndian);
    for (int32_t b = 0; ok && b < kStoredBuckets; ++b)
        ok = m_byteSets[b].write(stream, bigEndian);
    return ok;
}

std::string gdrSearchIndex::sortKey(const uint8_t* record,
                                    const std::vector<const gdrField*>& fields) const {
    // One folded text per field, each ended by a NUL: texts ab and c give ab, NUL, c, NUL; a null
    // record gives NUL, NUL.
    std::string key;
    gdrCollationText text;
    for (const gdrField* field : fields) {
        m_searcher.fold(indexText(*m_layer, field, record).text(), text);
        key.append(text.text(), size_t(text.length()));
        key.push_back('\0');
    }
    return key;
}

int32_t gdrSearchIndex::compareKeys(const std::string& a, const std::string& b) const {
    // Both keys hold one NUL-terminated text per key field.
    const char* x = a.c_str();
    const char* y = b.c_str();
    const char* const xEnd = x + a.size();
    // Keys built from the same field list hold the same number of texts, so y stays in step with
    // x; the first unequal text decides.
    while (x < xEnd) {
        if (const int32_t order = m_searcher.compare(x, y))
            return order;
        x += std::strlen(x) + 1;
        y += std::strlen(y) + 1;
    }
    return 0;
}

// --- searching ---------------------------------------------------------------

void gdrSearchIndex::setQuery(const char* query) {
    if (!m_layer) {
        m_query.clear();
        return;
    }
    // The query is folded like the indexed texts and cut to kMaxQueryLength.
    m_searcher.fold(query, m_query);
    m_query.truncate(kMaxQueryLength);
}

int32_t gdrSearchIndex::findPrefix(const char* query) {
    // Earlier results go first so resultCount and resultRecord follow this search only.
    forgetResults();
    setQuery(query);
    if (!m_open || !m_primaryField)
        return kNotOpen;
    m_currentBucket = m_searcher.findPrefix(m_query);
    return m_buckets[m_currentBucket].hitCount();
}

int32_t gdrSearchIndex::findText(const char* query) {
    forgetResults();
    // A null or empty query keeps no hits, so results are all records.
    if (!query || !*query)
        return recordCount();
    setQuery(query);
    if (!m_open || !m_primaryField)
        return kNotOpen;
    // A query of skipped characters only matches everything.
    if (m_query.isEmpty())
        return recordCount();
    return m_searcher.scanPattern(m_query, m_hits);
}

void gdrSearchIndex::rescore() {
    gdrString primary;
    gdrCollationText text;
    for (int32_t i = 0; i < m_hits.count(); ++i) {
        gdrSearchHit* hit = m_hits.at(i);
        // Each hit's score is recomputed from its record's current primary text against the
        // current query.
        primaryTextOf(hit->record, primary);
        m_searcher.fold(primary.text(), text);
        hit->score = similarity(text.text(), m_query.text());
    }
}

double gdrSearchIndex::similarity(const char* a, const char* b) {
    // One minus the edit distance over the longer length: distance 1 between two 3-character texts
    // gives (3 - 1) / 3, about 0.67; two empty texts give 1.0.
    const size_t longer = std::max(std::strlen(a ? a : ""), std::strlen(b ? b : ""));
    if (longer == 0)
        return 1.0;
    const int32_t distance = gdrEditDistance().distance(a ? a : "", b ? b : "");
    return (double(longer) - distance) / double(longer);
}

// --- results -----------------------------------------------------------------

int32_t gdrSearchIndex::resultCount() const {
    if (!m_open)
        return 0;
    // After a prefix search the bucket's range counts; otherwise the hits do, and with no hits
    // every record.
    if (m_currentBucket >= 0)
        return m_buckets[m_currentBucket].hitCount();
    return m_hits.count() > 0 ? m_hits.count() : recordCount();
}

int32_t gdrSearchIndex::allRecordsResult(int32_t i) {
    return m_iterator.seek(i) ? m_iterator.record() : -1;
}

const uint8_t* gdrSearchIndex::resultRecord(int32_t i) {
    if (recordCount() == 0)
        return nullptr;
    int32_t record = -1;
    if (m_currentBucket >= 0) {
        const gdrSearchBucket& bucket = m_buckets[m_currentBucket];
        // A hit count equal to the record count means an empty prefix, and results run over all
        // buckets.
        record = bucket.hitCount() == recordCount() ? allRecordsResult(i) : bucket.hitRecord(i);
    } else if (m_hits.count() == 0) {
        record = allRecordsResult(i);
    } else if (const gdrSearchHit* hit = m_hits.at(i)) {
        record = hit->record;
    }
    if (record < 0 || record >= recordCount())
        return nullptr;
    // The record is read into m_record, which the next call overwrites.
    return readRecord(record, m_record, kRecordCapacity) > 0 ? m_record : nullptr;
}

double gdrSearchIndex::resultScore(int32_t i) const {
    const gdrSearchHit* hit = m_hits.at(i);
    return hit ? hit->score : 0.0;
}

bool gdrSearchIndex::sortByFields(const char* name1, const char* name2) {
    sortHits(name1, name2, false);
    // Always true; names matching no field are just left out of the keys.
    return true;
}

bool gdrSearchIndex::sortByScore(const char* name1, const char* name2) {
    sortHits(name1, name2, true);
    return true;
}

void gdrSearchIndex::sortHits(const char* name1, const char* name2, bool byScore) {
    if (!m_layer)
        return;
    std::vector<const gdrField*> keyFields;
    for (const char* name : {name1, name2}) {
        if (const gdrField* field = name ? m_layer->findField(name) : nullptr)
            keyFields.push_back(field);
    }
    // Each hit's keys are read once; the order is that of comparing the
    // records' texts at every step.
    std::vector<std::string> keys;
    // Keys are read once per hit, before sorting, and indexed by the hit's position before the
    // sort.
    keys.reserve(size_t(m_hits.count()));
    for (int32_t i = 0; i < m_hits.count(); ++i) {
        const bool read = readRecord(m_hits.at(i)->record, m_record, kRecordCapacity) > 0;
        keys.push_back(sortKey(read ? m_record : nullptr, keyFields));
    }
    m_hits.sort([&](int32_t a, int32_t b) {
        // By score, higher first, and ties by the field texts.
        if (byScore) {
            const double scoreA = m_hits.at(a)->score;
            const double scoreB = m_hits.at(b)->score;
            if (scoreA != scoreB)
                return scoreA > scoreB;
        }
        return compareKeys(keys[size_t(a)], keys[size_t(b)]) < 0;
    });
}

// --- records -----------------------------------------------------------------

int32_t gdrSearchIndex::readRecord(int32_t n, uint8_t* buffer, int32_t capacity) const {
    // The record length when the read succeeds, else 0.
    return m_layer && m_layer->readRecord(n, buffer, capacity) ? m_layer->recordLength() : 0;
}

int32_t gdrSearchIndex::fieldTextOf(const gdrField* field, int32_t n, gdrString& out) const {
    out = gdrString();
    // A local buffer, so m_record, which resultRecord returns, is left as it was.
    uint8_t record[kRecordCapacity];
    if (!field || readRecord(n, record, kRecordCapacity) == 0)
        return 0;
    out = indexText(*m_layer, field, record);
    return out.length();
}

int32_t gdrSearchIndex::primaryTextOf(int32_t n, gdrString& out) const {
    return fieldTextOf(m_primaryField, n, out);
}

// --- fields and state ----------------------------------------------------------

bool gdrSearchIndex::addSearchField(const char* name) {
    gdrField* field = m_layer && name ? m_layer->findField(name) : nullptr;
    if (!field)
        return false;
    // A field already listed is not added again but still counts as success.
    if (!m_searchFields.find(field) && !m_searchFields.append(field))
        return false;
    // The first field added becomes the primary field.
    if (!m_primaryField)
        m_primaryField = m_searchFields.at(0);
    return true;
}

bool gdrSearchIndex::clear() {
    // Search fields stay; reset also drops them, and does nothing without a layer.
    emptyBuckets();
    forgetResults();
    m_primaryField = nullptr;
    return true;
}

bool gdrSearchIndex::reset() {
    if (!m_layer)
        return false;
    clear();
    m_searchFields.clear();
    return true;
}

void gdrSearchIndex::emptyBuckets() {
    for (int32_t b = 0; b < kBucketCount; ++b) {
        m_buckets[b].clear();
        m_byteSets[b].clear();
    }
    // Iterator positions refer to bucket contents, so it rewinds with them.
    m_iterator.rewind();
}

void gdrSearchIndex::forgetResults() {
    m_currentBucket = -1;
    m_hits.clear();
}

bool gdrSearchIndex::dumpLut() {
    if (!m_primaryField)
        return false;
    gdrByteSink sink;
    gdrString text;
    // Each record's primary text on its own line with CRLF; unreadable records give empty lines.
    for (int32_t n = 0; n < recordCount(); ++n) {
        primaryTextOf(n, text);
        if (!sink.write(text.text(), text.length()) || !sink.write("\r\n", 2))
            return false;
    }
    return sink.saveAs("LUT.txt");
}
