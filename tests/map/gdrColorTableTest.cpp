/*
 * Exercises gdrColorTable through its public calls: the grey ramp a fresh table starts with, index
 * wrapping in entry, how ramp orders and clips its range, and the text palette format that load
 * reads and save writes. Checks compare packed values from gdrBgra::value against a freshly built
 * table. That default ramp is the baseline for every claim that an operation left an entry
 * untouched. The file tests write into a QTemporaryDir owned by the fixture and pass paths
 * converted to the engine's path type.
 */
#include "map/gdrColorTable.h"

#include "core/gdrCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Packed value of entry i. In the constants below, alpha is the top byte, then red, green and
// blue: R=1, G=2, B=3, A=4 packs to 0x04010203.
uint32_t argb(const gdrColorTable& table, int32_t i) {
    return table.entry(i)->value();
}

// Converts the Qt path through gdrCodec::fromUnicode, so the engine names the same file Qt wrote
// or will read.
gdrFilePath enginePath(const QString& path) {
    return gdrFilePath(gdrCodec::fromUnicode(path).constData());
}

class gdrColorTableFile : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure, but the path is still returned. The following
    // load then meets a missing file rather than crashing.
    gdrFilePath write(const char* name, const QByteArray& text) const {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return enginePath(path);
    }

    // Removed with the fixture, together with every file a test wrote.
    QTemporaryDir m_dir;
};

TEST(gdrColorTable, StartsAsTheGreyRampWithOpaqueAlpha) {
    const gdrColorTable table;
    EXPECT_EQ(argb(table, 0), 0xFF0A0A0Au);
    EXPECT_EQ(argb(table, 255), 0xFFFFFFFFu);
    for (int32_t i = 0; i < 256; ++i) {
        const gdrBgra* e = table.entry(i);
        // Ten plus 245/255 of i, truncated. The end checks above fix i = 0 at 10 (0x0A) and i =
        // 255 at 255.
        const auto expected = uint8_t(10 + 245.0 * (1.0 / 255) * i);
        ASSERT_EQ(e->red, expected) << i;
        ASSERT_TRUE(e->green == expected && e->blue == expected && e->alpha == 255) << i;
    }
    EXPECT_TRUE(table.file().isEmpty());
}

TEST(gdrColorTable, EntryIndicesWrapToTheLowByte) {
    gdrColorTable table;
    // Only the low eight bits of the index count: 256 maps to 0, while -1 and 0x7FFFFFFF (low byte
    // all ones) both map to 255.
    EXPECT_EQ(table.entry(256), table.entry(0));
    EXPECT_EQ(table.entry(-1), table.entry(255));
    EXPECT_EQ(table.entry(0x7FFFFFFF), table.entry(255));
}

TEST(gdrColorTable, RampsAreClippedAndRunFromTheLowerIndex) {
    const gdrBgra a{0, 0, 0, 1};
    const gdrBgra b{250, 100, 50, 2};
    struct Case {
        int32_t from, to;
        int32_t first, last;
    };
    // Each case gives the requested from and to, then the clipped first and last entries the ramp
    // must cover. Colour a lands at first and b at last, whichever argument was larger.
    const Case cases[] = {
        {5, 10, 5, 10},                     //
        {10, 5, 5, 10},                     // reversed: a still at index 5
        {-4, 2, 0, 2},                      // clipped: a at index 0
        {250, 900, 250, 255}, {7, 7, 7, 7}, // one entry: the first colour
    };
    for (const Case& c : cases) {
        gdrColorTable table;
        table.ramp(c.from, c.to, a, b);
        const int32_t n = c.last - c.first;
        for (int32_t g = 0; g <= n; ++g) {
            const gdrBgra* e = table.entry(c.first + g);
            // Fraction of the way from a to b at step g. For case {5, 10}, n = 5 and g = 2 give t
            // = 0.4, so blue is 100 and red 20. With n = 0, t is 0 and only a is written.
            const double t = n == 0 ? 0 : g * (1.0 / n);
            EXPECT_EQ(e->blue, uint8_t(250 * t)) << c.from << ' ' << c.to << ' ' << g;
            EXPECT_EQ(e->red, uint8_t(50 * t)) << c.from << ' ' << c.to << ' ' << g;
            EXPECT_EQ(e->alpha, 255) << "alpha is not touched";
        }
        // Entries just outside the ramp must still hold the default grey.
        const gdrColorTable fresh;
        if (c.first > 0) {
            EXPECT_EQ(argb(table, c.first - 1), argb(fresh, c.first - 1));
        }
        if (c.last < 255) {
            EXPECT_EQ(argb(table, c.last + 1), argb(fresh, c.last + 1));
        }
    }
    // Ranges wholly above 255 or below 0 clip to nothing, so all 256 entries stay at the default.
    for (const auto& [from, to] : {std::pair{300, 400}, std::pair{-9, -1}}) {
        gdrColorTable table;
        table.ramp(from, to, a, b);
        const gdrColorTable fresh;
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(argb(table, i), argb(fresh, i)) << from << ' ' << i;
    }
}

