/*
 * Checks gdrDescFile, a tree of named blocks holding key=value entries that loads from and saves
 * to a Latin-1 text file, with each block's contents between braces. Writes and reads act on a
 * cursor block: createBlock and enterBlock move it into a child and leaveBlock moves it back to
 * the parent. Alongside the cursor, the file keeps a walk position among the cursor's children,
 * which firstBlock, nextBlock, name lookups and appends all move. Trees are compared in the
 * compact dump() form. The tests cover layout, parser edge cases, the depth limit, sanitising,
 * value conversion, colours and file errors.
 */
#include "core/gdrDescFile.h"
#include "core/gdrColor.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Compact form of a tree: entries as "key|value;", then blocks as "name{...}".
std::string dump(const gdrDescNode& node) {
    // Entries and children are listed separately, e.g. "k|v;A{}", so the string shows the tree but
    // not how entries and blocks were interleaved in the source.
    std::string out;
    for (int32_t i = 0; i < node.entryCount(); ++i) {
        const gdrDescEntry* e = node.entryAt(i);
        out += e->key().toStdString() + "|" + e->value().toStdString() + ";";
    }
    for (int32_t i = 0; i < node.childCount(); ++i)
        out += node.childAt(i)->name().toStdString() + "{" + dump(*node.childAt(i)) + "}";
    return out;
}

// Serialises a node at indent level 0 into memory, so the saved layout can be checked without a
// file.
QByteArray written(const gdrDescNode& node) {
    QByteArray out;
    node.write(out, 0);
    return out;
}

class DescFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // ASSERT cannot be used in a function that returns a value, so a failed open is only recorded
    // and the name is still returned.
    QString writeFile(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray readFile(const QString& fileName) {
        QFile file(fileName);
        // A file that cannot be opened gives an empty array, which the comparison then reports.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Loads text through a real file.
    void loadText(const QByteArray& text) { ASSERT_TRUE(m_desc.load(writeFile("in.txt", text))); }

    QTemporaryDir m_dir;
    gdrDescFile m_desc;
};

// --- layout and encoding ----------------------------------------------------

TEST_F(DescFileTest, WritesTheDocumentedLayout) {
    // Entry A, then block Outer with child Inner, then entry B written into Outer after Inner was
    // closed.
    m_desc.writeInt(u"A"_s, 1);
    ASSERT_TRUE(m_desc.createBlock(u"Outer"_s));
    ASSERT_TRUE(m_desc.createBlock(u"Inner"_s));
    m_desc.leaveBlock();
    m_desc.writeInt(u"B"_s, 2); // after the child, still written before it
    m_desc.leaveBlock();
    // ß and é must be saved as the single Latin-1 bytes 0xDF and 0xE9.
    m_desc.writeString(u"Text"_s, u"Stra\u00dfe caf\u00e9"_s);

    const QString file = path("out.rns");
    ASSERT_TRUE(m_desc.save(file));
    EXPECT_EQ(m_desc.fileName(), file);
    // At each level entries come before blocks, written key=value with no blanks; a block name
    // stands on its own line, braces on theirs, with two spaces of indent per level and a final
    // newline.
    EXPECT_EQ(readFile(file), QByteArray("A=1\n"
                                         "Text=Stra\xdf"
                                         "e caf\xe9\n"
                                         "Outer\n"
                                         "{\n"
                                         "  B=2\n"
                                         "  Inner\n"
                                         "  {\n"
                                         "  }\n"
                                         "}\n"));
}

TEST_F(DescFileTest, ReadsLatin1WithEveryLineEnd) {
    // Mixes CRLF, lone CR and LF line ends, blanks around a key and value, a 0xA0 byte and a tab
    // around a block name, and a last line without a newline.
    const QByteArray bytes = "Title=Stra\xdf"
                             "e\r\n"
                             "Block\r"
                             "{\n"
                             "  K = \xe9t\xe9 \r\n"
                             "\xa0\tInner\xa0\n"
                             "  {\r\n"
                             "  }\r"
                             "}\n"
                             "Tail=\xff";
    const QString file = writeFile("latin1.rns", bytes);
    ASSERT_TRUE(m_desc.load(file));
    EXPECT_EQ(m_desc.fileName(), file);

    QString text;
    ASSERT_TRUE(m_desc.readString(u"Title"_s, text));
    EXPECT_EQ(text, u"Stra\u00dfe"_s);
    ASSERT_TRUE(m_desc.readString(u"Tail"_s, text));
    // The last line has no newline yet is still read, and 0xFF becomes U+00FF.
    EXPECT_EQ(text, u"\u00ff"_s);
    ASSERT_TRUE(m_desc.enterBlock(u"Block"_s));
    ASSERT_TRUE(m_desc.readString(u"K"_s, text));
    // Blanks around key and value are trimmed.
    EXPECT_EQ(text, u"\u00e9t\u00e9"_s);
    // The 0xA0 byte and tab around Inner were trimmed too, so the name is found.
    EXPECT_TRUE(m_desc.enterBlock(u"Inner"_s));

    const QByteArray expected = "Title=Stra\xdf"
                                "e\n"
                                "Tail=\xff\n"
                                "Block\n"
                                "{\n"
                                "  K=\xe9t\xe9\n"
                                "  Inner\n"
                                "  {\n"
                                "  }\n"
                                "}\n";
    const QString out = path("out.rns");
    ASSERT_TRUE(m_desc.save(out));
    // Every line end becomes LF and the trimmed blanks are gone; Tail moves up next to Title
    // because entries precede blocks.
    EXPECT_EQ(readFile(out), expected);
    // A second load and save gives the same bytes.
    ASSERT_TRUE(m_desc.load(out));
    ASSERT_TRUE(m_desc.save(out));
    EXPECT_EQ(readFile(out), expected);
}

// --- parser -------------------------------------------------------------------

struct ParseCase {
    const char* label;
    const char* text;
    const char* tree;
};

// A line with '=' after its first character is an entry split at the first '=', trimmed on both
// sides; any other line closes the block if it holds '}', opens a block with the pending name if
// it holds '{' (ignored when no name is pending), and otherwise becomes the pending name. '#' and
// ';' are ordinary characters.
const ParseCase kParseCases[] = {
    {"blanks around key and value", "a = b", "a|b;"},
    {"further = belong to the value", "a=b=c", "a|b=c;"},
    {"empty value", "a=", "a|;"},
    {"leading = is a name", "=x\n{\n}", "=x{}"},
    {"entry rule comes first", "x=}\ny={", "x|};y|{;"},
    {"no comments", "#c=1\n;d=2", "#c|1;;d|2;"},
    {"blanks inside stay", "  k  v  =  w x  ", "k  v|w x;"},
    {"brace line without a name is ignored", "Name {\nk=v\n}\nafter=1", "k|v;"},
    {"pending name stays for further blocks", "Group\n{\n}\n{\n}", "Group{}Group{}"},
    {"brace line takes the pending name", "P\n{\n}\nQ {\n}", "P{}P{}"},
    {"later name line replaces the pending", "First\nSecond\n{\n}", "Second{}"},
    {"closing at the root ends the parse", "a=1\n}\nb=2\nC\n{\n}", "a|1;"},
    {"closing lines may hold more", "B\n{\n} end\nC\n{\nx }\ny=1", "y|1;B{}C{}"},
    {"missing close ends with the file", "A\n{\nk=v\nB\n{", "A{k|v;B{}}"},
    {"entries move before blocks", "A\n{\n}\nk=v", "k|v;A{}"},
    {"duplicates stay", "K=1\nK=2\nG\n{\n}\nG\n{\n}", "K|1;K|2;G{}G{}"},
    {"blank lines only", "\n\r\n \t\r\r\n", ""},
    {"pending name of the parent survives a child", "A\n{\nB\n{\n}\n}\n{\n}", "A{B{}}A{}"},
};

// A closing line at the root ends the whole parse, and blocks still open at the end of the file
// are closed by it.
TEST_F(DescFileTest, ParsesEdgeCases) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.label);
        // Each load replaces the previous case's tree.
        loadText(c.text);
        EXPECT_EQ(dump(m_desc.root()), c.tree);
    }
}

