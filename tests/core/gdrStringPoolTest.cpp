/*
 * Tests gdrOffsetArray, a growable array of 32-bit values with raw and zlib-packed records, and
 * gdrStringPool. The pool interns NUL-terminated texts into one block of characters and indexes
 * their offsets in 256 buckets chosen by the first byte. Each record in a file is a length word A,
 * then a word B (-1 for raw data, otherwise the unpacked size), then the payload. A pool file is
 * the 256 bucket records followed by the character record. The helpers build such bytes by hand,
 * the PoolFiles fixture writes and reads files in a temporary directory, and malformed files must
 * fail to load and leave the pool empty.
 */
#include "core/gdrStringPool.h"
#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrOffsetArray.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Low byte first: 12 becomes 0c 00 00 00.
QByteArray int32Le(int32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// A raw memory-block record of the given payload.
QByteArray rawRecord(const QByteArray& payload) {
    // The length word, then -1, the B value of a payload stored unpacked.
    return int32Le(int32_t(payload.size())) + int32Le(-1) + payload;
}

QByteArray offsetsRecord(const std::vector<int32_t>& offsets) {
    QByteArray payload;
    for (int32_t v : offsets)
        payload += int32Le(v);
    return rawRecord(payload);
}

// A raw pool file: the listed buckets, every other one empty, then the
// characters.
QByteArray poolFile(const std::map<int, std::vector<int32_t>>& buckets, const QByteArray& chars) {
    // Buckets missing from the map get the empty record 00000000ffffffff, so the file always has
    // 256 bucket records.
    QByteArray file;
    for (int b = 0; b < 256; ++b) {
        const auto it = buckets.find(b);
        file += offsetsRecord(it == buckets.end() ? std::vector<int32_t>{} : it->second);
    }
    return file + rawRecord(chars);
}

class PoolFiles : public ::testing::Test {
protected:
    // Engine path of a file in the temporary directory; valid for the test's life.
    const char* path(const char* name) {
        // Encodes the path with gdrCodec::fromUnicode and keeps the bytes per name in m_paths, so
        // the returned pointer outlives this call.
        QByteArray& p = m_paths[name];
        p = gdrCodec::fromUnicode(m_dir.filePath(QString::fromLatin1(name)));
        return p.constData();
    }

    QByteArray fileBytes(const char* name) const {
        QFile disk(m_dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(disk.open(QIODevice::ReadOnly));
        return disk.readAll();
    }

    const char* putFile(const char* name, const QByteArray& bytes) {
        QFile disk(m_dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(disk.write(bytes), bytes.size());
        return path(name);
    }

    // What a writer puts on a fresh stream.
    QByteArray written(const std::function<bool(gdrFile&)>& writer) {
        // Reopens out.bin for writing on each call, so the bytes returned are only this writer's.
        gdrBinFile file;
        EXPECT_TRUE(file.openWrite(path("out.bin")));
        EXPECT_TRUE(writer(file));
        EXPECT_TRUE(file.closeFile());
        return fileBytes("out.bin");
    }

    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_paths;
};

// --- offset array ---

std::vector<int32_t> values(const gdrOffsetArray& array) {
    // at(i) returns a pointer into the array, which is dereferenced here.
    std::vector<int32_t> out;
    for (int32_t i = 0; i < array.count(); ++i)
        out.push_back(*array.at(i));
    return out;
}

// An index from 0 to count inserts before that slot, and any negative or larger index appends. For
// {5, 7}, index 1 gives {5, 9, 7}, and both 99 and -5 give {5, 7, 9}.
TEST(gdrOffsetArray, InsertAtOpensTheSlotBeforeTheIndexOrAppends) {
    struct Case {
        std::vector<int32_t> start;
        int32_t index;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{}, -1, {9}},
        {{}, 0, {9}},
        {{5, 7}, 0, {9, 5, 7}},
        {{5, 7}, 1, {5, 9, 7}},
        {{5, 7}, 2, {5, 7, 9}},
        {{5, 7}, 99, {5, 7, 9}},
        {{5, 7}, -5, {5, 7, 9}},
        // 4 x index wraps to 4 in 32 bits; it still appends.
        {{5, 7}, 0x40000001, {5, 7, 9}},
    };
    for (const Case& c : cases) {
        gdrOffsetArray array;
        for (int32_t v : c.start)
            ASSERT_NE(array.append(v), nullptr);
        int32_t* slot = array.insertAt(c.index);
        ASSERT_NE(slot, nullptr);
        *slot = 9;
        EXPECT_EQ(values(array), c.expected) << "index " << c.index;
        // byteSize stays at four bytes per value after every insert.
        EXPECT_EQ(array.byteSize(), 4 * array.count());
    }
}

// 5000 inserts with a step of 8192. Every third value goes to the front and shifts all the others,
// and the rest are appended, so the growths must carry every value along.
TEST(gdrOffsetArray, KeepsValuesAcrossManyGrowths) {
    gdrOffsetArray array;
    array.setGrowStep(8192);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 5000; ++i) {
        *array.insertAt(i % 3 == 0 ? 0 : -1) = i;
        expected.insert(i % 3 == 0 ? expected.begin() : expected.end(), i);
    }
    EXPECT_EQ(values(array), expected);
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.byteSize(), 0);
}

