/*
 * Tests the byte blocks and their file records. The tests expect each record to be two 32-bit
 * words, a stored length and an unpacked length (-1 for raw bytes), followed by the stored bytes,
 * and packed records to hold a zlib stream. The fixture writes records through gdrFile into a
 * temporary directory and reads them back with QFile, or goes the other way, and compares them
 * with byte strings built by the helpers below. The later tests check the block storage itself:
 * element counts, extend, resize, and the grow buffer's used size against its capacity.
 */
#include "core/gdrMemBlock.h"
#include "core/gdrCodec.h"
#include "core/gdrFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

namespace {

// Turns hex digits into raw bytes so that expected records can be spelled out literally.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Byte i takes bits 8i to 8i+7 of the value taken as unsigned, so -1 gives ff ff ff ff and 1000
// gives e8 03 00 00.
QByteArray int32Le(int32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// Big-endian form, made by reversing the little-endian bytes: 4 gives 00 00 00 04.
QByteArray int32Be(int32_t v) {
    QByteArray b = int32Le(v);
    std::reverse(b.begin(), b.end());
    return b;
}

// Packs into a buffer of compressBound size and then shrinks it to the length compress2 reports.
// The expected packed records are built from this, so the tests require the block's packer at
// level 3 to give these exact bytes.
QByteArray zlibLevel3(const QByteArray& data) {
    uLongf length = compressBound(uLong(data.size()));
    QByteArray packed(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 3);
    packed.resize(qsizetype(length));
    return packed;
}

// Bytes with some repetition, so that packing has something to do.
QByteArray samplePayload(int n) {
    // Byte i is (7i mod 13) plus i/64; for example, i = 100 gives 700 mod 13 = 11, plus 1, which
    // is 12.
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7) % 13 + (i / 64));
    return b;
}

// Allocates exactly the payload's size and copies it in. An ASSERT failing here returns only from
// this helper, not from the calling test.
template <class Block> void fillBlock(Block& block, const QByteArray& bytes) {
    ASSERT_NE(block.alloc(int32_t(bytes.size())), nullptr);
    std::memcpy(block.bytes(), bytes.constData(), size_t(bytes.size()));
}

// Copies byteSize() bytes starting at bytes(), so an empty block compares equal to an empty
// QByteArray.
QByteArray blockBytes(const gdrByteBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.bytes()), block.byteSize());
}

class MemBlockFiles : public ::testing::Test {
protected:
    // gdrFile takes a char path, so the Qt path is converted with gdrCodec first.
    QByteArray path(const char* name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(QString::fromLatin1(name)));
    }

    // What a writer puts into a fresh file.
    QByteArray written(const std::function<bool(gdrFile&)>& writer) {
        // Each call overwrites out.bin. The file must be closed before QFile reads it back, so
        // that everything written is on disk. EXPECT is used rather than ASSERT, so whatever was
        // read is still returned after a failure.
        gdrFile file;
        EXPECT_TRUE(file.openWrite(path("out.bin").constData()));
        EXPECT_TRUE(writer(file));
        EXPECT_TRUE(file.closeFile());
        QFile disk(m_dir.filePath(QStringLiteral("out.bin")));
        EXPECT_TRUE(disk.open(QIODevice::ReadOnly));
        return disk.readAll();
    }

    // A stream over the given bytes.
    void openOver(gdrFile& file, const QByteArray& bytes) {
        // Truncating first means bytes left from an earlier call never trail the new ones.
        QFile disk(m_dir.filePath(QStringLiteral("in.bin")));
        ASSERT_TRUE(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(disk.write(bytes), bytes.size());
        disk.close();
        ASSERT_TRUE(file.openRead(path("in.bin").constData()));
    }

    QTemporaryDir m_dir;
};

// --- record bytes --------------------------------------------------------

using Writer = std::function<bool(gdrByteBlock&, gdrFile&)>;

// The flags choose the layout of the expected record: packed selects the zlib form with the real
// unpacked length, and swapped selects big-endian header words.
struct NamedWriter {
    const char* name;
    Writer write;
    bool packed;
    bool swapped;
};

