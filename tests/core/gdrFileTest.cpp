/*
 * Google Test checks for gdrFile and gdrBinFile, run against real files in a fresh temporary
 * directory for each test. The FileTest fixture writes and reads its own files through QFile, so
 * the expected bytes never pass through the classes under test. Paths reach those classes as bytes
 * encoded by gdrCodec's current code page. The written helper runs a writer over a fresh out.bin
 * and returns what landed on disk, and openOver stores given bytes in in.bin and opens them for
 * reading. The tests cover opening and closing, positions, little- and big-endian values, strings
 * and lines, range copies and write failures.
 */
#include "core/gdrFile.h"
#include "core/gdrCodec.h"
#include "tests/fifoStandIn.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Turns hex digit text into raw bytes, so expected file contents can be written compactly: "0403"
// becomes the two bytes 0x04 0x03.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Counts the entries under /proc/self/fd, which are the process's open descriptors, so a test can
// check that a stream releases its descriptor. This only works on Linux.
qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

class FileTest : public ::testing::Test {
protected:
    QString osPath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // Encodes with whatever code page gdrCodec has at the time of the call. A test that changes
    // the code page must reset it so later paths encode as before.
    QByteArray path(const char* name) const { return gdrCodec::fromUnicode(osPath(name)); }

    // A failed ASSERT inside this void helper returns only from the helper, and the calling test
    // keeps running with its failure recorded.
    void put(const char* name, const QByteArray& bytes) const {
        QFile f(osPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray contents(const char* name) const {
        // A file that cannot be opened yields an empty array, so a missing output compares equal
        // to empty content.
        QFile f(osPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What a writer puts into a fresh file.
    QByteArray written(const std::function<bool(gdrBinFile&)>& writer) const {
        // Uses EXPECT rather than ASSERT because the helper returns a value. out.bin is reused on
        // every call, so the exact-bytes checks rely on openWrite starting it empty.
        gdrBinFile file;
        EXPECT_TRUE(file.openWrite(path("out.bin").constData()));
        EXPECT_TRUE(writer(file));
        // Closes before reading back because small writes can sit in a buffer until they are
        // flushed (see WritesReportTheirFailures).
        EXPECT_TRUE(file.closeFile());
        return contents("out.bin");
    }
    // Overwrites in.bin on every call, so each table case starts from only its own bytes.
    void openOver(gdrBinFile& file, const QByteArray& bytes) const {
        put("in.bin", bytes);
        ASSERT_TRUE(file.openRead(path("in.bin").constData()));
    }

    QTemporaryDir m_dir;
};

// --- opening and closing ---------------------------------------------------

TEST_F(FileTest, MissingFileFailsAndKeepsThePath) {
    // A failed open still records the requested text, so path() can report which file was meant.
    gdrFile file;
    const QByteArray missing = path("missing.bin");
    EXPECT_FALSE(file.openRead(missing.constData()));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.isWritable());
    EXPECT_STREQ(file.path(), missing.constData());
    EXPECT_FALSE(file.openRead(gdrCodec::fromUnicode(m_dir.path()).constData())); // a directory
}

// A FIFO would make the open wait for the other end, a device read may never
// end. (Writing to a device is allowed: see WritesReportTheirFailures.)
TEST_F(FileTest, OnlyRegularFilesOpen) {
    // The check at the end expects fifo.released() to stay zero; a nonzero count is reported as a
    // reader having waited on the FIFO.
    FifoStandIn fifo(osPath("fifo"));
    ASSERT_TRUE(fifo.isValid());
    const QByteArray fifoPath = path("fifo");
    // Each case pairs a path with a pointer to the open method under test. Writing to a device is
    // absent on purpose because it is allowed.
    const struct {
        const char* name;
        const char* path;
        bool (gdrFile::*open)(const char*);
    } cases[] = {
        {"FIFO read", fifoPath.constData(), &gdrFile::openRead},
        {"FIFO append", fifoPath.constData(), &gdrFile::openAppend},
        {"FIFO write", fifoPath.constData(), &gdrFile::openWrite},
        {"device read", "/dev/null", &gdrFile::openRead},
        {"device append", "/dev/null", &gdrFile::openAppend},
    };
    for (const auto& c : cases) {
        gdrFile file;
        // The parentheses are needed because .* binds more loosely than the call.
        EXPECT_FALSE((file.*c.open)(c.path)) << c.name;
        EXPECT_FALSE(file.isOpen()) << c.name;
        EXPECT_STREQ(file.path(), c.path) << c.name;
    }
    EXPECT_EQ(fifo.released(), 0) << "a reader waited on the FIFO";
}

// Opening a second file on the same object must close the first. After two openRead calls only one
// extra descriptor exists, and the read returns "bbbb" from the second file.
TEST_F(FileTest, ReopeningAndDestructionCloseTheStream) {
    put("a.bin", "aaaa");
    put("b.bin", "bbbb");
    const qsizetype before = openDescriptors();
    {
        gdrFile file;
        ASSERT_TRUE(file.openRead(path("a.bin").constData()));
        ASSERT_TRUE(file.openRead(path("b.bin").constData()));
        EXPECT_EQ(openDescriptors(), before + 1);
        char bytes[4];
        ASSERT_TRUE(file.read(bytes, 4));
        EXPECT_EQ(QByteArray(bytes, 4), QByteArray("bbbb"));

        // out is never closed explicitly, so the destructor alone must flush "cc" and release the
        // descriptor.
        gdrBinFile out;
        ASSERT_TRUE(out.openWrite(path("c.bin").constData()));
        ASSERT_TRUE(out.write("cc", 2));
        EXPECT_TRUE(out.isWritable());
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(contents("c.bin"), QByteArray("cc")); // flushed by the destructor
}

// On a closed object the reads report no position (-1), zero size and the end indicator set.
// Zero-length reads and writes succeed, and closing succeeds as well.
TEST_F(FileTest, ClosedStreamResults) {
    gdrFile closed;
    gdrFile other;
    char byte = 'x';
    EXPECT_EQ(closed.tell(), -1);
    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(closed.bytesLeft(), 0);
    EXPECT_TRUE(closed.atEnd());
    EXPECT_FALSE(closed.seek(0));
    EXPECT_FALSE(closed.seekRelative(0));
    EXPECT_FALSE(closed.seekFromEnd(0));
    EXPECT_TRUE(closed.read(&byte, 0));
    EXPECT_TRUE(closed.write(&byte, 0));
    EXPECT_FALSE(closed.read(&byte, 1));
    EXPECT_FALSE(closed.write(&byte, 1));
    EXPECT_FALSE(closed.readAt(0, &byte, 1));
    EXPECT_FALSE(closed.writeAt(0, &byte, 1));
    EXPECT_FALSE(closed.copyRange(0, 10, other, 0));
    // begin equals end, so the empty range succeeds before the stream is consulted, whereas 0..10
    // above fails.
    EXPECT_TRUE(closed.copyRange(10, 10, other, 0)); // nothing to copy
    EXPECT_TRUE(closed.closeFile());
}

// lock is refused whether or not the object is open, and it must not disturb the stream: the
// position stays 2 and a later write still appends, giving "abc".
TEST_F(FileTest, LockIsRefusedAndLeavesTheStreamAsItWas) {
    gdrBinFile closed;
    EXPECT_FALSE(closed.lock(true));
    EXPECT_FALSE(closed.isOpen());

    gdrBinFile file;
    ASSERT_TRUE(file.openWrite(path("l.bin").constData()));
    ASSERT_TRUE(file.write("ab", 2));
    for (bool exclusive : {true, false}) {
        EXPECT_FALSE(file.lock(exclusive));
        EXPECT_TRUE(file.isOpen());
        EXPECT_TRUE(file.isWritable());
        EXPECT_EQ(file.tell(), 2);
    }
    ASSERT_TRUE(file.write("c", 1));
    ASSERT_TRUE(file.closeFile());
    EXPECT_EQ(contents("l.bin"), QByteArray("abc"));
}

TEST_F(FileTest, PathsGoThroughTheResolver) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Data")));
    put("Data/Tile.BIN", "tile");
    gdrFile file;
    // The engine-style path uses backslashes and different letter case ("DATA", "tile.bin") from
    // the on-disk "Data/Tile.BIN". Opening succeeds with size 4, so the name is resolved
    // case-insensitively with the separators converted.
    const QByteArray enginePath = gdrCodec::fromUnicode(m_dir.path()) + "\\DATA\\tile.bin";
    ASSERT_TRUE(file.openRead(enginePath.constData()));
    EXPECT_EQ(file.size(), 4);
    EXPECT_STREQ(file.path(), enginePath.constData()); // the engine's text is kept
}

// --- positions -------------------------------------------------------------

TEST_F(FileTest, SeeksAndBytesLeft) {
    gdrBinFile file;
    // seekFromEnd(n) moves n bytes before the end. On these 10 bytes, seekFromEnd(4) gives
    // position 6 and bytesLeft 4.
    openOver(file, "0123456789");
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(file.bytesLeft(), 10);
    ASSERT_TRUE(file.seekFromEnd(0));
    EXPECT_EQ(file.tell(), 10);
    EXPECT_EQ(file.bytesLeft(), 0);
    EXPECT_FALSE(file.atEnd()); // only a read sets the end indicator
    ASSERT_TRUE(file.seekRelative(-1));
    char c = 0;
    ASSERT_TRUE(file.read(&c, 1));
    EXPECT_EQ(c, '9');
    // Reading past the end fails, and only this failure sets atEnd.
    EXPECT_FALSE(file.read(&c, 1));
    EXPECT_TRUE(file.atEnd());
    ASSERT_TRUE(file.seekFromEnd(4));
    EXPECT_EQ(file.bytesLeft(), 4);
    ASSERT_TRUE(file.readAt(2, &c, 1));
    EXPECT_EQ(c, '2');
    // readAt reads at the given offset and moves the stream: after one byte at offset 2 the
    // position is 3, so 10 - 3 = 7 bytes are left.
    EXPECT_EQ(file.bytesLeft(), 7);
    EXPECT_FALSE(file.seek(-1));
    // The negation of INT64_MIN does not fit in int64_t; the call must simply be refused.
    EXPECT_FALSE(file.seekRelative(INT64_MIN));
}

TEST_F(FileTest, PositionsBeyondFourGigabytes) {
    // far is 2^32 + 5 = 4294967301. Writing one byte there makes a sparse file of far + 1 bytes,
    // which only 64-bit offsets can reach.
    const int64_t far = (int64_t(1) << 32) + 5;
    {
        gdrFile file;
        ASSERT_TRUE(file.openWrite(path("sparse.bin").constData()));
        ASSERT_TRUE(file.writeAt(far, "z", 1));
        EXPECT_EQ(file.tell(), far + 1);
        // The test is skipped rather than failed when the file system cannot close a file this
        // large.
        if (!file.closeFile())
            GTEST_SKIP() << "the file system takes no sparse files this large";
    }
    gdrFile file;
    ASSERT_TRUE(file.openRead(path("sparse.bin").constData()));
    char c = 0;
    ASSERT_TRUE(file.readAt(far, &c, 1));
    EXPECT_EQ(c, 'z');
    // Seeking far + 1 bytes back from the end lands on position 0, so bytesLeft equals the whole
    // size.
    ASSERT_TRUE(file.seekFromEnd(far + 1));
    EXPECT_EQ(file.size(), far + 1);
    EXPECT_EQ(file.bytesLeft(), far + 1);
}

// An append stream reads at any offset, but every write goes to the end. writeAt(0) still adds "e"
// after "abcd", and a write directly after a read must work.
TEST_F(FileTest, AppendStreamsReadAnywhereAndWriteAtTheEnd) {
    put("log.bin", "abc");
    gdrFile file;
    ASSERT_TRUE(file.openAppend(path("log.bin").constData()));
    EXPECT_TRUE(file.isWritable());
    char bytes[8] = {};
    ASSERT_TRUE(file.readAt(1, bytes, 1));
    ASSERT_TRUE(file.write("d", 1)); // straight after a read
    ASSERT_TRUE(file.readAt(0, bytes, 4));
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("abcd"));
    // readAt(0, 4) leaves the position at 4, which is the end, so no bytes are left.
    EXPECT_EQ(file.bytesLeft(), 0);
    ASSERT_TRUE(file.writeAt(0, "e", 1)); // appended all the same
    EXPECT_TRUE(file.closeFile());
    EXPECT_EQ(contents("log.bin"), QByteArray("abcde"));
}

// --- typed values ----------------------------------------------------------

TEST_F(FileTest, ValuesGoOutLittleOrBigEndian) {
    const int8_t i8 = -2;
    const int16_t i16 = 0x0102;
    const int32_t i32 = 0x01020304;
    const int64_t i64 = 0x0102030405060708;
    const uint16_t u16 = 0xA1B2;
    const uint32_t u32 = 0xA1B2C3D4;
    const uint64_t u64 = 0xA1B2C3D4E5F60718;
    const uint8_t u8 = 0xEE;
    const float f = 1.0f;
    const double d = -2.0;
    struct Case {
        const char* name;
        std::function<bool(gdrBinFile&)> write;
        const char* bytes;
    };
    // Each case writes the value first little-endian and then big-endian, so the expected hex is
    // the little-endian bytes followed by the big-endian ones: int16 0x0102 gives 02 01 01 02.
    // One-byte values look the same either way. IEEE float 1.0 is 3f800000 and double -2.0 is
    // c000000000000000.
    const Case cases[] = {
        {"int8", [&](gdrBinFile& b) { return b.writeInt8(&i8) && b.writeInt8BE(&i8); }, "fefe"},
        {"uint8", [&](gdrBinFile& b) { return b.writeUInt8(&u8) && b.writeUInt8BE(&u8); }, "eeee"},
        {"int16", [&](gdrBinFile& b) { return b.writeInt16(&i16) && b.writeInt16BE(&i16); },
         "02010102"},
        {"uint16", [&](gdrBinFile& b) { return b.writeUInt16(&u16) && b.writeUInt16BE(&u16); },
         "b2a1a1b2"},
        {"int32", [&](gdrBinFile& b) { return b.writeInt32(&i32) && b.writeInt32BE(&i32); },
         "0403020101020304"},
        {"uint32", [&](gdrBinFile& b) { return b.writeUInt32(&u32) && b.writeUInt32BE(&u32); },
         "d4c3b2a1a1b2c3d4"},
        {"int64", [&](gdrBinFile& b) { return b.writeInt64(&i64) && b.writeInt64BE(&i64); },
         "08070605040302010102030405060708"},
        {"uint64", [&](gdrBinFile& b) { return b.writeUInt64(&u64) && b.writeUInt64BE(&u64); },
         "1807f6e5d4c3b2a1a1b2c3d4e5f60718"},
        {"float", [&](gdrBinFile& b) { return b.writeFloat(&f) && b.writeFloatBE(&f); },
         "0000803f3f800000"},
        {"double", [&](gdrBinFile& b) { return b.writeDouble(&d) && b.writeDoubleBE(&d); },
         "00000000000000c0c000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // written gives each case a fresh out.bin, so only that case's bytes are compared.
        EXPECT_EQ(written(c.write), hex(c.bytes));
    }
}

TEST_F(FileTest, ValuesAreReadAsStored) {
    gdrBinFile file;
    // 19 bytes read back in file order, little-endian. For example, 04030201 gives 0x01020304 and
    // feff gives int16 -2.
    openOver(file, hex("04030201"
                       "0807060504030201"
                       "ff"
                       "feff"
                       "0000803f"));
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    float f = 0;
    ASSERT_TRUE(file.readInt32(&i32) && file.readInt64(&i64) && file.readUInt8(&u8) &&
                file.readInt16(&i16) && file.readFloat(&f));
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(i64, 0x0102030405060708);
    EXPECT_EQ(u8, 0xFF);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(f, 1.0f);
    double d = 0;
    // All 19 bytes are consumed (4+8+1+2+4), so the 8-byte double cannot be read.
    EXPECT_FALSE(file.readDouble(&d)); // nothing left
}

TEST_F(FileTest, LittleEndianWordsReadInAnyMachineOrder) {
    gdrFile file;
    put("le.bin", hex("04030201feffffff0102"));
    ASSERT_TRUE(file.openRead(path("le.bin").constData()));
    int32_t value = 0;
    // Takes its target by reference. feffffff, read little-endian, is -2.
    ASSERT_TRUE(file.readInt32LE(value));
    EXPECT_EQ(value, 0x01020304);
    ASSERT_TRUE(file.readInt32LE(value));
    EXPECT_EQ(value, -2);
    EXPECT_FALSE(file.readInt32LE(value)) << "two bytes left";
    EXPECT_EQ(value, -2) << "a failed read leaves the value";
}

// --- strings and lines -----------------------------------------------------

TEST_F(FileTest, LengthPrefixedStringsCountTheBytesWritten) {
    EXPECT_EQ(written([](gdrBinFile& b) { return b.writeLenString(QString()); }), hex("00000000"));
    EXPECT_EQ(written([](gdrBinFile& b) { return b.writeLenString(u"\u00e4b"_s); }),
              hex("02000000e462"));
    EXPECT_EQ(written([](gdrBinFile& b) { return b.writeLenStringBE(u"\u00e4b"_s); }),
              hex("00000002e462"));
    // A code page with more than one byte per character.
    ASSERT_TRUE(gdrCodec::setCodePage("UTF-8"));
    const QByteArray utf8 = written([](gdrBinFile& b) { return b.writeLenString(u"\u00e4b"_s); });
    // The reset runs before the check, so a mismatch cannot leave UTF-8 active for later tests. In
    // UTF-8, ä becomes c3 a4, giving length 3.
    gdrCodec::reset();
    EXPECT_EQ(utf8, hex("03000000c3a462"));
}

TEST_F(FileTest, ReadLenStringChecksTheLength) {
    char buffer[8];
    struct Case {
        const char* name;
        const char* bytes;
        int32_t capacity;
        bool ok;
        const char* text;
        int64_t positionAfter;
    };
    // The capacity includes the terminator, so 7 bytes fill an 8-byte buffer and a length of 8 is
    // rejected. After a rejected or negative length the position is 4: the prefix is consumed but
    // the text is not. The trailing ff and 7a bytes show that reading stops at the stated length.
    // A position of -1 skips the position check.
    const Case cases[] = {
        {"text", "03000000616263ff", 8, true, "abc", 7},
        {"empty", "00000000", 8, true, "", 4},
        {"fills the buffer", "07000000616263646566677a", 8, true, "abcdefg", 11},
        {"one byte too long", "0800000061626364656667687a", 8, false, "", 4},
        {"negative", "ffffffff61", 8, false, "", 4},
        {"beyond the file", "0500000061", 8, false, "", -1},
        {"no length", "0500", 8, false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdrBinFile file;
        openOver(file, hex(c.bytes));
        // Filling with 'x' lets STREQ show that the function writes the terminator itself,
        // including the empty result on failure.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(file.readLenString(buffer, c.capacity), c.ok);
        EXPECT_STREQ(buffer, c.text);
        if (c.positionAfter >= 0) {
            EXPECT_EQ(file.tell(), c.positionAfter);
        }
    }
}

TEST_F(FileTest, ReadLineSplitsAtRunsOfTerminators) {
    struct Line {
        QString text;
        bool more;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Line> lines;
    };
    // Any run of CR, LF and NUL bytes ends one line, so "\r\n\r\n" yields no empty line, while a
    // leading LF yields one empty line. The result is true only when more bytes follow the run.
    // Bytes outside ASCII decode as Latin-1 in the default code page.
    const Case cases[] = {
        {"CR LF CR LF", "ab\r\n\r\ncd", {{u"ab"_s, true}, {u"cd"_s, false}}},
        {"leading LF", "\ncd", {{QString(), true}, {u"cd"_s, false}}},
        {"NUL and CR", QByteArray("a\0\rb\n", 5), {{u"a"_s, true}, {u"b"_s, false}}},
        {"last line ended", "ab\r\n", {{u"ab"_s, false}}},
        {"Latin-1 byte", "gr\xfc\xdf\n", {{u"gr\u00fc\u00df"_s, false}}},
        {"empty file", "", {{QString(), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdrBinFile file;
        openOver(file, c.bytes);
        for (const Line& expected : c.lines) {
            // Presetting "stale" shows that readLine replaces the output even when the line is
            // empty.
            QString line = u"stale"_s;
            EXPECT_EQ(file.readLine(line), expected.more);
            EXPECT_EQ(line, expected.text);
        }
    }
}

TEST_F(FileTest, ReadCStringStopsAtTheNul) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int32_t capacity;
        int32_t count;
        const char* text;
    };
    // The count is the number of characters before the NUL. It is 0 when the text does not fit in
    // capacity - 1 or has no NUL before the end, yet the buffer still holds what was read, cut to
    // capacity - 1 and terminated.
    const Case cases[] = {
        {"text", QByteArray("abc\0def", 7), 8, 3, "abc"},
        {"just fits", QByteArray("abcdefg\0", 8), 8, 7, "abcdefg"},
        {"too long", QByteArray("abcdefgh\0", 9), 8, 0, "abcdefg"},
        {"no NUL before the end", "abc", 8, 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdrBinFile file;
        openOver(file, c.bytes);
        char buffer[8];
        EXPECT_EQ(file.readCString(buffer, c.capacity), c.count);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(FileTest, LinesEndWithCrLf) {
    // A length of -1 writes up to the first NUL, and a given length writes exactly that many
    // bytes. Either way CR LF follows.
    EXPECT_EQ(written([](gdrBinFile& b) { return b.writeLine("abc\0def", -1); }),
              QByteArray("abc\r\n"));
    EXPECT_EQ(written([](gdrBinFile& b) { return b.writeLine("abcdef", 2); }),
              QByteArray("ab\r\n"));
    // printLine formats printf-style and passes the non-ASCII bytes through unchanged. The
    // 3002-character line below must come out whole.
    EXPECT_EQ(written([](gdrBinFile& b) { return b.printLine("%s=%d", "gr\xfc\xdf", 42); }),
              QByteArray("gr\xfc\xdf=42\r\n"));
    const QByteArray longText(3000, 'q');
    EXPECT_EQ(written([&](gdrBinFile& b) { return b.printLine("<%s>", longText.constData()); }),
              "<" + longText + ">\r\n");
}

// --- copying and failures --------------------------------------------------

TEST_F(FileTest, CopyRangeMovesTheBytesInChunks) {
    // 3,000,020 bytes filled with (i*31)^(i>>12), a pattern that changes along the file, so a
    // misplaced or repeated chunk would show in the comparison.
    QByteArray source(3000000 + 20, '\0');
    for (qsizetype i = 0; i < source.size(); ++i)
        source[i] = char((i * 31) ^ (i >> 12));
    put("source.bin", source);
    gdrFile in;
    gdrFile out;
    ASSERT_TRUE(in.openRead(path("source.bin").constData()));
    ASSERT_TRUE(out.openWrite(path("copy.bin").constData()));
    ASSERT_TRUE(out.write("head", 4));
    // Copies source bytes [10, 3000010), which is 3,000,000 bytes, to target offset 4, just after
    // "head". Afterwards each stream sits at the end of its own range.
    ASSERT_TRUE(in.copyRange(10, 3000010, out, 4));
    EXPECT_EQ(in.tell(), 3000010);
    EXPECT_EQ(out.tell(), 3000004);
    // Empty and backward ranges succeed and write nothing, as the final contents confirm.
    EXPECT_TRUE(in.copyRange(50, 50, out, 0)); // empty range
    EXPECT_TRUE(in.copyRange(50, 10, out, 0)); // backward range
    ASSERT_TRUE(out.closeFile());
    EXPECT_EQ(contents("copy.bin"), "head" + source.mid(10, 3000000));
}

// Each call must fail: a target opened only for reading, a range ending at 150 in a 100-byte file,
// a negative start and a negative target offset.
TEST_F(FileTest, CopyRangeReportsFailures) {
    put("source.bin", QByteArray(100, 's'));
    put("readonly.bin", "r");
    gdrFile in;
    gdrFile target;
    ASSERT_TRUE(in.openRead(path("source.bin").constData()));
    ASSERT_TRUE(target.openRead(path("readonly.bin").constData()));
    EXPECT_FALSE(in.copyRange(0, 50, target, 0)); // the target takes no writes
    // Reopening the same object for writing replaces its read-only stream, so the later failures
    // come from the ranges themselves.
    ASSERT_TRUE(target.openWrite(path("target.bin").constData()));
    EXPECT_FALSE(in.copyRange(50, 150, target, 0)); // the range runs past the end
    EXPECT_FALSE(in.copyRange(-5, 10, target, 0));
    EXPECT_FALSE(in.copyRange(0, 10, target, -1));
}

TEST_F(FileTest, WritesReportTheirFailures) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    gdrBinFile full;
    // /dev/full accepts the open but fails every write for lack of space.
    ASSERT_TRUE(full.openWrite("/dev/full"));
    const QByteArray big(1 << 20, 'b');
    // A 1 MiB write cannot sit in a buffer, so the failure is reported at once.
    EXPECT_FALSE(full.write(big.constData(), int32_t(big.size())));
    ASSERT_TRUE(full.openWrite("/dev/full"));
    // A small write only lands in the buffer; the loss shows when it is flushed.
    EXPECT_TRUE(full.writeLine("x"));
    // The flush at close fails, and the object is closed all the same.
    EXPECT_FALSE(full.closeFile());
    EXPECT_FALSE(full.isOpen());

    gdrBinFile reading;
    put("r.bin", "abcd");
    ASSERT_TRUE(reading.openRead(path("r.bin").constData()));
    const int32_t v = 1;
    // A stream opened only for reading refuses raw values, length-prefixed strings and formatted
    // lines alike.
    EXPECT_FALSE(reading.writeInt32(&v));
    EXPECT_FALSE(reading.writeLenString(u"x"_s));
    EXPECT_FALSE(reading.printLine("x"));
}

} // namespace
