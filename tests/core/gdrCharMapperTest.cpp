/*
 * Checks the byte collation table and the edit distance. Each of the 256 byte entries holds up to
 * two replacement bytes and a terminator. mapString folds a string through the entries; compare
 * and comparePrefix order strings by their folded bytes. The table round-trips as a text
 * description and as a section in a section file. A shared fixture sets up one collation, and the
 * tests trace folding, capacity limits, in-place use, comparison signs and rejected or partial
 * input.
 */
#include "core/gdrCharMapper.h"
#include "core/gdrDescFile.h"
#include "core/gdrMapFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The skip marker as a char: mapString writes it into its output, and compare passes over it.
constexpr char kEsc = char(gdrCharMapper::kSkip);

std::string folded(gdrCharMapper& mapper, const std::string& source) {
    // Each source byte can become two bytes, plus one for the terminator, so twice the length plus
    // one always fits.
    std::vector<char> target(source.size() * 2 + 1);
    EXPECT_TRUE(mapper.mapString(source.c_str(), target.data(), target.size()));
    return target.data();
}

// The collation of the search: ASCII case folded, 'x' skipped, e-acute
// folded to 'E', a-umlaut to "AE", the hyphen dropped.
class CharMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASCII folding comes first, so the single entries set afterwards override it where they
        // overlap.
        m_mapper.foldAsciiCase();
        m_mapper.setEntry('x', gdrCharMapper::kSkip, 0);
        m_mapper.setEntry(0xE9, 'E', 0);
        m_mapper.setEntry(0xE4, 'A', 'E');
        // An empty replacement: mapString drops the hyphen entirely.
        m_mapper.setEntryText('-', "");
    }

    gdrCharMapper m_mapper;
};

