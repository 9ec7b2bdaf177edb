/*
 * Keeps signed 32-bit values in a grow buffer: appends reserve four bytes and return a pointer
 * into it, insertion appends a slot then shifts the tail up, reading trims a partial trailing
 * value, and writing hands the used bytes, through a byte-swapped copy when asked, to the block's
 * record writers.
 */
#include "core/gdrOffsetArray.h"

#include <cstring>

namespace {

constexpr int32_t kValueSize = int32_t(sizeof(int32_t));
constexpr int32_t kPackLevel = 3;

} // namespace

bool gdrOffsetArray::setGrowStep(int32_t bytes) {
    m_values.setStep(bytes);
    return true;
}

int32_t* gdrOffsetArray::appendSlot() {
    // A null source only reserves the four bytes; -1 means the buffer could not grow.
    const int32_t offset = m_values.append(nullptr, kValueSize);
    if (offset < 0)
        return nullptr;
    return reinterpret_cast<int32_t*>(m_values.atOffset(offset));
}

int32_t* gdrOffsetArray::append(int32_t value) {
    int32_t* slot = appendSlot();
    if (slot)
        *slot = value;
    return slot;
}

int32_t* gdrOffsetArray::insertAt(int32_t index) {
    const int32_t oldCount = count();
    if (index < 0 || index >= oldCount)
        return appendSlot();
    // Grows before taking the slot address, since growing may move the storage; inserting at index
    // 1 of 3 moves values 1 and 2 up one slot, leaving the old value 1 in the returned slot.
    if (!appendSlot())
        return nullptr;
    int32_t* slot = at(index);
    std::memmove(slot + 1, slot, size_t(oldCount - index) * sizeof(int32_t));
    return slot;
}

void gdrOffsetArray::clear() {
    m_values.clear();
}

bool gdrOffsetArray::read(gdrFile& stream) {
    const bool ok = m_values.read(stream);
    // A 10-byte record gives count 2, so the used size drops to 8.
    m_values.truncate(count() * kValueSize);
    return ok;
}

bool gdrOffsetArray::writeRaw(gdrFile& stream, bool swapped) const {
    return writeValues(stream, swapped, false);
}

bool gdrOffsetArray::writePacked(gdrFile& stream, bool swapped) const {
    return writeValues(stream, swapped, true);
}

bool gdrOffsetArray::writeValues(gdrFile& stream, bool swapped, bool packed) const {
    // Only the used part is written; spare capacity never reaches the record.
    const int32_t size = byteSize();
    const void* payload = m_values.bytes();
    // Swapping works on a copy so that the array keeps its native values.
    gdrMemBlock<uint32_t> copy;
    if (swapped && size > 0) {
        uint32_t* words = copy.allocElements(count());
        if (!words)
            return false;
        std::memcpy(words, payload, size_t(size));
        for (int32_t i = 0; i < count(); ++i)
            words[i] = __builtin_bswap32(words[i]);
        payload = words;
    }
    if (packed)
        return gdrByteBlock::writePackedRecord(stream, payload, size, kPackLevel, swapped);
    return gdrByteBlock::writeRecord(stream, payload, size, swapped);
}