// Raw {1} is A=4, B=-1 and then the value. Swapped, A and the value are big-endian, while B reads
// ffffffff in either order. An empty array writes the same eight bytes raw or packed, swapped or
// not.
TEST_F(PoolFiles, OffsetArrayRecordsHaveFixedBytes) {
    gdrOffsetArray one;
    one.append(1);
    gdrOffsetArray empty;
    const QByteArray emptyRecord = QByteArray::fromHex("00000000ffffffff");
    EXPECT_EQ(written([&](gdrFile& f) { return one.writeRaw(f, false); }),
              QByteArray::fromHex("04000000ffffffff01000000"));
    EXPECT_EQ(written([&](gdrFile& f) { return one.writeRaw(f, true); }),
              QByteArray::fromHex("00000004ffffffff00000001"));
    EXPECT_EQ(values(one), std::vector<int32_t>{1}) << "swapping works on a copy";
    for (bool swapped : {false, true}) {
        EXPECT_EQ(written([&](gdrFile& f) { return empty.writeRaw(f, swapped); }), emptyRecord);
        EXPECT_EQ(written([&](gdrFile& f) { return empty.writePacked(f, swapped); }), emptyRecord);
    }

    // Packed: A is the zlib length, B the used bytes, both swapped on request.
    const QByteArray packed = written([&](gdrFile& f) { return one.writePacked(f, false); });
    const QByteArray packedSwapped = written([&](gdrFile& f) { return one.writePacked(f, true); });
    // The packed record must be longer than its 8-byte header; A is the length of the zlib stream
    // that follows, and B is 4, the unpacked size.
    ASSERT_GT(packed.size(), 8);
    const QByteArray stream = packed.mid(8);
    EXPECT_EQ(packed.left(8), int32Le(int32_t(stream.size())) + int32Le(4));
    EXPECT_EQ(packedSwapped.mid(4, 4), QByteArray::fromHex("00000004"));
    // Inflating the stream must give back the four native bytes of the value 1.
    uLongf length = 4;
    uint8_t inflated[4] = {};
    ASSERT_EQ(uncompress(inflated, &length, reinterpret_cast<const Bytef*>(stream.constData()),
                         uLong(stream.size())),
              Z_OK);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(inflated), 4), int32Le(1));
}

