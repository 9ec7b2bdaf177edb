/*
 * Byte-level helpers for 8-bit texts: lenient number parsers that pick digits out of a text and
 * skip most other bytes, decimal writers for integers and doubles, bit and character-class tests,
 * and file operations on engine paths. Each parser reads through a ByteRange, which stops at the
 * NUL or after n bytes, so each whole-text function and its N-suffixed form share one
 * implementation. parseIntegerImpl sums digits in a double and truncates with saturation, while
 * parseInt64Impl sums them exactly in uint64_t; both saturate at the int64 limits. The file
 * functions map engine paths to OS paths through gdrPathResolver before calling Qt.
 */
#include "core/gdrUtil.h"

#include "core/gdrCodec.h"
#include "core/gdrPathResolver.h"
#include "core/gdrString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
// 2^63, the first double that no longer converts to int64_t.
constexpr double kTwoPow63 = 9223372036854775808.0;

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The bytes of a text up to its NUL, at most a given count.
class ByteRange {
public:
    // whole sets no practical byte limit; bounded treats a negative n as zero bytes.
    static ByteRange whole(const char* text) { return ByteRange(text, kInt64Max); }
    static ByteRange bounded(const char* text, int32_t n) { return ByteRange(text, n < 0 ? 0 : n); }

    // Stops at the first NUL even when the count allows more bytes.
    bool next(unsigned char& c) {
        if (m_left == 0 || *m_text == 0)
            return false;
        c = static_cast<unsigned char>(*m_text++);
        --m_left;
        return true;
    }

private:
    ByteRange(const char* text, int64_t n) : m_text(text), m_left(n) {}

    const char* m_text;
    int64_t m_left;
};

// The double accumulated by the integer parsers, truncated to 64 bits with
// saturation at the limits.
int64_t saturatedInt64(double value) {
    // 2^63 is exactly representable as a double, so both tests are exact. Example: 9.3e18
    // saturates to INT64_MAX. Values strictly between the limits truncate toward zero.
    if (value >= kTwoPow63)
        return kInt64Max;
    if (value <= -kTwoPow63)
        return kInt64Min;
    return static_cast<int64_t>(value);
}

// An exact magnitude with its sign, saturated at the int64 limits.
int64_t signedMagnitude(uint64_t magnitude, bool negative) {
    // A negative magnitude of exactly 2^63 is over limit and maps to INT64_MIN, which is its true
    // value. Example: "-9223372036854775808" yields INT64_MIN.
    constexpr uint64_t limit = static_cast<uint64_t>(kInt64Max);
    if (!negative)
        return magnitude > limit ? kInt64Max : static_cast<int64_t>(magnitude);
    if (magnitude > limit)
        return kInt64Min;
    return -static_cast<int64_t>(magnitude);
}

// magnitude > (cap - d) / 10 is exactly the overflow test for magnitude * 10 + d. Once capped, the
// value stays at UINT64_MAX.
void accumulateExact(uint64_t& magnitude, unsigned char digit) {
    constexpr uint64_t cap = std::numeric_limits<uint64_t>::max();
    const uint64_t d = digit - '0';
    magnitude = magnitude > (cap - d) / 10 ? cap : magnitude * 10 + d;
}

// A product that overflows to infinity is clamped to DBL_MAX, which saturatedInt64 then maps to
// INT64_MAX.
double accumulateDouble(double value, unsigned char digit) {
    const double next = value * 10.0 + (digit - '0');
    return next > DBL_MAX ? DBL_MAX : next;
}

// Spaces are skipped anywhere, and a '-' anywhere makes the result negative. A ',' or '.' ends the
// number, except in grouped mode, where both are skipped as group marks. Any other byte is counted
// in badCount when one is given. Examples: "1.234" gives 1, grouped gives 1234, and "12-3" gives
// -123.
int64_t parseIntegerImpl(ByteRange bytes, int32_t* badCount, bool grouped) {
    if (badCount)
        *badCount = 0;
    double value = 0;
    bool negative = false;
    unsigned char c;
    while (bytes.next(c)) {
        if (c == ' ' || (grouped && (c == ',' || c == '.')))
            continue;
        if (c == ',' || c == '.')
            break;
        if (c == '-')
            negative = true;
        else if (isDigit(c))
            value = accumulateDouble(value, c);
        else if (badCount)
            ++*badCount;
    }
    return saturatedInt64(negative ? -value : value);
}