TEST_F(DescFileTest, SkipsBlocksBeyondTheMaximumDepth) {
    // 100000 levels would overflow a recursive parser's stack.
    const int levels = 100000;
    QByteArray text;
    for (int i = 0; i < levels; ++i)
        text += "a\n{\n";
    text += "deep=1\n";
    for (int i = 0; i < levels; ++i)
        text += "}\n";
    text += "after=1\n";

    // Parses straight into a node, so the 100000-level text is never written to disk.
    gdrDescNode root(u"ROOT"_s);
    root.parse(text);
    int32_t depth = 0;
    const gdrDescNode* node = &root;
    // Follows the single-child chain down; the loop ends at the deepest block created, which has
    // no children.
    while (node->childCount() == 1) {
        node = node->childAt(0);
        ++depth;
        // No level holds an entry: "deep=1" lay beyond the limit and was skipped with its blocks.
        EXPECT_EQ(node->entryCount(), 0);
    }
    // Depth counts blocks below the root, so exactly kMaxDepth levels were created.
    EXPECT_EQ(depth, gdrDescNode::kMaxDepth);
    // The skipped levels were closed in step: the rest is the root's again.
    ASSERT_EQ(root.entryCount(), 1);
    EXPECT_EQ(root.entryAt(0)->key(), u"after"_s);
}

TEST_F(DescFileTest, CreateBlockStopsAtTheMaximumDepth) {
    // Each createBlock moves the cursor into the new block, filling the tree down to the limit.
    for (int i = 0; i < gdrDescNode::kMaxDepth; ++i)
        ASSERT_TRUE(m_desc.createBlock(u"a"_s));
    gdrDescNode* deepest = m_desc.cursor();
    // One more level fails and leaves the cursor where it was.
    EXPECT_FALSE(m_desc.createBlock(u"b"_s));
    EXPECT_EQ(m_desc.cursor(), deepest);
    m_desc.writeColor(u"C"_s, 0xFF000000u); // no room for the block: nothing happens
    EXPECT_EQ(deepest->childCount(), 0);
}

// --- sanitising on write -----------------------------------------------------

TEST_F(DescFileTest, TextsThatWouldBreakTheLayoutAreSanitised) {
    // Line breaks become blanks, so "\r\n" turns into two blanks, while braces and '=' in values
    // stay because the entry rule is applied first when parsing.
    m_desc.writeString(u"v1"_s, u"line\r\nbreak"_s);
    m_desc.writeString(u"v2"_s, u"}"_s);
    m_desc.writeString(u"v3"_s, u"{ } = x"_s);
    m_desc.writeString(QString(), u"}"_s); // an empty key would make "=}" end the block
    // A key that is blank after trimming is written as Unknown, like an empty one.
    m_desc.writeString(u" \n"_s, u"blank key"_s);
    m_desc.writeString(u"k\ney"_s, u"1"_s);
    // In block names '}', '=' and line breaks become blanks, and the names "{" and empty end up as
    // Unknown.
    ASSERT_TRUE(m_desc.createBlock(u"na}me"_s));
    m_desc.writeInt(u"inside"_s, 1);
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.createBlock(u"x=y"_s));
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.createBlock(u"{"_s));
    ASSERT_TRUE(m_desc.createBlock(QString()));
    m_desc.leaveBlock();
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.createBlock(u"two\nlines"_s));
    m_desc.leaveBlock();
    m_desc.writeString(u"last"_s, u"1"_s);

    const QString file = path("sanitised.rns");
    ASSERT_TRUE(m_desc.save(file));
    const QByteArray first = readFile(file);
    ASSERT_TRUE(m_desc.load(file));
    EXPECT_EQ(dump(m_desc.root()), "v1|line  break;v2|};v3|{ } = x;Unknown|};Unknown|blank key;"
                                   "k ey|1;last|1;"
                                   "na me{inside|1;}x y{}Unknown{Unknown{}}two lines{}");
    // Saving the reloaded tree gives the same bytes, so sanitised output is stable.
    ASSERT_TRUE(m_desc.save(file));
    EXPECT_EQ(readFile(file), first);
}