TEST_F(PoolFiles, OffsetArrayReadsNativeRecordsOnly) {
    gdrOffsetArray source;
    for (int32_t v : {3, -2, 70000})
        source.append(v);
    // Three records back to back: native raw, native packed and swapped raw. Each read below takes
    // the next one.
    written([&](gdrFile& f) {
        return source.writeRaw(f, false) && source.writePacked(f, false) &&
               source.writeRaw(f, true);
    });
    gdrBinFile in;
    ASSERT_TRUE(in.openRead(path("out.bin")));
    gdrOffsetArray raw;
    gdrOffsetArray packed;
    gdrOffsetArray swapped;
    EXPECT_TRUE(raw.read(in));
    EXPECT_TRUE(packed.read(in));
    EXPECT_FALSE(swapped.read(in)) << "A reads as 0x0C000000, beyond the stream";
    EXPECT_EQ(values(raw), values(source));
    EXPECT_EQ(values(packed), values(source));
    EXPECT_EQ(swapped.count(), 0);
}

TEST_F(PoolFiles, OffsetArrayReadDropsAPartialValue) {
    // A 5-byte payload, the value 7 plus one stray byte, followed by a record header with A=0 and
    // B=5.
    const QByteArray records =
        rawRecord(int32Le(7) + QByteArray(1, 'x')) + QByteArray::fromHex("00000000"
                                                                         "05000000");
    gdrBinFile in;
    ASSERT_TRUE(in.openRead(putFile("partial.bin", records)));
    gdrOffsetArray array;
    // The stray byte is dropped, leaving one value and a byteSize of 4.
    ASSERT_TRUE(array.read(in));
    EXPECT_EQ(values(array), std::vector<int32_t>{7});
    EXPECT_EQ(array.byteSize(), 4);
    *array.insertAt(-1) = 8;
    EXPECT_EQ(values(array), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(array.read(in)) << "A = 0 reads as empty whatever B holds";
    EXPECT_EQ(array.count(), 0);
}

// --- string pool ---

TEST(gdrStringPool, InternStoresEachTextOnceInOrderOfArrival) {
    gdrStringPool pool;
    EXPECT_EQ(pool.find("Bern"), -1);
    EXPECT_FALSE(pool.isModified());
    // Offsets are byte positions in the character block: "Bern" and its NUL take 0 to 4, so
    // "Basel" starts at 5.
    EXPECT_EQ(pool.intern("Bern"), 0);
    EXPECT_EQ(pool.intern("Basel"), 5);
    EXPECT_EQ(pool.intern("Bern"), 0);
    EXPECT_EQ(pool.count(), 2);
    // textBytes counts both texts with their NULs: 5 + 6 = 11.
    EXPECT_EQ(pool.textBytes(), 11);
    EXPECT_EQ(pool.byteSize(), 11 + 8);
    EXPECT_TRUE(pool.isModified());
    EXPECT_EQ(pool.find("Basel"), 5);
    EXPECT_TRUE(pool.contains("Bern"));
    EXPECT_FALSE(pool.contains("Ber"));
    EXPECT_STREQ(pool.textAt(5), "Basel");
    EXPECT_STREQ(pool.textAt(7), "sel") << "any offset inside the characters names a text";

    // A null text interns as the empty text, at the next free offset (11 here), and counts as a
    // third text.
    const int32_t empty = pool.intern(nullptr);
    EXPECT_EQ(pool.intern(""), empty);
    EXPECT_EQ(pool.find(nullptr), empty);
    EXPECT_EQ(pool.count(), 3);

    // clear empties the pool and resets the modified flag, so offsets start again at 0.
    EXPECT_TRUE(pool.clear());
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.byteSize(), 0);
    EXPECT_FALSE(pool.isModified());
    EXPECT_EQ(pool.find("Bern"), -1);
    EXPECT_EQ(pool.intern("Chur"), 0);
}

TEST(gdrStringPool, InternTakesTheTailOfAStoredTextWhileTheCharactersMove) {
    gdrStringPool pool;
    pool.setGrowStep(1); // every new text moves the characters
    pool.intern("Bern");
    pool.intern("Basel");
    // The argument points into the pool's own characters ("sel" inside "Basel") while interning
    // moves them. The text still arrives whole, as a new entry at 11 rather than reusing offset 7.
    const int32_t offset = pool.intern(pool.textAt(7));
    EXPECT_EQ(offset, 11);
    EXPECT_STREQ(pool.textAt(offset), "sel");
    EXPECT_EQ(pool.find("sel"), 11);
}