const NamedWriter kWriters[] = {
    {"write", [](gdrByteBlock& b, gdrFile& f) { return b.write(f); }, false, false},
    {"writePacked", [](gdrByteBlock& b, gdrFile& f) { return b.writePacked(f, 3); }, true, false},
    {"writeSwapped", [](gdrByteBlock& b, gdrFile& f) { return b.writeSwapped(f); }, false, true},
    {"writePackedSwapped", [](gdrByteBlock& b, gdrFile& f) { return b.writePackedSwapped(f, 3); },
     true, true},
};

// Even the packing writers store an empty block as stored length 0 and unpacked length -1, with no
// zlib stream. A grow buffer with storage but nothing used counts as empty.
TEST_F(MemBlockFiles, EveryWriterWritesAnEmptyBlockAsEightBytes) {
    for (const NamedWriter& w : kWriters) {
        SCOPED_TRACE(w.name);
        gdrMemBlock<uint8_t> plain;
        gdrGrowBuffer<int32_t> grow;
        grow.setStep(64);
        grow.append(nullptr, 0); // storage, nothing used
        for (gdrByteBlock* block :
             {static_cast<gdrByteBlock*>(&plain), static_cast<gdrByteBlock*>(&grow)})
            EXPECT_EQ(written([&](gdrFile& f) { return w.write(*block, f); }),
                      hex("00000000ffffffff"));
    }
}

TEST_F(MemBlockFiles, RecordsHaveTheirGoldenBytes) {
    const QByteArray payload = samplePayload(1000);
    const QByteArray packed = zlibLevel3(payload);
    ASSERT_LT(packed.size(), 1022); // the stored length is the packed one, not the bound
    for (const NamedWriter& w : kWriters) {
        SCOPED_TRACE(w.name);
        gdrMemBlock<uint8_t> block;
        fillBlock(block, payload);
        // Only the two header words change order; the payload or zlib bytes are the same for every
        // writer.
        const auto word = w.swapped ? int32Be : int32Le;
        const QByteArray expected = w.packed ? word(int32_t(packed.size())) + word(1000) + packed
                                             : word(1000) + word(-1) + payload;
        EXPECT_EQ(written([&](gdrFile& f) { return w.write(block, f); }), expected);
    }
}

TEST_F(MemBlockFiles, SmallRawAndSwappedRecords) {
    // Three bytes give the stored length 03 00 00 00, then ff ff ff ff for raw, then the bytes
    // themselves.
    gdrMemBlock<uint8_t> three;
    fillBlock(three, hex("0a0b0c"));
    EXPECT_EQ(written([&](gdrFile& f) { return three.write(f); }), hex("03000000ffffffff0a0b0c"));

    // Wider elements keep the machine's order even in the swapped record.
    gdrMemBlock<uint32_t> sixteen;
    ASSERT_NE(sixteen.allocElements(4), nullptr);
    // Four elements hold 0x01020304 to 0x01020307. The swapped header gives 00 00 00 10 (16
    // bytes), and the expected element bytes are those of a little-endian machine.
    for (uint32_t i = 0; i < 4; ++i)
        *sixteen.at(int32_t(i)) = 0x01020304u + i;
    EXPECT_EQ(written([&](gdrFile& f) { return sixteen.writeSwapped(f); }),
              hex("00000010ffffffff04030201050302010603020107030201"));
}

// Four records are read into one grow buffer in turn. Each read replaces the previous contents,
// and the empty packed record reads back as zero bytes.
TEST_F(MemBlockFiles, WrittenRecordsReadBackInSequence) {
    const QByteArray a = samplePayload(5000);
    const QByteArray b = hex("ff00ff");
    const QByteArray bytes = written([&](gdrFile& f) {
        gdrMemBlock<uint8_t> first, second, empty;
        fillBlock(first, a);
        fillBlock(second, b);
        return first.writePacked(f, 3) && second.write(f) && empty.writePacked(f, 3) &&
               first.write(f);
    });
    gdrFile in;
    openOver(in, bytes);
    gdrGrowBuffer<uint8_t> block;
    ASSERT_TRUE(block.read(in));
    EXPECT_EQ(blockBytes(block), a);
    EXPECT_EQ(block.used(), 5000);
    ASSERT_TRUE(block.read(in));
    EXPECT_EQ(blockBytes(block), b);
    ASSERT_TRUE(block.read(in));
    EXPECT_EQ(block.byteSize(), 0);
    ASSERT_TRUE(block.read(in));
    EXPECT_EQ(blockBytes(block), a);
    EXPECT_EQ(in.bytesLeft(), 0);
    // Once the stream is used up, a further read fails.
    EXPECT_FALSE(block.read(in));
}

