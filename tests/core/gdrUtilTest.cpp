/*
 * Checks gdrUtil helpers against fixed tables of expected results. The helpers covered are the
 * integer and double parsers (including their bounded and bad-character-counting forms), number
 * classification, decimal formatting, text copying and reversal, bit helpers, character classes,
 * and file operations. Each table row passes through one function, and a failure is labelled with
 * the row's name or input. Only the file test touches the disk, inside a QTemporaryDir that is
 * removed when the test ends.
 */
#include "core/gdrUtil.h"

#include "core/gdrString.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The saturation bounds: any parser whose text lies beyond the 64-bit range must return one of
// these instead of wrapping.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

using IntParser = int64_t (*)(const char*);

// One row of the integer table; the function pointer lets a single loop mix four parsers, and name
// labels a failing row.
struct IntCase {
    const char* name;
    IntParser parse;
    const char* text;
    int64_t expected;
};

// Gives parseInteger and parseGroupedInteger the one-argument shape of IntParser, since both also
// accept a bad-character counter.
int64_t integer(const char* t) {
    return gdrUtil::parseInteger(t);
}
int64_t grouped(const char* t) {
    return gdrUtil::parseGroupedInteger(t);
}

// The rows pin the engine's rules. parseInteger loses precision like a double: 9007199254740993
// returns 9007199254740992, while parseInt64 keeps it exact. Reading stops at '.' or ','. A minus
// anywhere before the stop negates, so "12-" gives -12. parseGroupedInteger skips separators and
// blanks, and parseDigits keeps only digits.
TEST(gdrUtilParse, IntegerParsersFollowTheEngineRules) {
    // 400 nines exceed even a double's range, so every parser must still land on kMax.
    const std::string manyNines(400, '9');
    const IntCase cases[] = {
        {"blank after minus", integer, "- 12", -12},
        {"stops at the point", integer, "-12.7", -12},
        {"stops at the comma", integer, "3,9", 3},
        {"minus anywhere before the stop", integer, "12-", -12},
        {"double precision", integer, "9007199254740993", 9007199254740992},
        {"grouping skipped", grouped, "12.345", 12345},
        {"grouping with blanks", grouped, "-1 234,5", -12345},
        {"exact 64-bit", gdrUtil::parseInt64, "9007199254740993", 9007199254740993},
        {"int64 stops at the point", gdrUtil::parseInt64, "77.9", 77},
        {"int64 minimum", gdrUtil::parseInt64, "-9223372036854775808", kMin},
        {"digits only", gdrUtil::parseDigits, "+4 (0) 62", 4062},
        {"digits through the point", gdrUtil::parseDigits, "1.5", 15},
        // Values beyond the 64-bit range saturate.
        {"integer saturates", integer, "99999999999999999999", kMax},
        {"integer saturates negative", integer, "-99999999999999999999", kMin},
        {"integer of 400 digits", integer, manyNines.c_str(), kMax},
        {"grouped saturates", grouped, manyNines.c_str(), kMax},
        {"int64 saturates", gdrUtil::parseInt64, "9223372036854775808", kMax},
        {"int64 saturates negative", gdrUtil::parseInt64, "-9223372036854775809", kMin},
        {"digits saturate", gdrUtil::parseDigits, manyNines.c_str(), kMax},
        {"missing text", integer, nullptr, 0},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(c.parse(c.text), c.expected) << c.name;
}

// bad starts at 99 and reads 1 afterwards, so the counter is overwritten, not added to. A null
// text returns 0 and leaves the counter alone (7 stays 7).
TEST(gdrUtilParse, BadCharactersAreCountedUnlessTheTextIsMissing) {
    int32_t bad = 99;
    EXPECT_EQ(gdrUtil::parseInteger("1a2", &bad), 12);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(gdrUtil::parseGroupedInteger("+1x.0", &bad), 10);
    EXPECT_EQ(bad, 2);
    bad = 7;
    EXPECT_EQ(gdrUtil::parseInteger(nullptr, &bad), 0);
    EXPECT_EQ(bad, 7);
}

// The N forms read at most the count of bytes. For example, "1.25" with 3 is read as "1.2", and
// "9-9" with 2 gives -9. A count of zero or less yields 0.
TEST(gdrUtilParse, BoundedFormsStopAtTheCountOrTheNul) {
    EXPECT_EQ(gdrUtil::parseIntegerN("12345", 3), 123);
    EXPECT_EQ(gdrUtil::parseInt64N("12345", 2), 12);
    EXPECT_EQ(gdrUtil::parseDigitsN("9-9", 2), -9);
    EXPECT_EQ(gdrUtil::parseGroupedIntegerN("1.234", 4), 123);
    EXPECT_DOUBLE_EQ(gdrUtil::parseDoubleN("1.25", 3), 1.2);
    EXPECT_EQ(gdrUtil::parseIntegerN("12", 0), 0);
    EXPECT_EQ(gdrUtil::parseIntegerN("12", -5), 0);
    // No terminator follows '7', so a count of 4 must stop at the embedded zero and give 42.
    const char text[] = {'4', '2', 0, '7'};
    EXPECT_EQ(gdrUtil::parseIntegerN(text, 4), 42);
}

// sep names the decimal separator. Later separators are skipped ("1.2.3" gives 1.23), blanks are
// ignored, a minus after the separator does not negate, and empty text gives 0.
TEST(gdrUtilParse, DoubleParser) {
    struct Case {
        const char* text;
        char sep;
        double expected;
    };
    const Case cases[] = {
        {"3,25", ',', 3.25},  {"-0.5", '.', -0.5}, {"1.2.3", '.', 1.23},
        {"  7 .5", '.', 7.5}, {"1.-5", '.', 1.5},  {"", '.', 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(gdrUtil::parseDouble(c.text, c.sep), c.expected) << c.text;
    EXPECT_EQ(gdrUtil::parseDouble(nullptr), 0);

    // Very long texts stay finite numbers, never inf / inf.
    const std::string longFraction = "0." + std::string(400, '3');
    // 400 threes after the point must still come to one third within 1e-15.
    EXPECT_NEAR(gdrUtil::parseDouble(longFraction.c_str()), 1.0 / 3, 1e-15);
    const std::string longWhole(400, '9');
    const double whole = gdrUtil::parseDouble(longWhole.c_str());
    EXPECT_TRUE(std::isfinite(whole));
    EXPECT_GT(whole, 1e307);
}

// Rows expecting 1 have no nonzero fraction digit, including empty text. Rows expecting 3 have one
// or an exponent. Rows expecting 0 have a letter, a second separator or a foreign separator. Null
// text gives -1.
TEST(gdrUtilParse, ClassifyNumber) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"12.000", 1}, {"12.05", 3}, {"12a", 0}, {"", 1},   {" -1.5e+3", 3},
        {"1.2.3", 0},  {"1,5", 0},   {"+.0", 1}, {"0.", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdrUtil::classifyNumber(c.text, '.'), c.expected) << c.text;
    EXPECT_EQ(gdrUtil::classifyNumber("1,5", ','), 3);
    EXPECT_EQ(gdrUtil::classifyNumber(nullptr, '.'), -1);
}

std::string decimal(double x, int32_t maxFrac) {
    // The 20 spare bytes let strlen check that the returned length excludes the terminating NUL.
    char buffer[gdrUtil::kDecimalBufferSize + 20];
    const int32_t length = gdrUtil::doubleToDecimal(x, maxFrac, buffer);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer)));
    return buffer;
}