TEST(gdrStringPool, TheWalkVisitsBucketsInOrderAndTextsSorted) {
    struct Case {
        const char* what;
        std::vector<const char*> added;
        std::vector<std::string> walked;
    };
    // 'Z' (90) sorts before the 'a' bucket. "a\xE9" comes after "az" because 0xE9, taken unsigned,
    // is above 'z', and "\xFF" falls in the last bucket.
    const Case cases[] = {
        {"empty pool", {}, {}},
        {"the empty text lives in bucket 0", {"b", "", "a"}, {"", "a", "b"}},
        {"sorted within a bucket, not by arrival",
         {"ab", "aa", "b", "az"},
         {"aa", "ab", "az", "b"}},
        {"unsigned bytes: 233 after 'z', 255 last",
         {"\xFF", "a\xE9", "az", "Z"},
         {"Z", "az", "a\xE9", "\xFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdrStringPool pool;
        for (const char* text : c.added)
            ASSERT_GE(pool.intern(text), 0);
        std::vector<std::string> walked;
        // walkFirst, walkAtEnd and walkNext move a cursor that walkText and walkOffset read; every
        // text walked must find its own offset.
        for (pool.walkFirst(); !pool.walkAtEnd(); pool.walkNext()) {
            ASSERT_EQ(pool.find(pool.walkText()), pool.walkOffset());
            walked.emplace_back(pool.walkText());
        }
        EXPECT_EQ(walked, c.walked);
        // At the end the offset is -1 and the text is empty.
        EXPECT_EQ(pool.walkOffset(), -1);
        EXPECT_STREQ(pool.walkText(), "");
        pool.walkNext();
        EXPECT_TRUE(pool.walkAtEnd()) << "stays at the end";
    }
}

TEST(gdrStringPool, TextsAddedOrClearedDuringAWalkAreNotVisited) {
    gdrStringPool pool;
    pool.intern("b");
    pool.intern("d");
    // The walk starts before "c" is added, so "c" is not visited although it sorts between "b" and
    // "d".
    pool.walkFirst();
    pool.intern("c");
    std::vector<std::string> walked;
    for (; !pool.walkAtEnd(); pool.walkNext())
        walked.emplace_back(pool.walkText());
    EXPECT_EQ(walked, (std::vector<std::string>{"b", "d"}));
    pool.walkFirst();
    // Clearing during a walk ends it.
    pool.clear();
    EXPECT_TRUE(pool.walkAtEnd());
    EXPECT_EQ(pool.walkOffset(), -1);
}

TEST(gdrStringPool, TextAtOfAnInvalidOffsetIsEmpty) {
    gdrStringPool pool;
    EXPECT_STREQ(pool.textAt(0), "");
    pool.intern("Ulm");
    // "Ulm" takes 0 to 3, so 4 and 5 lie past the block; negative and extreme offsets must also
    // return an empty text rather than null.
    for (int32_t offset : {-1, -7, 4, 5, INT32_MAX, INT32_MIN}) {
        const char* text = pool.textAt(offset);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "") << offset;
    }
    EXPECT_STREQ(pool.textAt(3), "") << "the NUL of the last text";
}

// Bucket 0 holds the empty text; bucket 'a' sorts in unsigned byte order
// ("a\xE9" after "az"); the characters keep the order of arrival.
TEST_F(PoolFiles, RawPoolFileHasFixedBytes) {
    gdrStringPool pool;
    // Each two-letter text takes three bytes, so they land at 0, 3, 6 and 9. The empty text takes
    // the single byte at 12, and "b" starts at 13.
    EXPECT_EQ(pool.intern("ab"), 0);
    EXPECT_EQ(pool.intern("aa"), 3);
    EXPECT_EQ(pool.intern("a\xE9"), 6);
    EXPECT_EQ(pool.intern("az"), 9);
    EXPECT_EQ(pool.intern(""), 12);
    EXPECT_EQ(pool.intern("b"), 13);
    ASSERT_TRUE(pool.save(path("pool.str"), false));

    QByteArray expected;
    for (int b = 0; b < 256; ++b) {
        // Bucket 0 holds the empty text at 12. Bucket 'a' has A=16 for four offsets in sorted
        // order: aa 3, ab 0, az 9, a\xE9 6. Bucket 'b' holds 13.
        if (b == 0)
            expected += QByteArray::fromHex("04000000ffffffff"
                                            "0c000000");
        else if (b == 'a')
            expected += QByteArray::fromHex("10000000ffffffff"
                                            "03000000"
                                            "00000000"
                                            "09000000"
                                            "06000000");
        else if (b == 'b')
            expected += QByteArray::fromHex("04000000ffffffff"
                                            "0d000000");
        else
            expected += QByteArray::fromHex("00000000ffffffff");
    }
    // Fifteen characters in order of arrival.
    expected += QByteArray::fromHex("0f000000ffffffff"
                                    "616200"
                                    "616100"
                                    "61e900"
                                    "617a00"
                                    "00"
                                    "6200");
    EXPECT_EQ(fileBytes("pool.str"), expected);
    EXPECT_EQ(pool.fileName(), path("pool.str"));

    // The swapped form: header words and offsets big-endian, characters as they are.
    ASSERT_TRUE(pool.saveSwapped(path("swapped.str"), false));
    const QByteArray swapped = fileBytes("swapped.str");
    ASSERT_EQ(swapped.size(), expected.size());
    // Bucket 0 takes 12 bytes and buckets 1 to 'a'-1 take 8 each, so bucket 'a' starts at 12 + 8 *
    // ('a' - 1).
    EXPECT_EQ(swapped.left(12), QByteArray::fromHex("00000004ffffffff0000000c"));
    EXPECT_EQ(swapped.mid(12 + 8 * ('a' - 1), 24),
              QByteArray::fromHex("00000010ffffffff00000003000000000000000900000006"));
    // The last 23 bytes are the swapped header with A=15, followed by the fifteen unchanged
    // characters.
    EXPECT_EQ(swapped.right(23), QByteArray::fromHex("0000000fffffffff") + expected.right(15));

    gdrStringPool reader;
    EXPECT_FALSE(reader.load(path("swapped.str"))) << "only native files read back";
    EXPECT_EQ(reader.count(), 0);
}

// Texts of 0 to 6 bytes, each byte from 'a' to 'e' or, one time in four, from 0x80 to 0xFF. Texts
// often repeat and share buckets, and high bytes test the unsigned order; no byte is NUL.
std::vector<std::string> randomTexts(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        std::string text;
        const int length = int(rng() % 7);
        for (int k = 0; k < length; ++k)
            text += char(rng() % 4 == 0 ? 0x80 + rng() % 128 : 'a' + rng() % 5);
        texts.push_back(text);
    }
    return texts;
}