TEST_F(gdrColorTableFile, LoadReadsNamedEntriesOverTheDefaultRamp) {
    // Block 3 sets every channel and block 200 sets only R, to 300. Blocks 256, x and -1 are out
    // of range or not numbers.
    const gdrFilePath path = write("land.pal", "palette\n{\n"
                                               "  3\n  {\n    R=1\n    G=2\n    B=3\n    A=4\n  }\n"
                                               "  200\n  {\n    R=300\n  }\n"
                                               "  256\n  {\n    R=9\n  }\n"
                                               "  x\n  {\n    R=9\n  }\n"
                                               "  -1\n  {\n    R=9\n  }\n"
                                               "}\n");
    gdrColorTable table;
    // Paints the whole table one colour, so the comparisons with a fresh table show that load
    // resets to the default ramp before reading blocks.
    table.ramp(0, 255, gdrBgra{1, 1, 1, 9}, gdrBgra{1, 1, 1, 9});
    ASSERT_TRUE(table.load(path));
    EXPECT_EQ(table.file(), path);
    EXPECT_EQ(argb(table, 3), 0x04010203u);
    // Only the low byte of 300 is kept, which is 44 (0x2C).
    EXPECT_EQ(argb(table, 200), 0xFF2C0000u) << "low byte of R; G, B 0 and A 255 when missing";
    const gdrColorTable fresh;
    EXPECT_EQ(argb(table, 0), argb(fresh, 0)) << "blocks outside 0 .. 255 are ignored";
    EXPECT_EQ(argb(table, 255), argb(fresh, 255));
    EXPECT_EQ(table.entry(100)->red, fresh.entry(100)->red) << "the default ramp comes first";
}

TEST_F(gdrColorTableFile, LoadFailsWithoutFileOrPaletteBlockButRemembersThePath) {
    const gdrFilePath other = write("other.pal", "colors\n{\n  0\n  {\n    R=1\n  }\n}\n");
    const gdrFilePath missing = enginePath(m_dir.filePath(QStringLiteral("missing.pal")));
    // One file whose top block has another name, and one file never written; both make load fail.
    for (const gdrFilePath& path : {other, missing}) {
        gdrColorTable table;
        // Changes entry 0 so the check below shows the failed load still reset the table.
        table.ramp(0, 0, gdrBgra{1, 2, 3, 4}, gdrBgra{1, 2, 3, 4});
        EXPECT_FALSE(table.load(path));
        EXPECT_EQ(table.file(), path);
        EXPECT_EQ(argb(table, 0), 0xFF0A0A0Au) << "the default ramp is applied";
    }
}

TEST_F(gdrColorTableFile, SaveWritesEveryEntryAndLoadsBack) {
    gdrColorTable table;
    // 0x80FF0001 is A=128, R=255, G=0, B=1, which is the first block expected in the saved text.
    table.entry(0)->setValue(0x80FF0001u);
    // The ramp starts at 10, so entry 1 keeps its default grey. Its R is 10, the second block the
    // text must show.
    table.ramp(10, 20, gdrBgra{0, 0, 255, 0}, gdrBgra{255, 0, 0, 0});
    const gdrFilePath path = enginePath(m_dir.filePath(QStringLiteral("saved.pal")));
    ASSERT_TRUE(table.save(path));
    EXPECT_EQ(table.file(), path);

    QFile file(path.toQString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("palette\n{\n  0\n  {\n    R=255\n    G=0\n    B=1\n    A=128\n"
                                "  }\n  1\n  {\n    R=10\n"));
    EXPECT_TRUE(text.endsWith("  255\n  {\n    R=255\n    G=255\n    B=255\n    A=255\n  }\n}\n"));

    // A new table loaded from the saved file must reproduce all 256 packed values.
    gdrColorTable back;
    ASSERT_TRUE(back.load(path));
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(argb(back, i), argb(table, i)) << i;
}

TEST_F(gdrColorTableFile, SaveReportsAFailedWrite) {
    gdrColorTable table;
    // The parent directories do not exist, so the write cannot succeed.
    const gdrFilePath path = enginePath(m_dir.filePath(QStringLiteral("no/such/dir/t.pal")));
    EXPECT_FALSE(table.save(path));
    EXPECT_TRUE(table.file().isEmpty()) << "a failed save remembers nothing";
}

} // namespace