// Digits beyond maxFrac are cut off, not rounded: 0.999 at 2 digits gives "0.99". Trailing zeros
// and the point are dropped, and negative zero prints as "0".
TEST(gdrUtilFormat, DoubleToDecimalTruncates) {
    struct Case {
        double x;
        int32_t maxFrac;
        const char* expected;
    };
    const Case cases[] = {
        {2.5, 14, "2.5"},
        {-3, 14, "-3"},
        {0.25, 1, "0.2"},
        {-0.5, 14, "-0.5"},
        {0, 14, "0"},
        {-0.0, 14, "0"},
        {2.5, 0, "2"},
        {0.999, 2, "0.99"},
        {-1234.125, 14, "-1234.125"},
        {1e18, 14, "1000000000000000000"},
        {-9223372036854774784.0, 14, "-9223372036854774784"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimal(c.x, c.maxFrac), c.expected) << c.x;
}

// Past the int64 range the output spells the double's exact binary value, not a rounded one.
TEST(gdrUtilFormat, DoubleToDecimalBeyondTheInt64Range) {
    EXPECT_EQ(decimal(9223372036854775808.0, 14), "9223372036854775808");
    EXPECT_EQ(decimal(-1e19, 14), "-10000000000000000000");
    // The "max" scale: the exact value of the double 1e308.
    const std::string max = decimal(1e308, 14);
    // 1e308 has 309 integer digits; DBL_MAX has as many, plus the sign, giving 310.
    EXPECT_EQ(max.size(), 309u);
    EXPECT_EQ(max.substr(0, 22), "1000000000000000010979");
    EXPECT_EQ(decimal(-std::numeric_limits<double>::max(), 14).size(), 310u);
    EXPECT_EQ(decimal(std::numeric_limits<double>::quiet_NaN(), 14), "nan");
    EXPECT_EQ(decimal(std::numeric_limits<double>::infinity(), 14), "inf");
    EXPECT_EQ(decimal(-std::numeric_limits<double>::infinity(), 14), "-inf");
}

TEST(gdrUtilFormat, Int64ToDecimal) {
    char buffer[24];
    // The minimum needs 20 characters with its sign, so 24 bytes leave room for the NUL.
    EXPECT_EQ(gdrUtil::int64ToDecimal(kMin, buffer), 20);
    EXPECT_STREQ(buffer, "-9223372036854775808");
    EXPECT_EQ(gdrUtil::int64ToDecimal(0, buffer), 1);
    EXPECT_STREQ(buffer, "0");
    gdrString out;
    EXPECT_EQ(gdrUtil::int64ToString(kMax, out), 19);
    EXPECT_STREQ(out.data(), "9223372036854775807");
}

TEST(gdrUtilText, CopyLengthAndReverse) {
    char dst[16];
    // The count bounds the copy and the result is terminated. A negative count copies the whole
    // text, and a null source copies nothing.
    EXPECT_EQ(gdrUtil::copyText(dst, "abcdef", 3), 3);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(gdrUtil::copyText(dst, "abc", -1), 3);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(gdrUtil::copyText(dst, nullptr, 3), 0);

    EXPECT_EQ(gdrUtil::boundedLength("abc", 10), 3);
    EXPECT_EQ(gdrUtil::boundedLength("abc", 2), 2);
    EXPECT_EQ(gdrUtil::boundedLength("abc", 0), 0);
    EXPECT_EQ(gdrUtil::boundedLength(nullptr, 5), 0);

    char text[] = "abc";
    EXPECT_TRUE(gdrUtil::reverseText(text));
    EXPECT_STREQ(text, "cba");
    // With a count, only the first two bytes swap: "cba" becomes "bca".
    EXPECT_TRUE(gdrUtil::reverseText(text, 2));
    EXPECT_STREQ(text, "bca");
    EXPECT_FALSE(gdrUtil::reverseText(nullptr));
}

// Zero still needs one bit. lowBitMask clamps n to 1..64, so -3 and 0 give 1, and 200 gives all
// ones.
TEST(gdrUtilBits, BitLengthAndLowBitMask) {
    const std::pair<uint64_t, int32_t> lengths[] = {{0, 1}, {1, 1}, {2, 2},
                                                    {3, 2}, {4, 3}, {~uint64_t{0}, 64}};
    for (const auto& [v, bits] : lengths)
        EXPECT_EQ(gdrUtil::bitLength(v), bits) << v;
    const std::pair<int32_t, uint64_t> masks[] = {
        {-3, 1}, {0, 1}, {1, 1}, {3, 7}, {63, kMax}, {64, ~uint64_t{0}}, {200, ~uint64_t{0}}};
    for (const auto& [n, mask] : masks)
        EXPECT_EQ(gdrUtil::lowBitMask(n), mask) << n;
}

// The two classes differ only on ',' and '.', which count as number text but not as non-text.
// Letters and most punctuation are neither; digits, blank, signs, '@', braces, control bytes and
// 0xE9 are both.
TEST(gdrUtilText, CharacterClasses) {
    for (unsigned char c : {'A', 'Z', '[', '_', '`', 'a', 'z', '!', '*', '/', ':', '?', '|', '~'}) {
        EXPECT_FALSE(gdrUtil::isNumberTextChar(c)) << c;
        EXPECT_FALSE(gdrUtil::isNonTextChar(c)) << c;
    }
    for (int c : {167, 176, 180, 196, 214, 220, 223, 228, 246, 252})
        EXPECT_FALSE(gdrUtil::isNumberTextChar(static_cast<unsigned char>(c))) << c;
    for (unsigned char c : {'0', '9', ' ', '+', '-', '@', '{', '}', '\x01', '\xe9'}) {
        EXPECT_TRUE(gdrUtil::isNumberTextChar(c)) << int(c);
        EXPECT_TRUE(gdrUtil::isNonTextChar(c)) << int(c);
    }
    for (unsigned char c : {',', '.'}) {
        EXPECT_TRUE(gdrUtil::isNumberTextChar(c));
        EXPECT_FALSE(gdrUtil::isNonTextChar(c));
    }
}

TEST(gdrUtilFiles, ExistsRenameAndRemoveResolveTheName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Data")));
    QFile file(dir.filePath(QStringLiteral("Data/Old.TXT")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // encodeName gives the local 8-bit path the gdrUtil functions take.
    const std::string base = QFile::encodeName(dir.path()).toStdString();

    // Backslashes and any letter case still find "Data/Old.TXT".
    EXPECT_TRUE(gdrUtil::fileExists((base + "\\data\\old.txt").c_str()));
    EXPECT_FALSE(gdrUtil::fileExists((base + "/data/other.txt").c_str()));
    EXPECT_FALSE(gdrUtil::fileExists(nullptr));

    // The new name goes into the directory of the old file.
    EXPECT_TRUE(gdrUtil::renameFile((base + "/DATA/old.txt").c_str(), "elsewhere\\New.txt"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Data/New.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Data/Old.TXT"))));

    EXPECT_TRUE(gdrUtil::removeFile((base + "/data/NEW.TXT").c_str()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Data/New.txt"))));
    // The file is already gone, so a second removal reports failure.
    EXPECT_FALSE(gdrUtil::removeFile((base + "/data/NEW.TXT").c_str()));
}

} // namespace