// Loading checks the order of every bucket, so a pool that reloads has
// sorted buckets; offsets and count survive.
TEST_F(PoolFiles, SaveAndLoadKeepEveryOffset) {
    const std::vector<std::string> texts = randomTexts(4000, 11);
    for (bool packed : {false, true}) {
        gdrStringPool pool;
        std::map<std::string, int32_t> offsets;
        for (const std::string& text : texts) {
            const int32_t offset = pool.intern(text.c_str());
            ASSERT_GE(offset, 0);
            // emplace keeps the first offset seen for each text; interning a text again returns
            // that same offset.
            offsets.emplace(text, offset);
        }
        ASSERT_TRUE(pool.save(path("pool.str"), packed));

        gdrStringPool loaded;
        ASSERT_TRUE(loaded.load(path("pool.str"))) << "packed " << packed;
        // The loaded count equals the number of distinct texts.
        EXPECT_EQ(loaded.count(), int32_t(offsets.size()));
        EXPECT_EQ(loaded.textBytes(), pool.textBytes());
        EXPECT_FALSE(loaded.isModified());
        for (const auto& [text, offset] : offsets) {
            EXPECT_EQ(loaded.find(text.c_str()), offset);
            EXPECT_EQ(loaded.textAt(offset), text);
        }
    }
}