// Every byte other than a digit or '-' is ignored silently, so "1 2x3" gives 123. With
// stopAtSeparator (parseInt64) the first ',' or '.' ends the number; parseDigits reads through
// them, so "1.5" gives 1 and 15 respectively.
int64_t parseInt64Impl(ByteRange bytes, bool stopAtSeparator) {
    uint64_t magnitude = 0;
    bool negative = false;
    unsigned char c;
    while (bytes.next(c)) {
        if (stopAtSeparator && (c == ',' || c == '.'))
            break;
        if (c == '-')
            negative = true;
        else if (isDigit(c))
            accumulateExact(magnitude, c);
    }
    return signedMagnitude(magnitude, negative);
}

// Digits before sep build the whole part and digits after it build the fraction. After sep, any
// further sep or '-' is ignored. Example with sep ',': "-3,25" gives whole 3, frac 25 and scale
// 100, hence -3.25.
double parseDoubleImpl(ByteRange bytes, char sep) {
    // Fraction digits beyond this scale cannot change a double's value; they
    // are dropped so that frac / scale never becomes inf / inf.
    constexpr double kScaleLimit = 1e300;
    double whole = 0;
    double frac = 0;
    double scale = 1;
    bool negative = false;
    bool inFraction = false;
    unsigned char c;
    while (bytes.next(c)) {
        if (inFraction) {
            if (isDigit(c) && scale < kScaleLimit) {
                frac = frac * 10.0 + (c - '0');
                scale *= 10.0;
            }
            continue;
        }
        if (c == ' ')
            continue;
        if (c == static_cast<unsigned char>(sep))
            inFraction = true;
        else if (c == '-')
            negative = true;
        else if (isDigit(c))
            whole = accumulateDouble(whole, c);
    }
    const double value = whole + frac / scale;
    return negative ? -value : value;
}

// Writes the digits of magnitude backwards from end; returns the first digit.
char* writeDigitsBackwards(uint64_t magnitude, char* end) {
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

int32_t writeText(const char* text, char* buffer) {
    const size_t length = std::strlen(text);
    std::memcpy(buffer, text, length + 1);
    return static_cast<int32_t>(length);
}

} // namespace