// --- accessors ---------------------------------------------------------------

struct ConversionCase {
    // A reader that rejects the text still returns true and stores 0 (false for bool) in its
    // target.
    const char* text;
    int32_t asInt;
    uint32_t asUInt;
    int64_t asInt64;
    uint8_t asByte;
    bool asBool;
    double asDouble;
};

// Integer readers take an optional sign and digits only, with no blanks, and read 0 when the text
// is not such a number or does not fit. The byte reader keeps the low 8 bits of the int reading
// ("300" gives 44, "-1" gives 255), and bool is true for any nonzero int reading. double also
// takes a decimal point and an exponent, but not a comma, and reads 0 on overflow ("1e999").
const ConversionCase kConversions[] = {
    {"12", 12, 12, 12, 12, true, 12},
    {"+7", 7, 7, 7, 7, true, 7},
    {"-1", -1, 0, -1, 255, true, -1},
    {"300", 300, 300, 300, 44, true, 300},
    {"0", 0, 0, 0, 0, false, 0},
    {"2", 2, 2, 2, 2, true, 2},
    {"true", 0, 0, 0, 0, false, 0},
    {"12abc", 0, 0, 0, 0, false, 0},
    {" 5", 0, 0, 0, 0, false, 0},
    {"", 0, 0, 0, 0, false, 0},
    {"-", 0, 0, 0, 0, false, 0},
    {"1,5", 0, 0, 0, 0, false, 0},
    {"1.5", 0, 0, 0, 0, false, 1.5},
    {"-2.5e-3", 0, 0, 0, 0, false, -0.0025},
    {"6.375e+06", 0, 0, 0, 0, false, 6375000},
    {"1E3", 0, 0, 0, 0, false, 1000},
    {"2147483647", 2147483647, 2147483647u, 2147483647, 255, true, 2147483647.0},
    {"2147483648", 0, 2147483648u, 2147483648LL, 0, false, 2147483648.0},
    {"-2147483648", std::numeric_limits<int32_t>::min(), 0, -2147483648LL, 0, true, -2147483648.0},
    {"-2147483649", 0, 0, -2147483649LL, 0, false, -2147483649.0},
    {"4294967295", 0, 4294967295u, 4294967295LL, 0, false, 4294967295.0},
    {"4294967296", 0, 0, 4294967296LL, 0, false, 4294967296.0},
    {"9223372036854775807", 0, 0, std::numeric_limits<int64_t>::max(), 0, false,
     9223372036854775807.0},
    {"9223372036854775808", 0, 0, 0, 0, false, 9223372036854775808.0},
    {"-9223372036854775808", 0, 0, std::numeric_limits<int64_t>::min(), 0, false,
     -9223372036854775808.0},
    {"99999999999999999999999", 0, 0, 0, 0, false, 1e23},
    {"1e999", 0, 0, 0, 0, false, 0},
};

TEST_F(DescFileTest, ConvertsValuesAsTheTableSays) {
    const QString key = u"K"_s;
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same key, then every reader parses that one text.
        m_desc.writeString(key, QString::fromLatin1(c.text));
        // Targets start at values no case expects, and f at the opposite of the expected bool, so
        // a reader that left its target alone would fail.
        int32_t i = -99;
        uint32_t u = 99;
        int64_t l = -99;
        uint8_t b = 99;
        bool f = !c.asBool;
        double d = -99;
        // Every reader returns true because the key exists, whatever its text.
        ASSERT_TRUE(m_desc.readInt(key, i));
        ASSERT_TRUE(m_desc.readUInt(key, u));
        ASSERT_TRUE(m_desc.readInt64(key, l));
        ASSERT_TRUE(m_desc.readByte(key, b));
        ASSERT_TRUE(m_desc.readBool(key, f));
        ASSERT_TRUE(m_desc.readDouble(key, d));
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(u, c.asUInt);
        EXPECT_EQ(l, c.asInt64);
        EXPECT_EQ(b, c.asByte);
        EXPECT_EQ(f, c.asBool);
        EXPECT_DOUBLE_EQ(d, c.asDouble);
    }
}