TEST_F(CharMapperTest, FoldsThroughTheEntries) {
    struct {
        const char* source;
        std::string result;
    } const cases[] = {
        {"Abc", "ABC"},           {"axb", std::string("A") + kEsc + "B"},
        {"\xe4", "AE"},           {"caf\xe9", "CAFE"},
        {"a-b--", "AB"},          {"", ""},
        {"\xff\x80", "\xff\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(folded(m_mapper, c.source), c.result);
    }
    // A fresh mapper maps every byte to itself.
    gdrCharMapper fresh;
    EXPECT_EQ(folded(fresh, "Abc"), "Abc");
}

TEST_F(CharMapperTest, FoldsInPlace) {
    char buffer[16] = "\xe4-\xe4x";
    ASSERT_TRUE(m_mapper.mapString(buffer, buffer, sizeof buffer));
    // Four source bytes become five output bytes ("AE", nothing, "AE", the marker), so output
    // overtakes input and in-place folding cannot simply write as it reads.
    EXPECT_STREQ(buffer, "AEAE\x1b");

    // Longer than the scratch buffer, and still in place.
    const size_t n = 5000;
    // n umlaut bytes followed by zeros; folding doubles the text to 2n bytes, which still fits
    // with its terminator.
    std::vector<char> longText(2 * n + 1, '\0');
    std::memset(longText.data(), '\xe4', n);
    ASSERT_TRUE(m_mapper.mapString(longText.data(), longText.data(), longText.size()));
    EXPECT_EQ(std::strlen(longText.data()), 2 * n);
    EXPECT_EQ(std::string(longText.data(), 4), "AEAE");
    EXPECT_EQ(std::string(longText.data() + 2 * n - 2), "AE");
}

TEST_F(CharMapperTest, NeverWritesPastTheCapacity) {
    struct {
        const char* source;
        size_t capacity;
        bool fits;
        const char* result;
    } const cases[] = {
        {"\xe4\xe4", 5, true, "AEAE"},
        {"\xe4\xe4", 4, false, "AE"}, // a replacement is never cut in half
        {"\xe4\xe4", 3, false, "AE"},
        {"\xe4\xe4", 2, false, ""},
        {"abc", 1, false, ""},
        {"", 1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(m_mapper.mapString(c.source, buffer, c.capacity), c.fits);
        EXPECT_STREQ(buffer, c.result);
        // Bytes at and beyond the capacity must still hold the fill byte.
        for (size_t i = c.capacity; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#');
    }
    char untouched = '#';
    // Capacity zero writes nothing at all, not even a terminator.
    EXPECT_FALSE(m_mapper.mapString("a", &untouched, 0));
    EXPECT_EQ(untouched, '#');
}

TEST_F(CharMapperTest, ComparesInCollationOrder) {
    struct {
        const char* a;
        const char* b;
        int compare;
        int prefix;
    } const cases[] = {
        {"abc", "ABC", 0, 0},   {"axb", "ab", 0, 0},  {"abx", "ab", 0, 0},   {"x", "", 0, 0},
        {"\xe9", "e", 0, 0},    {"\xe4", "ae", 1, 1}, // the one-byte replacement's terminator meets
                                                      // 'E'
        {"ae", "\xe4", -1, -1}, {"ab", "abc", -1, 0}, {"abc", "ab", 1, 1},   {"", "", 0, 0},
        {"", "abc", -1, 0},     {"abc", "", 1, 1},    {"a-b", "ab", -1, -1}, // an empty replacement
                                                                             // compares as 0; only
                                                                             // ESC is skipped
        {"\xff", "a", -1, -1}, // 255 is negative as a signed byte
        {"abd", "abc", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(m_mapper.compare(c.a, c.b), c.compare);
        EXPECT_EQ(m_mapper.comparePrefix(c.a, c.b), c.prefix);
    }
    gdrCharMapper identity;
    // Without entries, bytes compare as signed chars, so 0xE9 is negative and sorts before 'e'.
    EXPECT_EQ(identity.compare("\xe9", "e"), -1);
    EXPECT_EQ(identity.compare("e", "\xe9"), 1);
}

TEST(CharMapper, EntriesAndReset) {
    gdrCharMapper mapper;
    mapper.setEntryText(0xDF, "ss");
    // One byte expands to two, lengthening the string.
    EXPECT_EQ(folded(mapper, "Stra\xdf"
                             "e"),
              "Strasse");
    // Replacing an entry with empty text makes mapString drop that byte.
    mapper.setEntryText(0xDF, "");
    EXPECT_EQ(folded(mapper, "a\xdf"
                             "b"),
              "ab");
    mapper.setEntryText('q', "xyz"); // only two bytes are taken
    const uint8_t* e = mapper.entry('q');
    EXPECT_EQ(e[0], 'x');
    EXPECT_EQ(e[1], 'y');
    EXPECT_EQ(e[2], 0);
    // ASCII folding overwrites 'q' with 'Q' and clears the second byte; bytes that are not
    // letters, such as '@', keep their own value.
    mapper.foldAsciiCase();
    EXPECT_EQ(mapper.entry('q')[0], 'Q');
    EXPECT_EQ(mapper.entry('q')[1], 0);
    EXPECT_EQ(mapper.entry('@')[0], '@');
    mapper.reset();
    // After reset every entry maps its byte to itself again with no second byte.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(mapper.entry(uint8_t(b))[0], b);
        EXPECT_EQ(mapper.entry(uint8_t(b))[1], 0);
    }
}

TEST(EditDistance, LevenshteinOfRawBytes) {
    struct {
        const char* a;
        const char* b;
        int32_t distance;
    } const cases[] = {
        {"book", "back", 2}, {"flaw", "lawn", 2}, {"", "abc", 3},
        {"abc", "", 3},      {"abc", "abc", 0},   {"kitten", "sitting", 3},
        {"\xe9", "e", 1},    {"", "", 0},         {"a", "A", 1},
    };
    const gdrEditDistance distance;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(distance.distance(c.a, c.b), c.distance);
        // Each pair is checked both ways, since the distance must not depend on argument order.
        EXPECT_EQ(distance.distance(c.b, c.a), c.distance);
    }
    const std::string longA(3000, 'a');
    const std::string longB = std::string(2990, 'a') + std::string(20, 'b');
    // 3000 'a' against 2990 'a' and 20 'b': ten substitutions plus ten insertions give 20.
    EXPECT_EQ(distance.distance(longA.c_str(), longB.c_str()), 20);
}

// --- description form ---------------------------------------------------------

TEST(CharMapperDescription, ReadsChangedEntries) {
    gdrDescFile desc;
    // Blocks are named by byte number, and keys 0 and 1 give the two replacement bytes. "300" is
    // out of byte range and "abc" is not a number, so both are ignored; "0067" reads as 67 and its
    // value 355 is truncated to 99.
    desc.root().parse("Other\n{\n}\n"
                      "CharMapper\n{\n"
                      "  65\n  {\n    0=66\n  }\n"
                      "  300\n  {\n    0=1\n  }\n"
                      "  abc\n  {\n    0=1\n  }\n"
                      "  228\n  {\n    0=97\n    1=101\n  }\n"
                      "  66\n  {\n    1=50\n  }\n"
                      "  0067\n  {\n    0=355\n  }\n"
                      "}\n");
    ASSERT_TRUE(desc.enterBlock(u"Other"_s));
    gdrCharMapper mapper;
    mapper.setEntry('B', 'b', 'x');
    // Read while the cursor is inside "Other", it still returns true but finds nothing and changes
    // no entry.
    ASSERT_TRUE(mapper.readDescription(desc, u"CharMapper"_s));
    EXPECT_EQ(desc.cursor()->name(), u"Other"_s); // wrong block: nothing found, cursor kept

    desc.leaveBlock();
    ASSERT_TRUE(mapper.readDescription(desc, u"CharMapper"_s));
    EXPECT_EQ(desc.cursor(), &desc.root());
    // 'A' becomes 'B' (block 65), 'C' becomes 'c' (block 0067), and 0xE4 becomes "ae" (block 228),
    // which gives "Bcae".
    EXPECT_EQ(folded(mapper, "AC\xe4"), "Bcae");
    EXPECT_EQ(mapper.entry('B')[0], 'b'); // no key "0": first byte kept
    EXPECT_EQ(mapper.entry('B')[1], '2');
    EXPECT_EQ(mapper.entry('C')[0], 'c'); // block "0067", 355 as a byte
    EXPECT_EQ(mapper.entry(44)[0], 44);   // "300" is no byte
    EXPECT_EQ(mapper.entry(1)[0], 1);
}

TEST(CharMapperDescription, WritesChangedEntriesOnly) {
    gdrCharMapper mapper;
    mapper.foldAsciiCase();
    gdrDescFile desc;
    // The written block is a child of the root, and the cursor is back at the root afterwards.
    ASSERT_TRUE(mapper.writeDescription(desc, u"CharMapper"_s));
    EXPECT_EQ(desc.cursor(), &desc.root());
    ASSERT_TRUE(desc.enterBlock(u"CharMapper"_s));
    QString name;
    int32_t count = 0;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        // ASCII folding changes only the 26 lowercase letters, so the blocks are named 97 to 122
        // in order, each with a single key.
        EXPECT_EQ(name, QString::number('a' + count));
        EXPECT_EQ(desc.cursor()->entryCount(), 1);
        desc.leaveBlock();
        ++count;
    }
    EXPECT_EQ(count, 26);

    gdrCharMapper small;
    small.setEntry(0xE4, 'a', 'e');
    small.setEntry('A', 'A', 'x'); // first byte unchanged: not written
    small.setEntry(255, 'y', 0);   // byte 255 is never written
    small.setEntry(0, 1, 0);
    gdrDescFile out;
    ASSERT_TRUE(small.writeDescription(out, u"CharMapper"_s));
    QByteArray text;
    out.root().write(text, 0);
    // Only bytes whose first replacement byte changed are written, and key 1 appears only for a
    // non-zero second byte.
    EXPECT_EQ(text, "CharMapper\n{\n"
                    "  0\n  {\n    0=1\n  }\n"
                    "  228\n  {\n    0=97\n    1=101\n  }\n"
                    "}\n");

    gdrCharMapper back;
    ASSERT_TRUE(back.readDescription(out, u"CharMapper"_s));
    // Three bytes compared: both replacement bytes and the terminator.
    EXPECT_EQ(std::memcmp(back.entry(0xE4), small.entry(0xE4), 3), 0);
    EXPECT_EQ(back.entry(0)[0], 1);
    // Byte 255 was never written, so reading back leaves it mapped to itself.
    EXPECT_EQ(back.entry(255)[0], 255);
}

// --- section-file form --------------------------------------------------------

class CharMapperBinaryTest : public ::testing::Test {
protected:
    QByteArray path(const char* name) const {
        // The section-file calls take Latin-1 byte paths.
        return m_dir.filePath(QString::fromLatin1(name)).toLatin1();
    }

    // A section file with one section "table" holding the given items.
    QByteArray writeTable(const std::vector<std::vector<uint8_t>>& items) {
        const QByteArray file = path("items.map");
        gdrMapFile map;
        EXPECT_TRUE(map.create(file.constData(), 1, false));
        EXPECT_TRUE(map.createSection("table"));
        for (const auto& item : items)
            EXPECT_TRUE(map.write(item.data(), int32_t(item.size())));
        EXPECT_TRUE(map.closeSection());
        EXPECT_TRUE(map.close());
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(CharMapperBinaryTest, RoundTripsThroughASectionFile) {
    gdrCharMapper mapper;
    mapper.foldAsciiCase();
    mapper.setEntry(0xE4, 'A', 'E');
    // Unlike the description form, the section-file form carries byte 255, and this round trip
    // checks that too.
    mapper.setEntry(255, 0, 0);
    const QByteArray file = path("mapper.map");
    {
        gdrMapFile map;
        ASSERT_TRUE(map.create(file.constData(), 1, true));
        ASSERT_TRUE(mapper.writeBinary(map, "CharMapper"));
        ASSERT_TRUE(map.close());
    }
    gdrMapFile map;
    ASSERT_TRUE(map.open(file.constData()));
    gdrCharMapper back;
    ASSERT_TRUE(back.readBinary(map, "CharMapper"));
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(std::memcmp(back.entry(uint8_t(b)), mapper.entry(uint8_t(b)), 3), 0) << b;

    // An absent section changes nothing.
    gdrCharMapper untouched;
    // A missing section is not an error, and the table keeps its identity entries.
    EXPECT_TRUE(untouched.readBinary(map, "Missing"));
    EXPECT_EQ(untouched.entry('a')[0], 'a');
}

TEST_F(CharMapperBinaryTest, ForcesTheTerminatorOfEveryEntryRead) {
    // Every byte set: without the forced terminator a comparison would run
    // past the entry.
    const std::vector<uint8_t> item(256, 'Z');
    gdrMapFile map;
    ASSERT_TRUE(map.open(writeTable({item, item, item}).constData()));
    gdrCharMapper mapper;
    ASSERT_TRUE(mapper.readBinary(map, "table"));
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(mapper.entry(uint8_t(b))[0], 'Z');
        EXPECT_EQ(mapper.entry(uint8_t(b))[2], 0);
    }
    // Every byte folds to the same replacement, so equal lengths compare equal and the shorter
    // string sorts first.
    EXPECT_EQ(mapper.compare("abc", "xyz"), 0);
    EXPECT_EQ(mapper.compare("ab", "xyz"), -1);
}

TEST_F(CharMapperBinaryTest, RejectsItemsOfAnotherSize) {
    const std::vector<uint8_t> full(256, 'Z');
    // One item too short, one too long, one item missing, and no items at all.
    const std::vector<std::vector<std::vector<uint8_t>>> damaged = {
        {full, full, std::vector<uint8_t>(255, 'Z')},
        {full, full, std::vector<uint8_t>(257, 'Z')},
        {full, full},
        {},
    };
    for (const auto& items : damaged) {
        SCOPED_TRACE(items.size());
        gdrMapFile map;
        ASSERT_TRUE(map.open(writeTable(items).constData()));
        gdrCharMapper mapper;
        mapper.foldAsciiCase();
        EXPECT_FALSE(mapper.readBinary(map, "table"));
        // The rejected read leaves the folded table exactly as it was, so no entry is changed
        // before the check fails.
        EXPECT_EQ(mapper.entry('a')[0], 'A');
        EXPECT_EQ(mapper.entry('A')[0], 'A');
        EXPECT_EQ(mapper.entry('Z')[0], 'Z');
        EXPECT_EQ(mapper.entry(0)[0], 0);
    }
}

} // namespace