// Bytes that barely pack: a front of them needs more packed bytes than it holds.
QByteArray noisePayload(int n) {
    // An xorshift sequence whose high byte gives near-random data, which deflate cannot shrink
    // much.
    QByteArray b(n, '\0');
    uint32_t x = 2463534242u;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x >> 24);
    }
    return b;
}

// A reader that needs only the front of a record gets exactly those bytes
// and the record's whole length, and the stream stands behind the record;
// a front of more than half the record is the whole record.
TEST_F(MemBlockFiles, FrontReadsKeepTheFrontAndLeaveTheStreamBehindTheRecord) {
    const QByteArray b = hex("0102030405");
    struct Case {
        const char* name;
        QByteArray a;
        bool packed;
    };
    // Each case writes the 300000-byte payload first (packed or raw), then five raw bytes, then
    // the payload packed again.
    for (const Case& c : {Case{"packed", samplePayload(300000), true},
                          Case{"packed noise", noisePayload(300000), true},
                          Case{"raw", samplePayload(300000), false}}) {
        SCOPED_TRACE(c.name);
        const QByteArray& a = c.a;
        const bool packed = c.packed;
        const QByteArray bytes = written([&](gdrFile& f) {
            gdrMemBlock<uint8_t> first, second;
            fillBlock(first, a);
            fillBlock(second, b);
            return (packed ? first.writePacked(f, 3) : first.write(f)) && second.write(f) &&
                   first.writePacked(f, 3);
        });
        // The limits include 0, both sides of half the record (150000 and 150001), the exact size,
        // and a limit far beyond it.
        for (const int32_t limit : {0, 1, 1000, 150000, 150001, 300000, INT32_MAX}) {
            SCOPED_TRACE(limit);
            gdrFile in;
            openOver(in, bytes);
            gdrMemBlock<uint8_t> block;
            int32_t whole = -1;
            // whole reports the record's full unpacked length even when the limit is 0 and nothing
            // is kept.
            ASSERT_TRUE(block.readFront(in, limit, whole));
            EXPECT_EQ(whole, 300000);
            const qsizetype kept =
                packed && limit > 150000 ? a.size() : std::min<qsizetype>(limit, a.size());
            EXPECT_EQ(blockBytes(block), a.left(kept));
            ASSERT_TRUE(block.read(in));
            EXPECT_EQ(blockBytes(block), b);
            // A front of 10 bytes from the last, packed record must still consume that whole
            // record, which bytesLeft() of 0 confirms.
            ASSERT_TRUE(block.readFront(in, 10, whole));
            EXPECT_EQ(blockBytes(block), a.left(10));
            EXPECT_EQ(in.bytesLeft(), 0);
        }
    }
    // A stream cut short, or not a zlib stream, fails the front too.
    const QByteArray packedBytes = written([&](gdrFile& f) {
        gdrMemBlock<uint8_t> block;
        fillBlock(block, samplePayload(300000));
        return block.writePacked(f, 3);
    });
    // Byte 8 is the first byte after the two header words, which is where the zlib header starts.
    QByteArray foreign = packedBytes;
    foreign[8] = char(0x79); // the header's method is no longer deflate
    // Taking left(40) keeps the 8-byte header and only 32 bytes of the zlib stream.
    for (const QByteArray& damaged : {packedBytes.left(40), foreign}) {
        gdrFile in;
        openOver(in, damaged);
        gdrMemBlock<uint8_t> block;
        int32_t whole = 0;
        EXPECT_FALSE(block.readFront(in, 100000, whole));
        EXPECT_EQ(block.byteSize(), 0);
    }
}