TEST_F(DescFileTest, MissingKeysLeaveTheTarget) {
    m_desc.writeInt(u"present"_s, 1);
    const QString key = u"absent"_s;
    QString s = u"keep"_s;
    int32_t i = 7;
    uint32_t u = 7;
    int64_t l = 7;
    uint8_t b = 7;
    bool f = true;
    double d = 7;
    // A missing key makes every reader return false and leave its target alone.
    EXPECT_FALSE(m_desc.readString(key, s));
    EXPECT_FALSE(m_desc.readInt(key, i));
    EXPECT_FALSE(m_desc.readUInt(key, u));
    EXPECT_FALSE(m_desc.readInt64(key, l));
    EXPECT_FALSE(m_desc.readByte(key, b));
    EXPECT_FALSE(m_desc.readBool(key, f));
    EXPECT_FALSE(m_desc.readDouble(key, d));
    EXPECT_EQ(s, u"keep"_s);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(d, 7);
    EXPECT_TRUE(f);
    EXPECT_FALSE(m_desc.readInt(u"Present"_s, i)); // keys are case-sensitive
}

TEST_F(DescFileTest, FormatsNumbersInTheCLocale) {
    // Doubles are written like printf's %g: six significant digits, switching to exponent form,
    // with a sign and at least two exponent digits, when the exponent is below -4 or at least 6.
    struct {
        double value;
        const char* text;
    } const doubles[] = {
        {0.5, "0.5"},       {400000, "400000"}, {6375000, "6.375e+06"},  {1234567, "1.23457e+06"},
        {1e308, "1e+308"},  {0, "0"},           {-0.25, "-0.25"},        {1e-5, "1e-05"},
        {0.0001, "0.0001"}, {123456, "123456"}, {2.0 / 3.0, "0.666667"},
    };
    QString text;
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        m_desc.writeDouble(u"D"_s, c.value);
        ASSERT_TRUE(m_desc.readString(u"D"_s, text));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
    }
    double d = 0;
    m_desc.writeDouble(u"D"_s, 1234567);
    ASSERT_TRUE(m_desc.readDouble(u"D"_s, d));
    // Six significant digits lose precision: 1234567 is stored as "1.23457e+06" and reads back as
    // 1234570.
    EXPECT_EQ(d, 1234570);

    struct {
        // Each writer is wrapped in a lambda so writers of different value types fit one table;
        // integers come out in plain decimal and bool as 1 or 0.
        std::function<void()> write;
        const char* text;
    } const integers[] = {
        {[&] { m_desc.writeInt(u"N"_s, -5); }, "-5"},
        {[&] { m_desc.writeInt(u"N"_s, std::numeric_limits<int32_t>::min()); }, "-2147483648"},
        {[&] { m_desc.writeUInt(u"N"_s, 4294967295u); }, "4294967295"},
        {[&] { m_desc.writeInt64(u"N"_s, std::numeric_limits<int64_t>::min()); },
         "-9223372036854775808"},
        {[&] { m_desc.writeByte(u"N"_s, 255); }, "255"},
        {[&] { m_desc.writeBool(u"N"_s, true); }, "1"},
        {[&] { m_desc.writeBool(u"N"_s, false); }, "0"},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.text);
        c.write();
        ASSERT_TRUE(m_desc.readString(u"N"_s, text));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
    }
}

