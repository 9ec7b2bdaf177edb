#include "core/gdrMemBlock.h"

#include "core/gdrFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int32_t kRawPayload = -1;

// zlib's deflate cannot expand data by more than about 1032:1, so a packed
// record announcing more than this is damaged.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 64;

// A zlib stream's two header bytes (RFC 1950): deflate with a window of
// at most 32 KiB, no preset dictionary, the check bits right.
bool isZlibHeader(const uint8_t* bytes) {
    const int cmf = bytes[0];
    const int flg = bytes[1];
    return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && !(flg & 0x20) &&
           (cmf * 256 + flg) % 31 == 0;
}

uint32_t byteSwapped(int32_t v) {
    return __builtin_bswap32(uint32_t(v));
}

bool writeHeaderWord(gdrFile& stream, int32_t value, bool swapped) {
    const uint32_t word = swapped ? byteSwapped(value) : uint32_t(value);
    return stream.write(&word, 4);
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using HeapBytes = std::unique_ptr<uint8_t, FreeDeleter>;

// What reading packed records keeps from one read to the next: the
// decompressors and one buffer for the packed bytes. The atlas reads on one
// thread, so nothing here is locked.
class PackedInput {
public:
    static PackedInput& instance() {
        static PackedInput input;
        return input;
    }

    // Room for n packed bytes. Tile records are read one after another: those
    // up to 16 MB share one buffer, since fresh pages for each would cost
    // about as much as the faster inflation saves; larger ones get a buffer
    // of their own.
    uint8_t* buffer(size_t n, HeapBytes& own) {
        constexpr size_t kSharedPackedBytes = size_t(16) << 20;
        if (n > kSharedPackedBytes) {
            own.reset(static_cast<uint8_t*>(std::malloc(n)));
            return own.get();
        }
        if (m_sharedSize < n) {
            m_shared.reset(static_cast<uint8_t*>(std::malloc(n)));
            m_sharedSize = m_shared ? n : 0;
        }
        return m_shared.get();
    }

    // Inflates a zlib stream into exactly n bytes (libdeflate reads the
    // streams zlib writes, in about half the time).
    bool inflateExactly(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t n) {
        size_t produced = 0;
        return m_decompressor &&
               libdeflate_zlib_decompress(m_decompressor.get(), packed, packedSize, out, n,
                                          &produced) == LIBDEFLATE_SUCCESS &&
               produced == n;
    }

    // Inflates the front of a zlib stream of `stored` bytes, the stream's
    // next bytes, into exactly n bytes, and leaves the stream behind it. The
    // payload is read as the inflation needs it, at first as many bytes as
    // the front (objects pack smaller); its header is checked here and its
    // checksum, which covers the whole, left. ISA-L stops at any length of
    // output, which libdeflate cannot, and inflates the objects of tiles
    // about 1.5 times as fast as zlib.
    bool inflateFront(gdrFile& stream, int32_t stored, uint8_t* out, int32_t n) {
        HeapBytes own;
        uint8_t* packed = buffer(size_t(stored), own);
        int32_t read = std::min(stored, std::max(n, int32_t(kInflateSlack)));
        if (!packed || !stream.read(packed, read) || read < 2 || !isZlibHeader(packed))
            return false;
        inflate_state& state = *m_frontState;
        isal_inflate_init(&state); // raw deflate: the header is behind us
        state.next_in = packed + 2;
        state.avail_in = uint32_t(read - 2);
        state.next_out = out;
        state.avail_out = uint32_t(n);
        while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
            if (state.avail_in == 0) {
                const int32_t more = std::min(stored - read, read);
                if (more == 0 || !stream.read(packed + read, more))
                    return false;
                state.next_in = packed + read;
                state.avail_in = uint32_t(more);
                read += more;
            }
            if (isal_inflate(&state) != ISAL_DECOMP_OK ||
                (state.avail_in > 0 && state.avail_out > 0 &&
                 state.block_state != ISAL_BLOCK_FINISH))
                return false; // damaged, or stuck with input and room left
        }
        return state.avail_out == 0 && (read == stored || stream.seekRelative(stored - read));
    }

private:
    PackedInput() = default;

    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor{
        libdeflate_alloc_decompressor()};
    // ISA-L's state holds its history and tables: 85 KB, kept for every front.
    const std::unique_ptr<inflate_state> m_frontState = std::make_unique<inflate_state>();
    HeapBytes m_shared;
    size_t m_sharedSize = 0;
};