namespace gdrUtil {

// With n < 0 the text is reversed up to its NUL; otherwise exactly n bytes are reversed, NULs
// included. Only a null text returns false.
bool reverseText(char* text, int32_t n) {
    if (!text)
        return false;
    const int32_t length = n < 0 ? static_cast<int32_t>(std::strlen(text)) : n;
    for (int32_t i = 0, j = length - 1; i < j; ++i, --j)
        std::swap(text[i], text[j]);
    return true;
}

// Copies until n bytes or the NUL, whichever comes first, and always writes a closing NUL, so dst
// needs count + 1 bytes; n < 0 means no limit. Null pointers write nothing and return 0.
int32_t copyText(char* dst, const char* src, int32_t n) {
    if (!dst || !src)
        return 0;
    int32_t count = 0;
    while ((n < 0 || count < n) && src[count] != 0) {
        dst[count] = src[count];
        ++count;
    }
    dst[count] = 0;
    return count;
}

// Example: "abc" with n 10 gives 3, and with n 2 gives 2; memchr reads at most n bytes.
int32_t boundedLength(const char* text, int32_t n) {
    if (!text || n <= 0)
        return 0;
    const void* nul = std::memchr(text, 0, static_cast<size_t>(n));
    return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : n;
}

// Negating in uint64_t handles INT64_MIN, whose magnitude 2^63 does not fit int64_t. The output is
// at most 19 digits plus a sign, so buffer needs 21 bytes with the NUL.
int32_t int64ToDecimal(int64_t value, char* buffer) {
    char digits[24];
    char* const end = digits + sizeof digits;
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* first = writeDigitsBackwards(magnitude, end);
    if (value < 0)
        *--first = '-';
    const auto length = static_cast<int32_t>(end - first);
    std::memcpy(buffer, first, static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}

int32_t int64ToString(int64_t value, gdrString& out) {
    char buffer[24];
    const int32_t length = int64ToDecimal(value, buffer);
    out.assign(buffer, length);
    return length;
}

// Writes the integer part exactly, then up to maxFrac fraction digits. Each digit is taken by
// truncation, without rounding, and writing stops early when the rest of the fraction is exactly
// zero. Example: 2.5 with maxFrac 3 gives f = 5, digit 5, remainder 0, hence "2.5". A whole value
// such as 7.0 gives "7", and maxFrac <= 0 keeps only the integer part, so 2.9 gives "2".
int32_t doubleToDecimal(double x, int32_t maxFrac, char* buffer) {
    if (std::isnan(x))
        return writeText("nan", buffer);
    if (std::isinf(x))
        return writeText(x < 0 ? "-inf" : "inf", buffer);
    if (x == 0)
        return writeText("0", buffer);
    // The int64_t cast below is defined only under 2^63 in magnitude. Longer output than
    // kDecimalBufferSize allows returns 0.
    if (std::fabs(x) >= kTwoPow63) {
        // Such doubles are whole numbers; the C runtime prints them exactly.
        const int length = std::snprintf(buffer, kDecimalBufferSize, "%.0f", x);
        return length < kDecimalBufferSize ? length : 0;
    }

    const auto whole = static_cast<int64_t>(x);
    char* out = buffer;
    if (x < 0 && whole == 0)
        *out++ = '-'; // the integer part of -0.5 is written "-0"
    out += int64ToDecimal(whole, out);
    if (x == static_cast<double>(whole))
        return static_cast<int32_t>(out - buffer);

    if (maxFrac > 0) {
        *out++ = '.';
        double f = std::fabs(x - static_cast<double>(whole)) * 10.0;
        for (int32_t i = 0; i < maxFrac; ++i) {
            int digit = static_cast<int>(f);
            // Clamped so that a rounding excess in f never yields a byte past '9'.
            digit = digit > 9 ? 9 : digit;
            *out++ = static_cast<char>('0' + digit);
            f = (f - digit) * 10.0;
            if (f == 0)
                break;
        }
    }
    *out = 0;
    return static_cast<int32_t>(out - buffer);
}

// Each wrapper returns 0 for a null text. The N forms read at most n bytes and treat a negative n
// as none.
int64_t parseInteger(const char* text, int32_t* badCount) {
    return text ? parseIntegerImpl(ByteRange::whole(text), badCount, false) : 0;
}

int64_t parseIntegerN(const char* text, int32_t n, int32_t* badCount) {
    return text ? parseIntegerImpl(ByteRange::bounded(text, n), badCount, false) : 0;
}

int64_t parseInt64(const char* text) {
    return text ? parseInt64Impl(ByteRange::whole(text), true) : 0;
}

int64_t parseInt64N(const char* text, int32_t n) {
    return text ? parseInt64Impl(ByteRange::bounded(text, n), true) : 0;
}

int64_t parseGroupedInteger(const char* text, int32_t* badCount) {
    return text ? parseIntegerImpl(ByteRange::whole(text), badCount, true) : 0;
}

int64_t parseGroupedIntegerN(const char* text, int32_t n, int32_t* badCount) {
    return text ? parseIntegerImpl(ByteRange::bounded(text, n), badCount, true) : 0;
}

int64_t parseDigits(const char* text) {
    return text ? parseInt64Impl(ByteRange::whole(text), false) : 0;
}

int64_t parseDigitsN(const char* text, int32_t n) {
    return text ? parseInt64Impl(ByteRange::bounded(text, n), false) : 0;
}

double parseDouble(const char* text, char sep) {
    return text ? parseDoubleImpl(ByteRange::whole(text), sep) : 0;
}

double parseDoubleN(const char* text, int32_t n, char sep) {
    return text ? parseDoubleImpl(ByteRange::bounded(text, n), sep) : 0;
}

// Returns 0 when a byte other than a digit, space, '+', '-', 'E', 'e' or the first sep occurs.
// Returns 3 when a nonzero digit follows sep, and 1 otherwise, including for an empty text; -1 is
// for null. Only the first sep opens the fraction. Example with '.': "12.50" gives 3, "12.00"
// gives 1 and "1a" gives 0.
int32_t classifyNumber(const char* text, char sep) {
    if (!text)
        return -1;
    bool inFraction = false;
    bool nonZeroFraction = false;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!inFraction && c == static_cast<unsigned char>(sep)) {
            inFraction = true;
            continue;
        }
        if (!(isDigit(c) || c == ' ' || c == '+' || c == '-' || c == 'E' || c == 'e'))
            return 0;
        if (inFraction && c >= '1' && c <= '9')
            nonZeroFraction = true;
    }
    return nonZeroFraction ? 3 : 1;
}