TEST_F(DescFileTest, WritesReplaceTheFirstOfDuplicateKeys) {
    // Reads find the first of two entries with the same key.
    loadText("K=1\nK=2\n");
    int32_t value = 0;
    ASSERT_TRUE(m_desc.readInt(u"K"_s, value));
    EXPECT_EQ(value, 1);
    // A write updates the first K in place and leaves the second; a new key is appended after the
    // existing entries.
    ASSERT_TRUE(m_desc.writeInt(u"K"_s, 5));
    ASSERT_TRUE(m_desc.writeInt(u"New"_s, 3));
    EXPECT_EQ(written(m_desc.root()), "K=5\nK=2\nNew=3\n");
}

// --- colours -----------------------------------------------------------------

TEST_F(DescFileTest, WritesAndReadsColourBlocks) {
    // writeColor creates a child block named Fill with R, G, B and A entries in decimal taken from
    // the packed ARGB, e.g. 0x80FF0000 gives R=255 and A=128. The cursor ends back where it
    // started.
    m_desc.writeColor(u"Fill"_s, 0x80FF0000u);
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
    EXPECT_EQ(written(m_desc.root()), "Fill\n{\n  R=255\n  G=0\n  B=0\n  A=128\n}\n");
    m_desc.writeColor(u"Fill"_s, 0x01020304u); // found again, entries updated in place
    EXPECT_EQ(written(m_desc.root()), "Fill\n{\n  R=2\n  G=3\n  B=4\n  A=1\n}\n");

    uint32_t argb = 0;
    ASSERT_TRUE(m_desc.readColor(u"Fill"_s, argb));
    EXPECT_EQ(argb, 0x01020304u);
    gdrBgra bgra;
    // readRgba fills a gdrBgra from the same block, and its value() is the same packed ARGB.
    ASSERT_TRUE(m_desc.readRgba(u"Fill"_s, bgra));
    EXPECT_EQ(bgra.value(), 0x01020304u);
    EXPECT_EQ(bgra.blue, 4);
    EXPECT_EQ(bgra.alpha, 1);
}

TEST_F(DescFileTest, ColourDefaultsAndMissingBlocks) {
    // Red sets only R, while Odd has out-of-range and non-numeric channels.
    loadText("Red\n{\nR=255\n}\nOdd\n{\nR=300\nG=-1\nB=x\nA=0\n}\n");
    uint32_t argb = 0;
    ASSERT_TRUE(m_desc.readColor(u"Red"_s, argb));
    // Missing G and B read as 0, and a missing A as 255.
    EXPECT_EQ(argb, 0xFFFF0000u);
    ASSERT_TRUE(m_desc.readColor(u"Odd"_s, argb));
    // Channels keep their low 8 bits as readByte does: R=300 gives 0x2C, G=-1 gives 0xFF, B=x
    // gives 0, and A=0 is taken as given.
    EXPECT_EQ(argb, 0x002CFF00u);

    argb = 0x12345678u;
    gdrBgra bgra;
    bgra.setValue(0x12345678u);
    // A missing block leaves both targets and the cursor as they were.
    EXPECT_FALSE(m_desc.readColor(u"None"_s, argb));
    EXPECT_FALSE(m_desc.readRgba(u"None"_s, bgra));
    EXPECT_EQ(argb, 0x12345678u);
    EXPECT_EQ(bgra.value(), 0x12345678u);
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
}

// --- cursor and walk -----------------------------------------------------------

TEST_F(DescFileTest, CursorRules) {
    QString name = u"unchanged"_s;
    // An empty root has no block to walk, and the name is left alone.
    EXPECT_FALSE(m_desc.firstBlock(name));
    EXPECT_FALSE(m_desc.nextBlock(name));
    EXPECT_EQ(name, u"unchanged"_s);
    // leaveBlock at the root succeeds and stays there.
    EXPECT_TRUE(m_desc.leaveBlock());
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
    EXPECT_FALSE(m_desc.enterBlock(u"A"_s));

    ASSERT_TRUE(m_desc.createBlock(u"A"_s));
    gdrDescNode* a = m_desc.cursor();
    m_desc.leaveBlock();
    // createBlock refuses a name that already exists among the cursor's children and does not move
    // the cursor.
    EXPECT_FALSE(m_desc.createBlock(u"A"_s));
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
    ASSERT_TRUE(m_desc.enterBlock(u"A"_s));
    EXPECT_EQ(m_desc.cursor(), a);
    // firstBlock on a block without children fails and keeps the cursor; a successful firstBlock
    // enters the block it finds.
    EXPECT_FALSE(m_desc.firstBlock(name));
    EXPECT_EQ(m_desc.cursor(), a);
}