// A block holds about its bytes: a front takes the storage of the front,
// not of its record, and a large block read whole, fresh or one freed before
// by a longer record, holds at most a third more than its bytes (the rest of
// its last huge page).
TEST_F(MemBlockFiles, BlocksHoldTheStorageOfWhatTheyRead) {
    // The payload sizes are 4 MiB less 4096 bytes, and 2 MiB plus 50000 bytes.
    constexpr int kMiB = 1 << 20;
    const QByteArray longest = samplePayload(4 * kMiB - 4096);
    const QByteArray pastAHugePage = samplePayload(2 * kMiB + 50000);
    struct Case {
        const char* name;
        const QByteArray& payload;
        bool packed;
        int32_t limit;
    };
    // The records are read in the order they were written. The whole read of the longest payload
    // frees a large block just before the next case reads fewer bytes.
    const Case cases[] = {
        {"packed front", longest, true, 65536},
        {"large packed front", longest, true, 3 * kMiB / 2},
        {"raw front", longest, false, 100000},
        {"large raw front", longest, false, 3 * kMiB},
        {"packed whole", longest, true, INT32_MAX},
        {"packed whole, fewer bytes into the block freed before", pastAHugePage, true, INT32_MAX},
        {"raw whole", pastAHugePage, false, INT32_MAX},
    };
    const QByteArray bytes = written([&](gdrFile& f) {
        bool ok = true;
        for (const Case& c : cases) {
            gdrMemBlock<uint8_t> block;
            fillBlock(block, c.payload);
            ok = ok && (c.packed ? block.writePacked(f, 3) : block.write(f));
        }
        return ok;
    });
    gdrFile in;
    openOver(in, bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdrMemBlock<uint8_t> block;
        int32_t whole = 0;
        ASSERT_TRUE(block.readFront(in, c.limit, whole));
        EXPECT_EQ(whole, c.payload.size());
        // left() with a limit past the end gives the whole payload. For the packed front of 3
        // MiB/2, 1572864 bytes is below half of 4190208, so exactly the limit is kept.
        EXPECT_EQ(blockBytes(block), c.payload.left(c.limit));
        EXPECT_GE(block.storageBytes(), block.byteSize());
        // For the 65536-byte front this allows at most 65536 + 21845 + 4096 = 91477 bytes of
        // storage.
        EXPECT_LE(block.storageBytes(), block.byteSize() + block.byteSize() / 3 + 4096);
    }
}

// Blocks of megabytes take another allocation (whole huge pages) than small
// ones; the heap's resize and free must still take them.
TEST_F(MemBlockFiles, LargeBlocksKeepTheirBytesThroughReadResizeAndExtend) {
    // The sizes are 1.5 MiB, 3 MiB, and 4 MiB plus one byte.
    for (const int size : {(3 << 20) / 2, 3 << 20, (4 << 20) + 1}) {
        SCOPED_TRACE(size);
        const QByteArray payload = samplePayload(size);
        const QByteArray bytes = written([&](gdrFile& f) {
            gdrMemBlock<uint8_t> block;
            fillBlock(block, payload);
            return block.writePacked(f, 3) && block.write(f);
        });
        gdrFile in;
        openOver(in, bytes);
        gdrMemBlock<uint8_t> packed;
        gdrMemBlock<uint8_t> raw;
        ASSERT_TRUE(packed.read(in));
        ASSERT_TRUE(raw.read(in));
        EXPECT_EQ(blockBytes(packed), payload);
        EXPECT_EQ(blockBytes(raw), payload);

        // resize() returns the old end of the data and keeps the bytes before it.
        const void* oldEnd = packed.resize(size * 2);
        ASSERT_EQ(oldEnd, packed.bytes() + size);
        EXPECT_EQ(blockBytes(packed).left(size), payload);
        // extend() returns a pointer to the added bytes, which start at the old end.
        auto* added = static_cast<uint8_t*>(raw.extend(3));
        ASSERT_EQ(added, raw.bytes() + size);
        std::memcpy(added, "xyz", 3);
        EXPECT_EQ(blockBytes(raw), payload + "xyz");
        // Shrinking keeps the first 1000 bytes.
        raw.resize(1000);
        EXPECT_EQ(blockBytes(raw), payload.left(1000));
    }
}

