/*
 * Tests gdrString's behaviour as a null-aware byte string, along with the gdrValue base it can be
 * used through. The tests cover assignment and the assigned flag, editing, searching, substrings,
 * number and format conversion, codepage conversion, the binary stream layout and named sections
 * in a gdrMapFile. Most tests are table-driven and print the case name on failure. The helper
 * shown() turns any result into comparable text, and the two fixtures give each stream or map test
 * its own temporary directory.
 */
#include "core/gdrString.h"

#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrMapFile.h"
#include "core/gdrValue.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <string>

namespace {

// The text of a string with its null-ness: "<null>" for a null string.
std::string shown(const gdrString& s) {
    // Builds the text from data() and length() rather than from data() alone. That way exactly
    // length() bytes are compared, and a null string never hands a null pointer to the std::string
    // constructor.
    return s.isNull() ? "<null>" : std::string(s.data(), static_cast<size_t>(s.length()));
}

// Assign takes at most n bytes and stops at a NUL. A count of -1 reads to the NUL, but -2 yields
// an empty string. With no text, n copies of the fill byte are written. Only the case with no text
// and a negative count fails.
TEST(gdrStringAssign, CoreAssignRules) {
    struct Case {
        const char* name;
        const char* text;
        int32_t n;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"first n bytes", "abcxyz", 2, true, "ab"},
        {"stops at the NUL", "ab", 10, true, "ab"},
        {"up to the NUL", "abc", -1, true, "abc"},
        {"other negative count", "abc", -2, true, ""},
        {"fill bytes", nullptr, 3, true, "***"},
        {"no fill bytes", nullptr, 0, true, ""},
        {"no text, negative count", nullptr, -1, false, "<null>"},
    };
    // Each case starts from "old", so the last case shows that a failed assign still leaves the
    // string null rather than keeping the old text.
    for (const Case& c : cases) {
        gdrString s("old");
        EXPECT_EQ(s.assign(c.text, c.n, '*'), c.ok) << c.name;
        EXPECT_EQ(shown(s), c.expected) << c.name;
    }
}