TEST_F(DescFileTest, WalkPositionIsSharedByLookupsAndAppends) {
    loadText("A\n{\n}\nB\n{\n}\nC\n{\n}\nB\n{\nsecond=1\n}\n");
    QString name;
    // Parsing appended the last child, so the position is on it.
    EXPECT_FALSE(m_desc.nextBlock(name));

    std::string walk;
    // firstBlock and nextBlock enter the block they name, so each step leaves it before moving on;
    // children are visited in file order, duplicates included.
    for (bool more = m_desc.firstBlock(name); more; more = m_desc.nextBlock(name)) {
        walk += name.toStdString();
        m_desc.leaveBlock();
    }
    EXPECT_EQ(walk, "ABCB");
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());

    // enterBlock finds the first match and moves the walk position to it, so nextBlock then
    // continues with C.
    ASSERT_TRUE(m_desc.enterBlock(u"B"_s)); // the first B
    EXPECT_EQ(m_desc.cursor()->entryCount(), 0);
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.nextBlock(name));
    EXPECT_EQ(name, u"C"_s);
    m_desc.leaveBlock();

    uint32_t argb = 0;
    EXPECT_FALSE(m_desc.readColor(u"Missing"_s, argb)); // a failed lookup: past the end
    EXPECT_FALSE(m_desc.nextBlock(name));
    // firstBlock restarts the walk at the first child.
    ASSERT_TRUE(m_desc.firstBlock(name));
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.createBlock(u"D"_s)); // appending: on the new child
    m_desc.leaveBlock();
    EXPECT_FALSE(m_desc.nextBlock(name));
}

TEST_F(DescFileTest, LongChildListsKeepFirstMatchAndOrder) {
    // Enough children for the name index; every name twice.
    QByteArray text;
    for (int round = 0; round < 2; ++round) {
        // 100 children: names 0 to 49, then the same names again with round=1.
        for (int i = 0; i < 50; ++i)
            text += QByteArray::number(i) + "\n{\nround=" + QByteArray::number(round) + "\n}\n";
    }
    loadText(text);
    int32_t round = -1;
    // Each lookup must reach the round-0 block, the first of the two with that name.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(m_desc.enterBlock(QString::number(i)));
        ASSERT_TRUE(m_desc.readInt(u"round"_s, round));
        EXPECT_EQ(round, 0);
        m_desc.leaveBlock();
    }
    // Appends after the index exists: the first match stays first, new names are found.
    ASSERT_TRUE(m_desc.enterBlock(u"7"_s));
    m_desc.leaveBlock();
    // addChild appends a third "7" straight onto the root.
    m_desc.root().addChild(u"7"_s);
    ASSERT_TRUE(m_desc.createBlock(u"new"_s));
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.enterBlock(u"7"_s));
    // Child 7 is the first "7" in order, not the one just added.
    EXPECT_EQ(m_desc.cursor(), m_desc.root().childAt(7));
    m_desc.leaveBlock();
    ASSERT_TRUE(m_desc.enterBlock(u"new"_s));
    // The 100 loaded children plus the added "7" at index 100 put "new" at 101.
    EXPECT_EQ(m_desc.cursor(), m_desc.root().childAt(101));
    m_desc.leaveBlock();
    // The lookup of "7" left the walk on child 7.
    ASSERT_TRUE(m_desc.enterBlock(u"7"_s));
    m_desc.leaveBlock();
    QString name;
    ASSERT_TRUE(m_desc.nextBlock(name));
    EXPECT_EQ(name, u"8"_s);
}

// --- files -----------------------------------------------------------------------