// Reads fill large blocks freed before instead of fresh pages. A reused block
// must hold exactly the new record's bytes, whatever the previous one left
// in it, and a damaged record must still leave it empty.
TEST_F(MemBlockFiles, ReadsReuseFreedLargeBlocksAndHoldExactlyTheNewBytes) {
    // The 3 MiB packed record is read first, and its block is freed for the steps below.
    const QByteArray first = samplePayload(3 << 20);
    QByteArray shorter = samplePayload((5 << 20) / 2);
    // Reversing makes the new bytes differ from what the freed block still holds at the same
    // offsets.
    std::reverse(shorter.begin(), shorter.end());
    const QByteArray packed = zlibLevel3(shorter);
    QByteArray badChecksum = packed;
    // Flipping a bit in the last byte changes the Adler-32 checksum at the end of the zlib stream,
    // so inflation runs to the end before the record fails.
    badChecksum[badChecksum.size() - 1] = char(badChecksum[badChecksum.size() - 1] ^ 0x01);
    const int32_t packedSize = int32_t(packed.size());
    const int32_t size = int32_t(shorter.size());
    struct Step {
        const char* name;
        QByteArray record;
        QByteArray expected; // empty: the read fails
    };
    const Step steps[] = {
        {"damaged checksum after every byte",
         int32Le(packedSize) + int32Le(size) + badChecksum,
         {}},
        {"inflates to fewer bytes", int32Le(packedSize) + int32Le(size + 1) + packed, {}},
        {"packed", int32Le(packedSize) + int32Le(size) + packed, shorter},
        {"raw", int32Le(size - 7) + int32Le(-1) + shorter.left(size - 7), shorter.left(size - 7)},
    };
    QByteArray bytes = written([&](gdrFile& f) {
        gdrMemBlock<uint8_t> block;
        fillBlock(block, first);
        return block.writePacked(f, 3);
    });
    for (const Step& step : steps)
        bytes += step.record;
    gdrFile in;
    openOver(in, bytes);

    // earlier is destroyed at the closing brace, which frees its large block while freed keeps its
    // address.
    const uint8_t* freed = nullptr;
    {
        gdrMemBlock<uint8_t> earlier;
        ASSERT_TRUE(earlier.read(in));
        ASSERT_EQ(blockBytes(earlier), first);
        freed = earlier.bytes();
    }
    // Fresh storage (alloc() never reuses) must not take the freed block:
    // it is kept for the reads, not given back to the heap.
    gdrMemBlock<uint8_t> fresh;
    ASSERT_NE(fresh.alloc(size), nullptr);
    EXPECT_NE(fresh.bytes(), freed);
    gdrMemBlock<uint8_t> block;
    // The two failing steps come first. Each must leave the block empty with null bytes(), and the
    // following reads must still land in the freed block.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const bool ok = block.read(in);
        if (step.expected.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(block.byteSize(), 0);
            EXPECT_EQ(block.bytes(), nullptr);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(block.bytes(), freed) << "the freed block is filled again";
        EXPECT_EQ(block.byteSize(), step.expected.size());
        EXPECT_EQ(blockBytes(block), step.expected);
    }
    EXPECT_EQ(in.bytesLeft(), 0);
}

TEST_F(MemBlockFiles, ZeroStoredLengthIsEmptyWhateverTheUnpackedLength) {
    // With stored length 0 the unpacked word is ignored, even negative or huge values.
    for (int32_t unpacked : {-1, 0, 5, -7, INT32_MAX}) {
        SCOPED_TRACE(unpacked);
        gdrFile in;
        openOver(in, int32Le(0) + int32Le(unpacked) + hex("aabb"));
        gdrMemBlock<uint8_t> block;
        // The block already holds bytes, so this also checks that the read discards them.
        fillBlock(block, hex("0102"));
        EXPECT_TRUE(block.read(in));
        EXPECT_EQ(block.byteSize(), 0);
        EXPECT_EQ(block.bytes(), nullptr);
        // Only the 8 header bytes are consumed, so the trailing aa bb stays in the stream.
        EXPECT_EQ(in.tell(), 8);
    }
}

// Hostile and damaged records fail and leave the block empty.
struct BadRecord {
    const char* name;
    QByteArray bytes;
    int64_t positionAfter; // -1: not checked
};