// Large blocks (tile samples, render buffers) are read all over, a few bytes
// per row: on small pages nearly every row costs a translation miss. Each
// takes a mapping of its own (so that neither its advice nor its pages stay
// with the heap once it is freed) that starts on a huge-page boundary and
// spans whole huge pages, and asks the kernel for huge pages only where it
// fills them: over its whole huge pages, and over its last, partly filled
// one when it fills three quarters of it. The rest stays on small pages, so
// that a block just past a huge-page boundary does not make a whole huge
// page resident for its last bytes. Blocks of less than three quarters of a
// huge page keep the heap's allocation.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeBlock = kHugePage / 4 * 3;

size_t roundedUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}

size_t smallPage() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// The mapping a block of n bytes takes; 0 below a large block.
size_t largeCapacity(size_t n) {
    return n < kLargeBlock ? 0 : roundedUp(n, kHugePage);
}

// The bytes from the start of a block of n bytes that huge pages serve.
size_t hugeSpan(size_t n) {
    return (n + kHugePage - kLargeBlock) / kHugePage * kHugePage;
}

// What a large block of n bytes makes resident once written: its huge pages
// and the small pages of the rest.
size_t residentBytes(size_t n) {
    return std::max(hugeSpan(n), roundedUp(n, smallPage()));
}

// Prepares a large block to hold n bytes: huge pages asked for over its span
// (only advice: small pages work too), none beyond. A block filled before
// gives back the pages beyond what n bytes hold, so that it holds what a
// fresh one would.
void prepareLarge(void* bytes, size_t capacity, size_t n, bool filledBefore) {
    auto* const start = static_cast<uint8_t*>(bytes);
    const size_t span = hugeSpan(n);
    if (span > 0)
        madvise(start, span, MADV_HUGEPAGE);
    if (span < capacity)
        madvise(start + span, capacity - span, MADV_NOHUGEPAGE);
    const size_t resident = residentBytes(n);
    if (filledBefore && resident < capacity)
        madvise(start + resident, capacity - resident, MADV_DONTNEED);
}

// A mapping of capacity bytes (whole huge pages) on a huge-page boundary.
void* mapLarge(size_t capacity) {
    const size_t mapped = capacity + kHugePage;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = roundedUp(start, kHugePage);
    if (aligned > start)
        munmap(p, aligned - start);
    const uintptr_t end = aligned + capacity;
    if (start + mapped > end)
        munmap(reinterpret_cast<void*>(end), start + mapped - end);
    return reinterpret_cast<void*>(aligned);
}

void unmapLarge(void* bytes, size_t capacity) {
    munmap(bytes, capacity);
}

// Large blocks freed lately, for reads to fill again. A jump to unvisited
// tiles frees the records of the tiles it leaves and reads as many new ones:
// fresh pages would each cost a fault and the kernel's clearing, which the
// inflation overwrites at once. The newest few are kept; older ones are
// unmapped. Read on one thread like every record, so not locked; never
// destroyed, so that blocks freed during the program's exit still find it.
class FreedLargeBlocks {
public:
    static FreedLargeBlocks& instance() {
        static auto* const blocks = new FreedLargeBlocks;
        return *blocks;
    }

    // A kept block of exactly capacity bytes, or null.
    void* take(size_t capacity) {
        for (size_t i = m_count; i-- > 0;) {
            if (m_kept[i].capacity != capacity)
                continue;
            void* bytes = m_kept[i].bytes;
            std::copy(m_kept.begin() + i + 1, m_kept.begin() + m_count, m_kept.begin() + i);
            --m_count;
            m_bytes -= capacity;
            return bytes;
        }
        return nullptr;
    }

