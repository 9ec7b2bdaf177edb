#pragma once

#include "core/gdrMemBlock.h"

#include <cstdint>

class gdrFile;

// Growable array of signed 32-bit values with insertion at an index, stored as
// one memory-block record (raw or packed, native or byte-swapped). It keeps
// whatever order its user gives; the string pool and the search index keep
// their buckets sorted in it.
class gdrOffsetArray {
public:
    gdrOffsetArray() = default;
    gdrOffsetArray(const gdrOffsetArray&) = delete;
    gdrOffsetArray& operator=(const gdrOffsetArray&) = delete;
    virtual ~gdrOffsetArray() = default;

    bool setGrowStep(int32_t bytes);

    // Slots stay valid only until the next operation that adds a value; all
    // return null when the storage cannot grow.
    int32_t* appendSlot();
    int32_t* append(int32_t value);
    // Opens a slot before value index (its value unset); an index below 0 or
    // at or past the count appends.
    int32_t* insertAt(int32_t index);

    void clear();
    int32_t byteSize() const { return m_values.byteSize(); }
    int32_t count() const { return m_values.count(); }
    // Unchecked: callers keep index below count.
    int32_t* at(int32_t index) { return m_values.at(index); }
    const int32_t* at(int32_t index) const { return m_values.at(index); }

    // Empties the array and reads one record; its numbers are taken as stored
    // (native order). A trailing part of a value is dropped.
    bool read(gdrFile& stream);
    bool writeRaw(gdrFile& stream, bool swapped) const;
    bool writePacked(gdrFile& stream, bool swapped) const;

private:
    bool writeValues(gdrFile& stream, bool swapped, bool packed) const;

    gdrGrowBuffer<int32_t> m_values;
};