// Texts added after a load or a save are merged into their buckets when the
// pool is written: the file is the one of a pool built in one go.
TEST_F(PoolFiles, WritingAfterMoreTextsGivesTheSameFile) {
    const std::vector<std::string> texts = randomTexts(3000, 5);
    // The ranges 0-1000, 500-2000 and 1500-end overlap, so part of each batch is already in the
    // pool, whether it came from a load or from an earlier intern.
    const auto internAll = [](gdrStringPool& pool, auto first, auto last) {
        for (auto it = first; it != last; ++it)
            pool.intern(it->c_str());
    };
    gdrStringPool direct;
    internAll(direct, texts.begin(), texts.end());
    ASSERT_TRUE(direct.save(path("direct.str"), false));

    gdrStringPool stepwise;
    internAll(stepwise, texts.begin(), texts.begin() + 1000);
    ASSERT_TRUE(stepwise.save(path("step.str"), false));
    gdrStringPool reloaded;
    ASSERT_TRUE(reloaded.load(path("step.str")));
    internAll(reloaded, texts.begin() + 500, texts.begin() + 2000);
    // This save is packed, the final one raw; only the final bytes are compared.
    ASSERT_TRUE(reloaded.save(path("step.str"), true));
    internAll(reloaded, texts.begin() + 1500, texts.end());
    // Offsets must match the one-go build even before the final save, since both pools store
    // characters in arrival order.
    for (const std::string& text : texts)
        ASSERT_EQ(reloaded.find(text.c_str()), direct.find(text.c_str()));
    ASSERT_TRUE(reloaded.save(path("step.str"), false));

    EXPECT_EQ(fileBytes("step.str"), fileBytes("direct.str"));
    EXPECT_EQ(reloaded.count(), direct.count());
}

TEST_F(PoolFiles, HostileFilesFailAndLeaveThePoolEmpty) {
    // Bucket 'a' has "ab" at 0 and bucket 'b' has "b" at 3, over the five characters "ab\0b\0".
    const QByteArray valid = poolFile({{'a', {0}}, {'b', {3}}}, QByteArray("ab\0b\0", 5));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The character record of valid is 8 + 5 = 13 bytes, so dropping 13 removes it entirely. An
    // offset of 5 equals the character count. In "wrong bucket", "ab" is filed under 'b'. In "out
    // of order", "ab" comes before "aa".
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"bucket records cut short", valid.left(100 * 8)},
        {"character record missing", valid.left(valid.size() - 13)},
        {"character record cut short", valid.left(valid.size() - 2)},
        {"negative stored length", int32Le(-4) + int32Le(-1) + valid.mid(8)},
        {"packed record that does not inflate",
         int32Le(4) + int32Le(16) + QByteArray("junk") + valid.mid(8)},
        {"characters without a final NUL", poolFile({{'a', {0}}}, QByteArray("ab"))},
        {"offset at the end of the characters",
         poolFile({{'a', {0}}, {'b', {5}}}, QByteArray("ab\0b\0", 5))},
        {"negative offset", poolFile({{'a', {-1}}}, QByteArray("ab\0", 3))},
        {"offsets without characters", poolFile({{'a', {0}}}, QByteArray())},
        {"offset in the wrong bucket", poolFile({{'b', {0}}}, QByteArray("ab\0", 3))},
        {"bucket out of order", poolFile({{'a', {0, 3}}}, QByteArray("ab\0aa\0", 6))},
        {"text twice in a bucket", poolFile({{'a', {0, 3}}}, QByteArray("ab\0ab\0", 6))},
        {"same offset twice", poolFile({{'a', {0, 0}}}, QByteArray("ab\0", 3))},
    };
    for (const Case& c : cases) {
        gdrStringPool pool;
        // Interning "old" first shows that a failed load also discards what the pool held before.
        pool.intern("old");
        EXPECT_FALSE(pool.load(putFile("bad.str", c.bytes))) << c.what;
        EXPECT_EQ(pool.count(), 0) << c.what;
        EXPECT_EQ(pool.byteSize(), 0) << c.what;
        EXPECT_EQ(pool.find("old"), -1) << c.what;
        EXPECT_EQ(pool.find("ab"), -1) << c.what;
        EXPECT_STREQ(pool.textAt(0), "") << c.what;
        // The file name is recorded even when the load fails.
        EXPECT_EQ(pool.fileName(), path("bad.str")) << c.what;
    }

    gdrStringPool pool;
    ASSERT_TRUE(pool.load(putFile("good.str", valid)));
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.find("b"), 3);
    // After the load, new texts go behind the five existing bytes.
    EXPECT_EQ(pool.intern("ba"), 5);
}