    // Keeps a freed block, letting the oldest go where it would pass the bounds.
    void give(void* bytes, size_t capacity) {
        if (capacity > kMaxBytes) {
            unmapLarge(bytes, capacity);
            return;
        }
        size_t dropped = 0;
        while (m_count - dropped == kMaxBlocks || m_bytes + capacity > kMaxBytes) {
            unmapLarge(m_kept[dropped].bytes, m_kept[dropped].capacity);
            m_bytes -= m_kept[dropped].capacity;
            ++dropped;
        }
        std::copy(m_kept.begin() + dropped, m_kept.begin() + m_count, m_kept.begin());
        m_count -= dropped;
        m_kept[m_count++] = Kept{bytes, capacity};
        m_bytes += capacity;
    }

private:
    static constexpr size_t kMaxBlocks = 8;
    static constexpr size_t kMaxBytes = size_t(32) << 20;

    struct Kept {
        void* bytes;
        size_t capacity;
    };

    FreedLargeBlocks() = default;

    std::array<Kept, kMaxBlocks> m_kept{};
    size_t m_count = 0;
    size_t m_bytes = 0;
};

} // namespace

gdrByteBlock::~gdrByteBlock() {
    releaseStorage();
}

int64_t gdrByteBlock::storageBytes() const {
    return m_largeCapacity ? int64_t(residentBytes(size_t(m_size))) : m_size;
}

int32_t gdrByteBlock::count() const {
    const int32_t bytes = m_fill != -1 ? m_fill : m_size;
    return int32_t(uint32_t(bytes) / uint32_t(m_elementSize));
}

void* gdrByteBlock::alloc(int32_t n) {
    return allocateStorage(n, Filling::Unknown) ? m_data : nullptr;
}

bool gdrByteBlock::allocateStorage(int32_t n, Filling filling) {
    clear();
    if (n < 0)
        return false;
    const size_t capacity = filling == Filling::Front ? 0 : largeCapacity(size_t(n));
    if (capacity == 0) {
        m_data = static_cast<uint8_t*>(std::malloc(n > 0 ? size_t(n) : 1));
    } else {
        void* kept =
            filling == Filling::Whole ? FreedLargeBlocks::instance().take(capacity) : nullptr;
        void* bytes = kept ? kept : mapLarge(capacity);
        if (bytes)
            prepareLarge(bytes, capacity, size_t(n), kept != nullptr);
        m_data = static_cast<uint8_t*>(bytes);
        m_largeCapacity = bytes ? capacity : 0;
    }
    if (!m_data)
        return false;
    m_size = n;
    m_fill = -1;
    return true;
}