TEST_F(DescFileTest, LoadFailureLeavesAnEmptyTree) {
    loadText("a=1\nB\n{\n}\n");
    ASSERT_TRUE(m_desc.enterBlock(u"B"_s));
    // A failed load drops the loaded tree, empties the file name and resets the cursor to the
    // root.
    EXPECT_FALSE(m_desc.load(path("missing.rns")));
    EXPECT_TRUE(m_desc.fileName().isEmpty());
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
    EXPECT_EQ(dump(m_desc.root()), "");
    EXPECT_FALSE(m_desc.load(m_dir.path()));   // a directory is no file
    EXPECT_FALSE(m_desc.load(u"/dev/null"_s)); // nor is a device
    FifoStandIn fifo(m_dir.filePath(u"fifo.rns"_s));
    ASSERT_TRUE(fifo.isValid());
    // A FIFO is refused too; per the check below, the load must not wait on it.
    EXPECT_FALSE(m_desc.load(path("fifo.rns")));
    EXPECT_EQ(fifo.released(), 0) << "the load waited on the FIFO";
    EXPECT_TRUE(m_desc.fileName().isEmpty());
}

TEST_F(DescFileTest, LoadsThroughAnEnginePath) {
    writeFile("Data.RNS", "k=v\n");
    // Backslashes and another letter case, as the data was written on Windows.
    const QByteArray enginePath = path("data.rns").toLatin1().replace('/', '\\');
    ASSERT_TRUE(m_desc.load(enginePath.constData()));
    QString value;
    EXPECT_TRUE(m_desc.readString(u"k"_s, value));
    EXPECT_EQ(value, u"v"_s);
}

TEST_F(DescFileTest, ClearEmptiesTreeAndFileName) {
    loadText("a=1\nB\n{\n}\n");
    ASSERT_TRUE(m_desc.enterBlock(u"B"_s));
    // clear resets what a load sets, namely tree, cursor and file name, while the root keeps its
    // name ROOT.
    EXPECT_TRUE(m_desc.clear());
    EXPECT_EQ(m_desc.cursor(), &m_desc.root());
    EXPECT_EQ(m_desc.root().name(), u"ROOT"_s);
    EXPECT_TRUE(m_desc.fileName().isEmpty());
    EXPECT_EQ(dump(m_desc.root()), "");
}

TEST_F(DescFileTest, SaveFailsWhenTheFileCannotBeOpened) {
    loadText("a=1\n");
    const QString loaded = m_desc.fileName();
    // The missing directory makes the open fail; the tree and the remembered file name stay as
    // they were.
    EXPECT_FALSE(m_desc.save(path("no/such/dir/out.rns")));
    EXPECT_EQ(m_desc.fileName(), loaded);
    EXPECT_EQ(dump(m_desc.root()), "a|1;");
}

// Lowers the file size limit for the scope, so that writes fail even for root.
class FileSizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ, so that exceeding the limit makes the write
    // fail instead of the signal ending the process, then lowers only the soft limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is restored before the handler, so the signal is never back at its default
        // while the low limit still holds.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int);
};

TEST_F(DescFileTest, SaveFailsWhenWritingFailsAndKeepsTheOldFile) {
    const QString file = writeFile("keep.rns", "old=1\n");
    // 5000 entries of about 43 bytes each make roughly 215000 bytes, far past the 4096-byte limit.
    for (int i = 0; i < 5000; ++i)
        m_desc.writeString(QString::number(i), u"a value long enough to pass the limit"_s);
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(m_desc.save(file));
    }
    // A failed write forgets the file name, unlike the failed open in the previous test.
    EXPECT_TRUE(m_desc.fileName().isEmpty());
    // The old content is intact and no other file is left in the directory.
    EXPECT_EQ(readFile(file), "old=1\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"keep.rns"_s});
    // With the limit restored, the same tree saves and the file name is set.
    ASSERT_TRUE(m_desc.save(file));
    EXPECT_EQ(m_desc.fileName(), file);
}

} // namespace