TEST(gdrStringAssign, NullAndEmptyStrings) {
    const gdrString null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    // data() stays null for a null string, while text() still gives "". text() is the accessor
    // that yields a usable C string either way.
    EXPECT_EQ(null.data(), nullptr);
    EXPECT_STREQ(null.text(), "");
    EXPECT_TRUE(gdrString(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(gdrString(null).isNull());

    gdrString empty("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    // == treats null and empty as equal, so code that must tell them apart has to ask isNull().
    EXPECT_TRUE(empty == null);
    empty.release();
    EXPECT_TRUE(empty.isNull());
}

// Constructing a string leaves the assigned flag down. Each operation below either raises the
// flag, lowers it or carries it over, and the expectations pin which one.
TEST(gdrStringAssign, AssignedFlagFollowsTheOperations) {
    gdrString s("abc");
    EXPECT_FALSE(s.isAssigned());
    s.set(gdrString("x"));
    EXPECT_TRUE(s.isAssigned());

    // Copy construction takes the text but not the flag, even though s was raised by set().
    const gdrString copy(s);
    EXPECT_TRUE(copy.isUnassigned());
    EXPECT_STREQ(copy.data(), "x");

    gdrString target;
    EXPECT_TRUE(target.assignValue(s));
    EXPECT_TRUE(target.isAssigned());
    // assignValue carries over the source's flag: it stays raised from s and comes back down from
    // the unassigned copy.
    EXPECT_TRUE(target.assignValue(copy));
    EXPECT_FALSE(target.isAssigned());
    target = s;
    EXPECT_TRUE(target.isAssigned());
    // Unlike assignValue, assignString raises the flag even when the source is unassigned.
    EXPECT_TRUE(target.assignString(copy));
    EXPECT_TRUE(target.isAssigned());
    // clear() lowers the flag but leaves an empty, non-null string.
    target.clear();
    EXPECT_FALSE(target.isAssigned());
    EXPECT_FALSE(target.isNull());

    gdrString filled;
    EXPECT_TRUE(filled.fill(3, '-'));
    EXPECT_STREQ(filled.data(), "---");
    EXPECT_TRUE(filled.isAssigned());
    filled.makeEmpty();
    EXPECT_FALSE(filled.isAssigned());

    // The value-slot assign lowers the flag.
    gdrString slot("x");
    slot.set(slot);
    slot.assign(static_cast<const gdrValue&>(gdrString("y")));
    EXPECT_STREQ(slot.data(), "y");
    EXPECT_FALSE(slot.isAssigned());
}

// Every source here points into the string's own buffer, so each edit must read its source before
// the buffer is replaced. For example, on "decdecde" the pointer data()+6 is "de", and inserting
// it at 1 gives "d"+"de"+"ecdecde".
TEST(gdrStringAssign, SelfAndOverlappingAssignment) {
    gdrString s("abcdef");
    s.assign(s.data() + 2, 3);
    EXPECT_STREQ(s.data(), "cde");
    const gdrString& alias = s;
    s = alias;
    EXPECT_STREQ(s.data(), "cde");
    s.append(s.data());
    EXPECT_STREQ(s.data(), "cdecde");
    s.prepend(s.data() + 4);
    EXPECT_STREQ(s.data(), "decdecde");
    s.insert(1, s.data() + 6);
    EXPECT_STREQ(s.data(), "ddeecdecde");
    s += s;
    EXPECT_EQ(s.length(), 20);
}

// at() returns 0 for any index outside 0..length-1 and for a null string. setAt() ignores such
// indexes, including index 3 on "abc", so the string never grows.
TEST(gdrStringAccess, AtAndSetAt) {
    gdrString s("abc");
    EXPECT_EQ(s.at(0), 'a');
    EXPECT_EQ(s.at(3), 0);
    EXPECT_EQ(s.at(4), 0);
    EXPECT_EQ(s.at(-1), 0);
    EXPECT_EQ(gdrString().at(0), 0);
    s.setAt(1, 'X');
    s.setAt(3, 'Y');
    s.setAt(-1, 'Y');
    EXPECT_STREQ(s.data(), "aXc");
    EXPECT_EQ(s.length(), 3);
}

// compare gives exactly -1, 0 or 1 and orders bytes as unsigned values. A null string counts as
// equal to both "" and a null pointer.
TEST(gdrStringCompare, UnsignedBytesInCStringOrder) {
    const gdrString s("ab");
    EXPECT_EQ(s.compare("ab"), 0);
    EXPECT_EQ(s.compare("abc"), -1);
    EXPECT_EQ(s.compare("a"), 1);
    EXPECT_EQ(gdrString("\xe4").compare("z"), 1); // 0xE4 is above 'z'
    EXPECT_EQ(gdrString().compare(""), 0);
    EXPECT_EQ(gdrString().compare(nullptr), 0);
    EXPECT_TRUE(s < "b");
    EXPECT_TRUE(s <= "ab");
    EXPECT_TRUE(s > "aa");
    EXPECT_TRUE(s >= "ab");
    EXPECT_TRUE(s != "abc");
    EXPECT_TRUE(s.differsFrom(gdrString("abc")));
    EXPECT_EQ(s.compareTextForm("ab"), 0);

    // The value slot compares with strings only.
    EXPECT_EQ(s.compare(static_cast<const gdrValue&>(gdrString("ac"))), -1);
    // A bare gdrValue is not a string, so the value-slot compare gives -1 instead of an ordering.
    EXPECT_EQ(s.compare(static_cast<const gdrValue&>(gdrValue())), -1);
}

// On a null string the count still limits the bytes taken. A count past the text, as with "xyz"
// and 10, stops at the NUL and adds three bytes.
TEST(gdrStringEdit, AppendAndPrependHonourTheCountOnANullString) {
    gdrString appended;
    EXPECT_TRUE(appended.append("abcdef", 3));
    EXPECT_STREQ(appended.data(), "abc");
    EXPECT_TRUE(appended.append("xyz", 10));
    EXPECT_STREQ(appended.data(), "abcxyz");

    gdrString prepended;
    EXPECT_TRUE(prepended.prepend("abcdef", 2));
    EXPECT_STREQ(prepended.data(), "ab");
    EXPECT_TRUE(prepended.prepend("xyz", 1));
    EXPECT_STREQ(prepended.data(), "xab");

    gdrString empty;
    // Appending "" is enough to turn a null string into an empty one, while appending a null
    // pointer fails.
    EXPECT_TRUE(empty.append("", -1));
    EXPECT_FALSE(empty.isNull());
    EXPECT_FALSE(empty.append(nullptr));
}

// += accepts a byte, a C string, a gdrString or a QString. The QString goes through the codec to
// one byte per character, as the expected bytes show.
TEST(gdrStringEdit, OperatorsAndChars) {
    gdrString s;
    s += 'a';
    s += "bc";
    s += gdrString("d");
    s += QStringLiteral("ä");
    EXPECT_STREQ(s.data(), "abcd\xe4");
    EXPECT_TRUE(s.prependQString(QStringLiteral("ß")));
    EXPECT_STREQ(s.data(), "\xdf"
                           "abcd\xe4");
    EXPECT_STREQ(gdrString("ab").plus('c').data(), "abc");
    EXPECT_STREQ(gdrString("ab").plus("cd").data(), "abcd");
    EXPECT_STREQ(gdrString().plus(gdrString("x")).data(), "x");
}

// insert and insertChar return the position actually used. 99 is clamped to the length 3 and -5 to
// 0, and on a null string any position gives 0.
TEST(gdrStringEdit, InsertClampsThePosition) {
    gdrString s("abc");
    EXPECT_EQ(s.insert(99, "xy"), 3);
    EXPECT_STREQ(s.data(), "abcxy");
    EXPECT_EQ(s.insertChar(-5, 'x'), 0);
    EXPECT_STREQ(s.data(), "xabcxy");
    EXPECT_EQ(s.insert(1, gdrString("--")), 1);
    EXPECT_STREQ(s.data(), "x--abcxy");

    gdrString null;
    EXPECT_EQ(null.insertChar(7, 'q'), 0);
    EXPECT_STREQ(null.data(), "q");
    gdrString null2;
    EXPECT_EQ(null2.insert(3, "xy"), 0);
    EXPECT_STREQ(null2.data(), "xy");
}

// Padding only happens when the width exceeds the length. Every negative width, down to INT_MIN,
// leaves the text and returns true. A null string padded to 3 becomes "000", to 0 becomes empty
// and non-null, and to a negative width stays null.
TEST(gdrStringEdit, PadLeft) {
    struct Case {
        const char* text;
        int32_t width;
        const char* expected;
    };
    const Case cases[] = {
        {"42", 5, "00042"},  {"42", 1, "42"},       {"42", 2, "42"},
        {"42", -1, "42"},    {"42", INT_MIN, "42"}, // negative widths pad nothing
        {nullptr, 3, "000"}, {nullptr, 0, ""},      {nullptr, -4, "<null>"},
    };
    for (const Case& c : cases) {
        gdrString s(c.text);
        EXPECT_TRUE(s.padLeft(c.width, '0')) << c.width;
        EXPECT_EQ(shown(s), c.expected) << (c.text ? c.text : "null") << " " << c.width;
    }
    gdrString s("x");
    // rightAlign pads with spaces: "x" at width 3 gets two leading blanks.
    EXPECT_TRUE(s.rightAlign(3));
    EXPECT_STREQ(s.data(), "  x");
    // The failing pad leaves the earlier text as it was.
    EXPECT_FALSE(s.padLeft(INT_MAX, '0')); // no room for the terminator
    EXPECT_STREQ(s.data(), "  x");
}

// replace and removeAll return how many bytes they changed, or -1 on a null string. After "abc"
// loses index 1, the length is 2, so removeAt(2) is out of range and fails.
TEST(gdrStringEdit, ReplaceRemoveReverse) {
    gdrString s("a.b.c");
    EXPECT_EQ(s.replace('.', '/'), 2);
    EXPECT_STREQ(s.data(), "a/b/c");
    EXPECT_EQ(s.removeAll('/'), 2);
    EXPECT_STREQ(s.data(), "abc");
    EXPECT_EQ(s.length(), 3);
    EXPECT_TRUE(s.removeAt(1));
    EXPECT_FALSE(s.removeAt(2));
    EXPECT_STREQ(s.data(), "ac");
    s.reverse();
    EXPECT_STREQ(s.data(), "ca");
    gdrString null;
    EXPECT_EQ(null.replace('a', 'b'), -1);
    EXPECT_EQ(null.removeAll('a'), -1);
    EXPECT_FALSE(null.removeAt(0));
}

// Trimming that empties the string lowers the flag. Trimming that leaves text raises it, even when
// nothing was removed and the string was never set().
TEST(gdrStringEdit, TrimRaisesOrLowersTheFlag) {
    gdrString dots("...");
    dots.set(dots);
    dots.trimLeft('.');
    EXPECT_EQ(shown(dots), "");
    EXPECT_FALSE(dots.isAssigned());

    gdrString kept("abc");
    kept.trimLeft('.');
    EXPECT_STREQ(kept.data(), "abc");
    EXPECT_TRUE(kept.isAssigned());

    gdrString both("  a b  ");
    both.trim();
    EXPECT_STREQ(both.data(), "a b");

    gdrString null;
    null.trim();
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isAssigned());
}

// findRev returns how many bytes lie behind the match, that is length-1-index. It first ignores
// skip trailing bytes. With "a/b/" and skip 1, the last byte is ignored, '/' is found at 1 and
// 4-1-1 gives 2. A skip at or past the length, or a negative skip, gives -1.
TEST(gdrStringSearch, FindRevCountsTheBytesBehind) {
    struct Case {
        const char* text;
        int32_t skip;
        int32_t expected;
    };
    const Case cases[] = {
        {"a/b/c", 0, 1}, {"dir/", 1, -1}, {"a/b/", 1, 2},  {"a/b/", 0, 0},
        {"abc", 0, -1},  {"a/b", 3, -1},  {"a/b", -1, -1}, {nullptr, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdrString(c.text).findRev('/', c.skip), c.expected)
            << (c.text ? c.text : "null") << " " << c.skip;
}

// In "ab cab\tc" the indexes run a0 b1 blank2 c3 a4 b5 tab6 c7. A start at or past the end, or a
// negative start, makes find return -1.
TEST(gdrStringSearch, ForwardSearches) {
    const gdrString s("ab cab\tc");
    EXPECT_EQ(s.find('b'), 1);
    EXPECT_EQ(s.find('b', 2), 5);
    EXPECT_EQ(s.find('b', 8), -1);
    EXPECT_EQ(s.find('a', -1), -1);
    EXPECT_EQ(s.findText("ab", 1), 4);
    EXPECT_EQ(s.findText("zz"), -1);
    EXPECT_EQ(s.findAny("c\t", 0), 3);
    EXPECT_EQ(s.findAny("xyz"), -1);
    EXPECT_EQ(gdrString().find('a'), -1);

    // firstBlank counts both space and tab. A start outside the string restarts the scan from 0
    // instead of failing.
    EXPECT_EQ(s.firstBlank(0), 2);
    EXPECT_EQ(s.firstBlank(3), 6);
    EXPECT_EQ(s.firstBlank(99), 2); // past the end: from 0
    EXPECT_EQ(s.firstBlank(-3), 2);
    const gdrString padded(" \tx ");
    // firstNonBlank also restarts from 0 on a start past the end, returns -1 when only blanks
    // follow, and hands a negative start back unchanged.
    EXPECT_EQ(padded.firstNonBlank(0), 2);
    EXPECT_EQ(padded.firstNonBlank(3), -1);
    EXPECT_EQ(padded.firstNonBlank(10), 2);
    EXPECT_EQ(padded.firstNonBlank(-7), -7);
}

// The pattern bytes are matched in order with gaps allowed. The result is the length minus the
// index of the first pattern byte, so 7-5 gives 2 and 7-4 gives 3.
TEST(gdrStringSearch, FindRevSequence) {
    const gdrString s("a.b.c.d");
    EXPECT_EQ(s.findRevSequence(".", 0), 2);   // last '.' at 5
    EXPECT_EQ(s.findRevSequence("cd", 0), 3);  // 'c' at 4, 'd' at 6
    EXPECT_EQ(s.findRevSequence("dc", 0), -1); // no 'c' after 'd'
    EXPECT_EQ(s.findRevSequence("a", 1), -1);
    EXPECT_EQ(s.findRevSequence("a", 7), -1);
}

// Several out-of-range selections give null, not empty: start at the end, zero count, negative
// start, right(0), and right on an empty string. mid(1,-2), by contrast, gives an empty string,
// and mid(1,-1) takes the rest.
TEST(gdrStringSubstring, MidLeftRight) {
    struct Case {
        const char* name;
        gdrString result;
        const char* expected;
    };
    const gdrString abc("abc");
    const Case cases[] = {
        {"mid(1,-1)", abc.mid(1, -1), "bc"},
        {"mid(1,5)", abc.mid(1, 5), "bc"},
        {"mid(1,1)", abc.mid(1, 1), "b"},
        {"mid(3,1)", abc.mid(3, 1), "<null>"},
        {"mid(1,-2)", abc.mid(1, -2), ""},
        {"mid(1,0)", abc.mid(1, 0), "<null>"},
        {"mid(-1,1)", abc.mid(-1, 1), "<null>"},
        {"mid(1,INT_MAX)", abc.mid(1, INT_MAX), "bc"}, // pos + n overflows int32
        {"mid(2,INT_MAX-1)", abc.mid(2, INT_MAX - 1), "c"},
        {"left(2)", abc.left(2), "ab"},
        {"right(0)", abc.right(0), "<null>"},
        {"right(2)", abc.right(2), "bc"},
        {"right(10)", abc.right(10), "abc"},
        {"right(-1)", abc.right(-1), "abc"},
        {"right(1) of empty", gdrString("").right(1), "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.result), c.expected) << c.name;
        // No substring result carries the assigned flag.
        EXPECT_FALSE(c.result.isAssigned()) << c.name;
    }
}

// first keeps any leading blanks up to the blank that ends the word. rest skips exactly one
// separator, so "ab  cd" leaves " cd". Both outputs are overwritten, even when the text is all
// blanks or empty.
TEST(gdrStringSubstring, SplitFirstWord) {
    struct Case {
        const char* text;
        const char* first;
        const char* rest;
    };
    const Case cases[] = {
        {"  ab cd", "  ab", "cd"}, {"ab", "ab", ""}, {"ab  cd", "ab", " cd"},
        {"   ", "", ""},           {"", "", ""},     {"ab\t", "ab", ""},
    };
    for (const Case& c : cases) {
        const gdrString s(c.text);
        gdrString first("stale");
        gdrString rest("stale");
        s.splitFirstWord(first, rest);
        EXPECT_EQ(shown(first), c.first) << c.text;
        EXPECT_EQ(shown(rest), c.rest) << c.text;
    }
    // The string itself may receive a part.
    gdrString line("key value");
    gdrString rest;
    // line is both source and first target, so rest has to be taken before line is overwritten.
    line.splitFirstWord(line, rest);
    EXPECT_STREQ(line.data(), "key");
    EXPECT_STREQ(rest.data(), "value");
}

// The setters return the string itself, so calls chain into data(). Doubles print without an
// exponent: 1e308 takes 309 digits.
TEST(gdrStringNumbers, ConversionsBothWays) {
    gdrString s;
    EXPECT_STREQ(s.setDouble(2.5).data(), "2.5");
    EXPECT_STREQ(s.setDouble(-0.125).data(), "-0.125");
    EXPECT_EQ(s.setDouble(1e308).length(), 309);
    EXPECT_STREQ(s.setInt64(INT64_MIN).data(), "-9223372036854775808");
    EXPECT_STREQ(s.setUInt(4294967295u).data(), "4294967295");
    EXPECT_FALSE(s.isAssigned());

    EXPECT_DOUBLE_EQ(gdrString("-1.25").toDouble(), -1.25);
    EXPECT_EQ(gdrString("-12.7").toInteger(), -12);
    // The blank between the digits is skipped, so "12 34" reads as 1234.
    EXPECT_EQ(gdrString("12 34").toLong(), 1234);
    // 9007199254740993 is one above 2^53, where doubles can no longer hold every integer, so this
    // checks that toInt64 does not go through double.
    EXPECT_EQ(gdrString("9007199254740993").toInt64(), 9007199254740993);
    EXPECT_EQ(gdrString().toInteger(), 0);

    // These lines pin the codes numberKind returns for a number with a zero fraction, one with a
    // nonzero fraction, non-numeric text and a null string.
    EXPECT_EQ(gdrString("12.000").numberKind(), 1);
    EXPECT_EQ(gdrString("12.05").numberKind(), 3);
    EXPECT_EQ(gdrString("x").numberKind(), 0);
    EXPECT_EQ(gdrString().numberKind(), -1);
}

// The formatted result may be 511 bytes but not 512. Past that bound the call fails and leaves the
// string null instead of keeping a cut-off text.
TEST(gdrStringFormat, FailsInsteadOfTruncating) {
    gdrString s;
    EXPECT_TRUE(s.format("%s%s/%lu-%lu", "base/", "dir", 1ul, 2ul));
    EXPECT_STREQ(s.data(), "base/dir/1-2");

    const std::string fits(511, 'x');
    EXPECT_TRUE(s.format("%s", fits.c_str()));
    EXPECT_EQ(s.length(), 511);

    const std::string tooLong(512, 'x');
    EXPECT_FALSE(s.format("%s", tooLong.c_str()));
    EXPECT_TRUE(s.isNull());

    // Formatting may read the string's own text.
    gdrString own("abc");
    // Both arguments point at the string's own buffer, so the arguments must be consumed before
    // the result replaces the text.
    EXPECT_TRUE(own.format("%s/%s", own.data(), own.data()));
    EXPECT_STREQ(own.data(), "abc/abc");
}

TEST(gdrStringEncoding, Ibm850AndConventions) {
    gdrString s("\xc4pfel \xdf");
    // Converting there and back restores the original bytes exactly.
    EXPECT_TRUE(s.toIbm850());
    EXPECT_STREQ(s.data(), "\x8epfel \xe1");
    EXPECT_TRUE(s.fromIbm850());
    EXPECT_STREQ(s.data(), "\xc4pfel \xdf");

    gdrString out;
    s.conventionsText(out);
    EXPECT_STREQ(out.data(), "String-Konventionen");
}

TEST(gdrStringEncoding, QStringGoesThroughTheEngineCodec) {
    // Resetting the codec first keeps codec state from earlier tests from changing these byte
    // expectations.
    gdrCodec::reset();
    const gdrString s(QStringLiteral("Köln €"));
    // A character the codec cannot map to one byte comes out as '?'.
    EXPECT_STREQ(s.data(), "K\xf6ln ?");
    EXPECT_EQ(gdrString("K\xf6ln").toQString(), QStringLiteral("Köln"));
    gdrString assigned;
    EXPECT_TRUE(assigned.assignQString(QStringLiteral("ä")));
    EXPECT_STREQ(assigned.data(), "\xe4");
}

// ---------------------------------------------------------------- streams

class gdrStringStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string file(const char* name) const {
        // Paths go through QFile::encodeName because the gdr file classes take a native C string.
        return QFile::encodeName(m_dir.filePath(QLatin1String(name))).toStdString();
    }
    // Writes exact bytes, so a test can hand-craft a stream header.
    void writeRaw(const char* name, const QByteArray& bytes) {
        QFile out(m_dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    QTemporaryDir m_dir;
};

// Each string is stored as a four-byte length followed by its bytes, and a null string stores a
// zero length with no bytes. The inner block closes the writer before the file is read.
TEST_F(gdrStringStream, WritesLengthAndBytes) {
    {
        gdrBinFile out;
        ASSERT_TRUE(out.openWrite(file("s.bin").c_str()));
        EXPECT_TRUE(gdrString("abc").writeToStream(out));
        EXPECT_TRUE(gdrString().writeToStream(out));
        ASSERT_TRUE(out.closeFile());
    }
    QFile in(m_dir.filePath(QStringLiteral("s.bin")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("\x03\x00\x00\x00"
                                       "abc\x00\x00\x00\x00",
                                       11));

    gdrBinFile back;
    ASSERT_TRUE(back.openRead(file("s.bin").c_str()));
    gdrString first;
    gdrString second("stale");
    EXPECT_TRUE(first.readFromStream(back));
    EXPECT_TRUE(second.readFromStream(back));
    EXPECT_STREQ(first.data(), "abc");
    // A zero length reads back as an empty, non-null string, replacing "stale".
    EXPECT_EQ(shown(second), "");
    EXPECT_FALSE(first.readFromStream(back)); // no length left
}

// When the length is negative, beyond the remaining bytes or huge, the read fails, the string is
// emptied and the position stays just after the length. A header shorter than four bytes fails
// without touching the string.
TEST_F(gdrStringStream, HostileLengthsFailWithoutReadingOn) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* left; // the string afterwards
    };
    const Case cases[] = {
        {"negative",
         QByteArray("\xff\xff\xff\xff"
                    "abc",
                    7),
         ""},
        {"beyond the stream",
         QByteArray("\x04\x00\x00\x00"
                    "abc",
                    7),
         ""},
        {"huge",
         QByteArray("\xff\xff\xff\x7f"
                    "abc",
                    7),
         ""},
        {"short header", QByteArray("\x01\x00", 2), "stale"},
    };
    for (const Case& c : cases) {
        writeRaw("h.bin", c.bytes);
        gdrBinFile in;
        ASSERT_TRUE(in.openRead(file("h.bin").c_str()));
        gdrString s("stale");
        EXPECT_FALSE(s.readFromStream(in)) << c.name;
        EXPECT_EQ(shown(s), c.left) << c.name;
        // The position is only checked when a full length could be read.
        if (c.bytes.size() >= 4) {
            EXPECT_EQ(in.tell(), 4) << c.name; // nothing read behind the length
        }
    }
}

// ---------------------------------------------------------------- typed values

TEST(gdrValueBase, NeutralBehaviour) {
    // A bare gdrValue reports -1 for type and size, compares as -1 even with itself, and fails
    // getText while emptying the output.
    gdrValue bare;
    EXPECT_EQ(bare.typeId(), -1);
    EXPECT_EQ(bare.byteSize(), -1);
    EXPECT_EQ(bare.compare(bare), -1);
    gdrString out("stale");
    EXPECT_FALSE(bare.getText(out));
    EXPECT_EQ(shown(out), "");
    EXPECT_TRUE(bare.isUnassigned());

    const gdrString s("abc");
    EXPECT_EQ(s.typeId(), 0);
    // For a string, byteSize is its length, 3 here.
    EXPECT_EQ(s.byteSize(), 3);
    gdrString text;
    EXPECT_TRUE(s.getText(text));
    EXPECT_STREQ(text.data(), "abc");
    gdrString viaValue;
    viaValue.setFromValue(s);
    EXPECT_STREQ(viaValue.data(), "abc");
}

class gdrValueNamed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = QFile::encodeName(m_dir.filePath(QStringLiteral("values.map"))).toStdString();
    }
    QTemporaryDir m_dir;
    std::string m_path;
};

// Each value is written as a section keyed by name and is found again by that name. After a read,
// the reader is back at depth 0.
TEST_F(gdrValueNamed, WriteThenReadRestoresTheValue) {
    {
        gdrMapFile out;
        ASSERT_TRUE(out.create(m_path.c_str(), 1, false));
        EXPECT_TRUE(gdrString("Hamburg").writeNamed(out, "city"));
        EXPECT_TRUE(gdrString("").writeNamed(out, "empty"));
        EXPECT_TRUE(gdrValue().writeNamed(out, "bare"));
        ASSERT_TRUE(out.close());
    }
    gdrMapFile in;
    ASSERT_TRUE(in.open(m_path.c_str()));
    gdrString city;
    EXPECT_TRUE(city.readNamed(in, "city"));
    EXPECT_STREQ(city.data(), "Hamburg");
    EXPECT_EQ(in.depth(), 0);

    gdrString empty("stale");
    // set() raises the flag first so the read can be seen lowering it.
    empty.set(empty);
    EXPECT_TRUE(empty.readNamed(in, "empty"));
    EXPECT_EQ(shown(empty), "");
    EXPECT_FALSE(empty.isAssigned());

    gdrValue bare;
    // The section written for a bare gdrValue is empty, and reading it still succeeds.
    EXPECT_TRUE(bare.readNamed(in, "bare")); // an empty section, consumed

    gdrString missing("kept");
    EXPECT_FALSE(missing.readNamed(in, "nowhere"));
    // A missing name fails and leaves the string as it was.
    EXPECT_STREQ(missing.data(), "kept");
}

// A keyed section's user value selects the layout readNamed expects: with 2, an int32 comes before
// the string and is skipped.
TEST_F(gdrValueNamed, UserValueTwoSkipsALeadingInteger) {
    {
        gdrMapFile out;
        ASSERT_TRUE(out.create(m_path.c_str(), 1, false));
        ASSERT_TRUE(out.createKeyedSection("old", 1, 2));
        ASSERT_TRUE(out.writeInt32(77));
        ASSERT_TRUE(out.writeString("legacy"));
        ASSERT_TRUE(out.closeSection());
        ASSERT_TRUE(out.createKeyedSection("odd", 1, 3));
        ASSERT_TRUE(out.writeString("unknown layout"));
        ASSERT_TRUE(out.closeSection());
        ASSERT_TRUE(out.close());
    }
    gdrMapFile in;
    ASSERT_TRUE(in.open(m_path.c_str()));
    gdrString value;
    EXPECT_TRUE(value.readNamed(in, "old"));
    EXPECT_STREQ(value.data(), "legacy");

    // An unknown layout is not read, and the reader stays at the outer level.
    gdrString odd("kept");
    EXPECT_FALSE(odd.readNamed(in, "odd"));
    EXPECT_STREQ(odd.data(), "kept");
    EXPECT_EQ(in.depth(), 0);
    // After the failed read of "odd", "old" can still be found and read again, so a rejected
    // section leaves the reader usable.
    EXPECT_TRUE(value.readNamed(in, "old"));
}

TEST_F(gdrValueNamed, WriteNamedReportsAFileThatIsNotWritable) {
    gdrMapFile closed;
    // A map file that was never created or opened makes writeNamed return false.
    EXPECT_FALSE(gdrString("x").writeNamed(closed, "x"));
}

} // namespace