void gdrByteBlock::releaseStorage() {
    if (m_largeCapacity)
        FreedLargeBlocks::instance().give(m_data, m_largeCapacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_largeCapacity = 0;
}

bool gdrByteBlock::clear() {
    releaseStorage();
    m_size = 0;
    m_fill = -1;
    return true;
}

bool gdrByteBlock::reallocateStorage(int64_t n) {
    if (n < 0 || n > INT32_MAX)
        return false;
    uint8_t* p = nullptr;
    if (m_largeCapacity) {
        // Onto the heap: a block that grows or shrinks is no longer read whole.
        p = static_cast<uint8_t*>(std::malloc(n > 0 ? size_t(n) : 1));
        if (!p)
            return false;
        std::memcpy(p, m_data, size_t(std::min<int64_t>(m_size, n)));
        releaseStorage();
    } else {
        p = static_cast<uint8_t*>(std::realloc(m_data, n > 0 ? size_t(n) : 1));
        if (!p)
            return false;
    }
    m_data = p;
    m_size = int32_t(n);
    m_fill = -1;
    return true;
}

void* gdrByteBlock::extend(int32_t n) {
    if (!m_data) {
        if (n < 0)
            return nullptr;
        return reallocateStorage(n) ? m_data : nullptr;
    }
    const int32_t old = m_size;
    if (!reallocateStorage(int64_t(m_size) + n))
        return nullptr;
    return m_data + old;
}

void* gdrByteBlock::resize(int32_t n) {
    const int32_t old = m_data ? m_size : 0;
    if (!reallocateStorage(n))
        return nullptr;
    // Shrinking leaves no old end inside the storage; the new end stands for it.
    return m_data + (old <= n ? old : n);
}

bool gdrByteBlock::read(gdrFile& stream) {
    int32_t recordSize = 0;
    return readFront(stream, INT32_MAX, recordSize);
}

bool gdrByteBlock::readFront(gdrFile& stream, int32_t limit, int32_t& recordSize) {
    clear();
    recordSize = 0;
    int32_t stored = 0;
    if (!stream.readInt32LE(stored) || stored < 0)
        return false;
    int32_t unpacked = 0;
    if (!stream.readInt32LE(unpacked))
        return false;
    if (stored == 0)
        return true; // empty, whatever B holds
    if (unpacked < kRawPayload || stored > stream.bytesLeft() || limit < 0)
        return false;

    if (unpacked == kRawPayload) {
        const int32_t keep = std::min(limit, stored);
        if (!allocateStorage(keep, keep == stored ? Filling::Whole : Filling::Front))
            return false;
        if (stream.read(m_data, keep) && (keep == stored || stream.seekRelative(stored - keep))) {
            recordSize = stored;
            return true;
        }
        clear();
        return false;
    }

    if (int64_t(unpacked) > int64_t(stored) * kMaxInflateRatio + kInflateSlack)
        return false;
    const int32_t keep = limit > unpacked / 2 ? unpacked : limit;
    if (!readPacked(stream, stored, unpacked, keep)) {
        clear();
        return false;
    }
    recordSize = unpacked;
    return true;
}

bool gdrByteBlock::readPacked(gdrFile& stream, int32_t stored, int32_t unpacked, int32_t keep) {
    if (!allocateStorage(keep, keep == unpacked ? Filling::Whole : Filling::Front))
        return false;
    if (keep == unpacked) {
        PackedInput& input = PackedInput::instance();
        HeapBytes own;
        uint8_t* packed = input.buffer(size_t(stored), own);
        return packed && stream.read(packed, stored) &&
               input.inflateExactly(packed, size_t(stored), m_data, size_t(unpacked));
    }
    return PackedInput::instance().inflateFront(stream, stored, m_data, keep);
}

bool gdrByteBlock::writeRecord(gdrFile& stream, const void* data, int32_t size, bool swapped) {
    if (size <= 0 || !data)
        return writeHeaderWord(stream, 0, swapped) && writeHeaderWord(stream, kRawPayload, swapped);
    return writeHeaderWord(stream, size, swapped) &&
           writeHeaderWord(stream, kRawPayload, swapped) && stream.write(data, size);
}

bool gdrByteBlock::writePackedRecord(gdrFile& stream, const void* data, int32_t size, int32_t level,
                                     bool swapped) {
    if (size <= 0 || !data)
        return writeRecord(stream, nullptr, 0, swapped);
    const uLong bound = uLong(12 + uint64_t(1.01 * double(uint32_t(size))));
    HeapBytes packed(static_cast<uint8_t*>(std::malloc(bound)));
    if (!packed)
        return false;
    uLongf packedLength = bound;
    if (compress2(packed.get(), &packedLength, static_cast<const Bytef*>(data), uLong(size),
                  level) != Z_OK ||
        packedLength > uLongf(INT32_MAX))
        return false;
    return writeHeaderWord(stream, int32_t(packedLength), swapped) &&
           writeHeaderWord(stream, size, swapped) &&
           stream.write(packed.get(), int32_t(packedLength));
}

bool gdrByteBlock::write(gdrFile& stream) {
    return writeRecord(stream, m_data, m_size, false);
}

bool gdrByteBlock::writePacked(gdrFile& stream, int32_t level) {
    return writePackedRecord(stream, m_data, m_size, level, false);
}

bool gdrByteBlock::writeSwapped(gdrFile& stream) {
    return writeRecord(stream, m_data, m_size, true);
}

bool gdrByteBlock::writePackedSwapped(gdrFile& stream, int32_t level) {
    return writePackedRecord(stream, m_data, m_size, level, true);
}