TEST_F(PoolFiles, UnusedTextsAndSuffixOffsetsLoad) {
    // "xyz" is in no bucket; bucket 'y' names the tail of it.
    gdrStringPool pool;
    // Bucket 'y' offset 1 names "yz" inside "xyz". "xyz" itself is in no bucket, so interning it
    // appends at 4 rather than reusing 0.
    ASSERT_TRUE(pool.load(putFile("pool.str", poolFile({{'y', {1}}}, QByteArray("xyz\0", 4)))));
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.find("yz"), 1);
    EXPECT_EQ(pool.find("xyz"), -1);
    EXPECT_EQ(pool.intern("xyz"), 4);
}

TEST_F(PoolFiles, MissingFileLeavesThePoolAsItWas) {
    gdrStringPool pool;
    pool.intern("Linz");
    // A missing file leaves the contents untouched, unlike a malformed one, but still records the
    // name.
    EXPECT_FALSE(pool.load(path("missing.str")));
    EXPECT_EQ(pool.find("Linz"), 0);
    EXPECT_EQ(pool.fileName(), path("missing.str"));
}

TEST_F(PoolFiles, SaveReportsAFileThatCannotBeWritten) {
    gdrStringPool pool;
    pool.intern("Graz");
    // The directory does not exist, so both saves fail and the target is not taken as the file
    // name.
    const char* target = path("no-such-dir/pool.str");
    EXPECT_FALSE(pool.save(target, false));
    EXPECT_FALSE(pool.saveSwapped(target, true));
    EXPECT_FALSE(pool.fileName() == target);
}

TEST_F(PoolFiles, PoolFileKeepsTheLoadedFlag) {
    // isLoaded is set by a successful load and cleared by a failed load or by clear.
    gdrStringPoolFile file;
    EXPECT_FALSE(file.isLoaded());
    // The empty text interned first takes offset 0, so "Wien" starts at 1.
    EXPECT_EQ(file.intern(""), 0);
    EXPECT_EQ(file.intern("Wien"), 1);
    EXPECT_TRUE(file.isModified());
    ASSERT_TRUE(file.save(path("swapped.str"), false, true));
    // The swapped file begins with big-endian 4, the A of bucket 0, which holds the one offset of
    // the empty text.
    EXPECT_EQ(fileBytes("swapped.str").left(4), QByteArray::fromHex("00000004"));
    ASSERT_TRUE(file.save(path("native.str"), true, false));

    gdrStringPoolFile loaded;
    ASSERT_TRUE(loaded.load(path("native.str")));
    EXPECT_TRUE(loaded.isLoaded());
    EXPECT_FALSE(loaded.isModified());
    EXPECT_EQ(loaded.find("Wien"), 1);
    EXPECT_STREQ(loaded.textAt(1), "Wien");

    // Loading the swapped file fails and drops the loaded flag.
    EXPECT_FALSE(loaded.load(path("swapped.str")));
    EXPECT_FALSE(loaded.isLoaded());
    ASSERT_TRUE(loaded.load(path("native.str")));
    loaded.clear();
    EXPECT_FALSE(loaded.isLoaded());
    EXPECT_EQ(loaded.pool().count(), 0);
}

} // namespace
