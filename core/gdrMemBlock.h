#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class gdrFile;

// Objects that exchange themselves with a gdrFile stream.
class gdrSerializable {
public:
    virtual bool read(gdrFile& /*stream*/) { return false; }
    virtual bool write(gdrFile& /*stream*/) { return false; }
    virtual ~gdrSerializable() = default;
};

// Untyped storage of the memory blocks: one owned heap buffer known by its
// size in bytes, and its stream form, the memory-block record:
//   int32 stored length A, int32 unpacked length B (-1 raw), A payload bytes
//   (zlib when packed). Header words little-endian, byte-reversed from the
//   swapped writers; the payload is never swapped.
// Element access is unchecked: staying inside byteSize is the caller's duty.
class gdrByteBlock : public gdrSerializable {
public:
    explicit gdrByteBlock(int32_t elementSize) : m_elementSize(elementSize) {}
    gdrByteBlock(const gdrByteBlock&) = delete;
    gdrByteBlock& operator=(const gdrByteBlock&) = delete;
    ~gdrByteBlock() override;

    // Reads one record. Announced lengths are checked against the bytes left
    // in the stream and zlib's largest expansion before anything is
    // allocated; a packed payload must inflate to exactly B bytes. On any
    // failure the block is left empty.
    bool read(gdrFile& stream) override;
    bool write(gdrFile& stream) override;
    // Reads one record but keeps only its first min(limit, B) bytes, so that
    // a reader that needs the front of a record does not inflate the rest:
    // a packed payload is inflated only that far, unless that is more than
    // half of it (inflating it whole is about twice as fast per byte). The
    // record's whole length B goes to recordSize; the stream is left behind
    // the record. The checks of read; on failure the block is left empty.
    bool readFront(gdrFile& stream, int32_t limit, int32_t& recordSize);

    virtual void* alloc(int32_t n);
    virtual bool clear();
    virtual int32_t byteSize() const { return m_size; }
    virtual int32_t count() const;
    virtual bool writePacked(gdrFile& stream, int32_t level);
    virtual bool writeSwapped(gdrFile& stream);
    virtual bool writePackedSwapped(gdrFile& stream, int32_t level);
    virtual uint8_t* atOffset(int32_t offset) { return m_data + offset; }

    // Enlarges by n bytes keeping the contents; returns the first added byte.
    void* extend(int32_t n);
    // Reallocates to exactly n bytes keeping the contents; returns the old end.
    void* resize(int32_t n);

    uint8_t* bytes() const { return m_data; }
    int32_t capacity() const { return m_size; }
    // The memory the storage holds once written: its bytes, or for large
    // blocks the huge and small pages they take.
    int64_t storageBytes() const;
    int32_t elementSize() const { return m_elementSize; }

    // The record of arbitrary bytes, for writers that hold no block.
    static bool writeRecord(gdrFile& stream, const void* data, int32_t size, bool swapped);
    static bool writePackedRecord(gdrFile& stream, const void* data, int32_t size, int32_t level,
                                  bool swapped);

protected:
    // Storage without clearing first (used by the grow buffer's append).
    bool reallocateStorage(int64_t n);

    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_fill = -1;

private:
    // How new storage will be filled, which decides where it comes from.
    enum class Filling {
        Unknown, // by its owner: the heap, or huge pages when large
        Whole,   // every byte by a read: also a large block freed lately
        Front,   // by a read of a record's front: the heap whatever its size
    };
    // Empty storage of n bytes in place of the old.
    bool allocateStorage(int32_t n, Filling filling);
    void releaseStorage();
    // The payload of a packed record of stored bytes that inflates to
    // unpacked bytes, of which the first keep are kept.
    bool readPacked(gdrFile& stream, int32_t stored, int32_t unpacked, int32_t keep);

    int32_t m_elementSize;
    // The bytes of the mapping that holds a large block; 0 for heap storage.
    size_t m_largeCapacity = 0;
};