// Counts bits up to the highest set one, with 0 counted as one bit: 5 (binary 101) gives 3, and 0
// gives 1.
int32_t bitLength(uint64_t v) {
    int32_t bits = 1;
    while (v >>= 1)
        ++bits;
    return bits;
}

// Sets the n low bits, so 3 gives 7. n < 1 gives 1, and n >= 64 gives all ones, which avoids a
// 64-bit shift that C++ leaves undefined.
uint64_t lowBitMask(int32_t n) {
    if (n < 1)
        return 1;
    if (n >= 64)
        return std::numeric_limits<uint64_t>::max();
    return (uint64_t{1} << n) - 1;
}

// Rejects 65..122 (ASCII letters and the bytes between the two cases), the punctuation 33..42,
// '/', 58..63, '|' and '~', and the listed high bytes. Everything else passes, including digits,
// space, '+', ',', '-', '.', '@', '{', '}' and other high bytes.
bool isNumberTextChar(unsigned char c) {
    if (c >= 65 && c <= 122)
        return false;
    if ((c >= 33 && c <= 42) || c == 47 || (c >= 58 && c <= 63) || c == 124 || c == 126)
        return false;
    switch (c) {
    case 167: // §
    case 176: // °
    case 180: // ´
    case 196: // Ä
    case 214: // Ö
    case 220: // Ü
    case 223: // ß
    case 228: // ä
    case 246: // ö
    case 252: // ü
        return false;
    default:
        return true;
    }
}

// The same test with ',' and '.' also rejected.
bool isNonTextChar(unsigned char c) {
    return c != ',' && c != '.' && isNumberTextChar(c);
}

bool sinCos(double angle, double& s, double& c) {
    s = std::sin(angle);
    c = std::cos(angle);
    return true;
}

// QFileInfo::exists follows links, so a dangling link alone would read as missing; isSymLink
// counts the link itself as existing.
bool fileExists(const char* path) {
    if (!path || !*path)
        return false;
    const QString osPath = gdrPathResolver::resolve(path);
    return QFileInfo::exists(osPath) || QFileInfo(osPath).isSymLink();
}

bool removeFile(const char* path) {
    if (!path || !*path)
        return false;
    return QFile::remove(gdrPathResolver::resolve(path));
}

// Only the file-name part of to is used. Backslashes become slashes and any directory part is
// dropped, so the file is renamed within from's resolved directory. Example: to "x\b.txt" names
// b.txt there. QFile::rename does not overwrite an existing target.
bool renameFile(const char* from, const char* to) {
    if (!from || !*from || !to || !*to)
        return false;
    const QFileInfo source(gdrPathResolver::resolve(from));
    const QString targetName =
        QFileInfo(gdrCodec::toUnicode(to).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (targetName.isEmpty())
        return false;
    return QFile::rename(source.filePath(), source.dir().filePath(targetName));
}

} // namespace gdrUtil