// Every case starts from a block holding five bytes with counter 9. A failed read must leave no
// bytes, a null pointer and counter 0. A negative stored length stops after the first word, at
// position 4, while most of the other length checks stop after the header, at position 8.
TEST_F(MemBlockFiles, DamagedRecordsFailAndLeaveTheBlockEmpty) {
    const QByteArray payload = samplePayload(3000);
    const QByteArray packed = zlibLevel3(payload);
    QByteArray corrupt = packed;
    // Flipping bits in the middle byte damages the deflate data itself rather than the header or
    // the checksum.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    const BadRecord cases[] = {
        {"negative stored length", int32Le(-1) + int32Le(-1) + hex("00000000"), 4},
        {"unpacked length below -1", int32Le(4) + int32Le(-2) + hex("01020304"), 8},
        {"stored length beyond the file", int32Le(10) + int32Le(-1) + hex("0102030405"), 8},
        {"huge stored length", int32Le(INT32_MAX) + int32Le(-1) + hex("01"), 8},
        {"swapped header", int32Be(4) + int32Be(-1) + hex("01020304"), 8},
        {"packed length beyond the file",
         int32Le(int32_t(packed.size()) + 1) + int32Le(3000) + packed, 8},
        {"unpacked length beyond any inflation",
         int32Le(int32_t(packed.size())) + int32Le(INT32_MAX) + packed, 8},
        {"inflates to fewer bytes", int32Le(int32_t(packed.size())) + int32Le(3001) + packed, -1},
        {"inflates to more bytes", int32Le(int32_t(packed.size())) + int32Le(2999) + packed, -1},
        {"corrupt zlib stream", int32Le(int32_t(corrupt.size())) + int32Le(3000) + corrupt, -1},
        {"not zlib at all", int32Le(8) + int32Le(100) + hex("0001020304050607"), -1},
        {"header cut short", hex("0400"), -1},
        {"unpacked length missing", int32Le(4), -1},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.name);
        gdrFile in;
        openOver(in, c.bytes);
        gdrCountedBlock<uint8_t> block;
        fillBlock(block, hex("0102030405"));
        block.counter = 9;
        EXPECT_FALSE(block.read(in));
        EXPECT_EQ(block.byteSize(), 0);
        EXPECT_EQ(block.bytes(), nullptr);
        EXPECT_EQ(block.counter, 0);
        if (c.positionAfter >= 0) {
            EXPECT_EQ(in.tell(), c.positionAfter);
        }
    }
}

// Step 100 gives capacity beyond the 12 bytes used, but the record stores only the 12 used bytes.
TEST_F(MemBlockFiles, GrowBufferRecordsHoldTheUsedPartOnly) {
    gdrGrowBuffer<uint8_t> grow;
    grow.setStep(100);
    const QByteArray data = hex("0102030405060708090a0b0c");
    grow.append(data.constData(), 12);
    ASSERT_GT(grow.capacity(), 12);
    EXPECT_EQ(written([&](gdrFile& f) { return grow.write(f); }), hex("0c000000ffffffff") + data);
    // After writing, capacity equals the used size of 12, so the next append has to grow the
    // storage.
    EXPECT_EQ(grow.byteSize(), 12);
    EXPECT_EQ(grow.capacity(), 12);
    // The next append grows again from the used size and keeps the contents.
    EXPECT_EQ(grow.append(data.constData(), 4), 12);
    EXPECT_EQ(blockBytes(grow), data + data.left(4));
}

// --- storage -------------------------------------------------------------

TEST(MemBlock, CountsWholeElements) {
    // 100 bytes of 40-byte elements count as 2 whole elements, with 20 bytes left over, while
    // byteSize() stays 100.
    struct Forty {
        char bytes[40];
    };
    gdrMemBlock<Forty> block;
    ASSERT_NE(block.alloc(100), nullptr);
    EXPECT_EQ(block.count(), 2);
    EXPECT_EQ(block.byteSize(), 100);
    // INT32_MAX/20 is 107374182 elements, which at 40 bytes each is 4294967280 bytes; that is too
    // large, so the allocation returns null.
    EXPECT_EQ(block.allocElements(INT32_MAX / 20), nullptr); // byte size beyond 32 bits
}