// The engine's growable memory block over an element type.
template <class T> class gdrMemBlock : public gdrByteBlock {
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain records");

public:
    gdrMemBlock() : gdrByteBlock(static_cast<int32_t>(sizeof(T))) {}

    T* data() const { return reinterpret_cast<T*>(m_data); }
    T* at(int32_t index) const { return data() + index; }
    T* allocElements(int32_t n) {
        if (n < 0 || int64_t(n) * int64_t(sizeof(T)) > INT32_MAX)
            return nullptr;
        return static_cast<T*>(alloc(n * int32_t(sizeof(T))));
    }
};

// A memory block with one extra integer that construction and clear set to 0.
template <class T> class gdrCountedBlock : public gdrMemBlock<T> {
public:
    bool clear() override {
        counter = 0;
        return gdrMemBlock<T>::clear();
    }

    int32_t counter = 0;
};

// A memory block that appends behind a used size and grows by at least a
// step. Sizes, counts and records refer to the used part.
template <class T> class gdrGrowBuffer : public gdrMemBlock<T> {
    using Base = gdrMemBlock<T>;

public:
    bool read(gdrFile& stream) override {
        const bool ok = Base::read(stream);
        m_used = this->m_size;
        return ok;
    }
    bool write(gdrFile& stream) override {
        forgetSpare();
        return Base::write(stream);
    }
    void* alloc(int32_t n) override {
        void* p = Base::alloc(n);
        m_used = p ? n : 0;
        return p;
    }
    bool clear() override {
        m_used = 0;
        return Base::clear();
    }
    int32_t byteSize() const override { return m_used; }
    int32_t count() const override {
        return int32_t(uint32_t(m_used) / uint32_t(this->elementSize()));
    }
    bool writePacked(gdrFile& stream, int32_t level) override {
        forgetSpare();
        return Base::writePacked(stream, level);
    }
    bool writeSwapped(gdrFile& stream) override {
        forgetSpare();
        return Base::writeSwapped(stream);
    }
    bool writePackedSwapped(gdrFile& stream, int32_t level) override {
        forgetSpare();
        return Base::writePackedSwapped(stream, level);
    }
    uint8_t* atOffset(int32_t offset) override {
        return offset == -1 ? nullptr : this->m_data + offset;
    }

    // Appends n bytes (only reserves them when source is null) and returns
    // the byte offset where they stand: the used size before the call.
    // Returns -1 when the storage cannot grow.
    int32_t append(const void* source, uint32_t n) {
        const int32_t old = m_used;
        const int64_t size = this->m_size;
        if (int64_t(m_used) + n >= size) {
            // At least the step (and n); geometric beyond it so that small
            // steps stay cheap, as far as the 32-bit sizes allow.
            const int64_t needed = size + std::max<int64_t>(n, m_step);
            if (needed > INT32_MAX)
                return -1;
            const int64_t wanted = std::min<int64_t>(size + size / 2, INT32_MAX);
            if (!this->reallocateStorage(std::max(needed, wanted)))
                return -1;
        }
        if (source && n)
            std::memcpy(this->m_data + old, source, n);
        m_used += int32_t(n);
        return old;
    }
    template <class U> int32_t appendValue(const U& value) { return append(&value, sizeof(U)); }

    int32_t step() const { return m_step; }
    void setStep(int32_t step) { m_step = step > 0 ? step : 1; }
    int32_t used() const { return m_used; }
    // Lowers the used size (records written afterwards hold the first n bytes).
    void truncate(int32_t n) {
        if (n >= 0 && n < m_used)
            m_used = n;
    }
    // As the plain resize; the used part never reaches past the storage.
    void* resize(int32_t n) {
        void* p = Base::resize(n);
        if (p && m_used > n)
            m_used = n;
        return p;
    }

private:
    // The writers record exactly the used part; the spare capacity is
    // forgotten (the next growth starts from the used size).
    void forgetSpare() { this->m_size = m_used; }

    int32_t m_step = int32_t(sizeof(T));
    int32_t m_used = 0;
};