TEST(MemBlock, ExtendAndResizeKeepTheContents) {
    gdrMemBlock<uint8_t> block;
    // A negative extend on an empty block allocates nothing.
    EXPECT_EQ(block.extend(-1), nullptr);
    EXPECT_EQ(block.bytes(), nullptr);
    auto* first = static_cast<uint8_t*>(block.extend(3));
    ASSERT_EQ(first, block.bytes());
    std::memcpy(first, "abc", 3);
    auto* added = static_cast<uint8_t*>(block.extend(2));
    ASSERT_EQ(added, block.bytes() + 3);
    std::memcpy(added, "de", 2);
    EXPECT_EQ(blockBytes(block), QByteArray("abcde"));
    // Growing from 5 to 8 bytes returns the old end at offset 5.
    EXPECT_EQ(block.resize(8), block.bytes() + 5);
    EXPECT_EQ(block.byteSize(), 8);
    block.resize(2);
    EXPECT_EQ(blockBytes(block), QByteArray("ab"));
}

TEST(MemBlock, CountedBlockClearsItsCounter) {
    // The counter starts at 0; resize leaves it alone, while alloc and clear reset it.
    gdrCountedBlock<int16_t> block;
    EXPECT_EQ(block.counter, 0);
    block.counter = 5;
    block.resize(0); // resizing never clears
    EXPECT_EQ(block.counter, 5);
    ASSERT_NE(block.alloc(4), nullptr); // alloc clears first
    EXPECT_EQ(block.counter, 0);
    block.counter = 3;
    EXPECT_TRUE(block.clear());
    EXPECT_EQ(block.counter, 0);
    EXPECT_EQ(block.bytes(), nullptr);
}

TEST(GrowBuffer, AppendReturnsTheOldUsedSize) {
    // atOffset(-1) is null both before any storage exists and later on.
    gdrGrowBuffer<uint8_t> grow;
    EXPECT_EQ(grow.atOffset(-1), nullptr);
    grow.setStep(16);
    EXPECT_EQ(grow.append(nullptr, 0), 0); // allocates a step, uses nothing
    EXPECT_GE(grow.capacity(), 16);
    EXPECT_EQ(grow.used(), 0);
    EXPECT_EQ(grow.append("0123456789ab", 12), 0);
    EXPECT_EQ(grow.capacity(), 16);
    // 12 + 4 is not below 16: grows by at least max(step, 4).
    EXPECT_EQ(grow.append(nullptr, 4), 12);
    EXPECT_GE(grow.capacity(), 32);
    EXPECT_EQ(grow.used(), 16);
    // Fills the four bytes that append(nullptr, 4) reserved without writing.
    std::memcpy(grow.atOffset(12), "cdef", 4);
    EXPECT_EQ(grow.append("g", 1), 16);
    EXPECT_EQ(blockBytes(grow), QByteArray("0123456789abcdefg"));
    EXPECT_EQ(grow.atOffset(-1), nullptr);
}

TEST(GrowBuffer, LargeAppendsGrowByAtLeastTheirOwnSize) {
    // No step is set, so the buffer grows by at least each append's own size.
    gdrGrowBuffer<int32_t> grow; // step: one element
    const QByteArray big = samplePayload(10000);
    EXPECT_EQ(grow.append(big.constData(), 10000), 0);
    EXPECT_GE(grow.capacity(), 10000);
    EXPECT_EQ(grow.count(), 2500);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(grow.appendValue(int32_t(i)), 10000 + 4 * i);
    // at() takes an element index: the 10000 bytes make 2500 int32 elements, so value 999 is
    // element 3499.
    EXPECT_EQ(*grow.at(2500 + 999), 999);
    EXPECT_EQ(blockBytes(grow).left(10000), big);
    // A size past 32-bit range returns -1 and leaves the used size at 10000 + 4000 = 14000.
    EXPECT_EQ(grow.append(nullptr, uint32_t(INT32_MAX)), -1); // beyond 32-bit sizes
    EXPECT_EQ(grow.used(), 14000);
}

TEST(GrowBuffer, AllocClearAndResizeKeepUsedInsideTheStorage) {
    gdrGrowBuffer<uint8_t> grow;
    // alloc() marks every allocated byte as used; clear() gives back the storage, so capacity
    // drops to 0.
    ASSERT_NE(grow.alloc(20), nullptr);
    EXPECT_EQ(grow.used(), 20);
    grow.resize(8);
    EXPECT_EQ(grow.byteSize(), 8);
    EXPECT_TRUE(grow.clear());
    EXPECT_EQ(grow.used(), 0);
    EXPECT_EQ(grow.capacity(), 0);
}

} // namespace
