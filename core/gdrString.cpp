/*
 * A growable, NUL-terminated byte string held in one malloc'd buffer. Whenever the buffer changes,
 * adopt keeps m_length and m_end in step with it. A null m_data is a state of its own, distinct
 * from an empty string, and many methods answer it with -1, false or 0. Assignment goes through
 * replaceBuffer, which builds the new buffer before freeing the old one. Growth goes through
 * insertBytes, which copes with bytes taken from this string itself. On top sit gdrValue slots
 * with an assigned flag, searching, trimming, numbers via gdrUtil, codecs via gdrCodec, and a
 * little-endian length-prefixed stream form.
 */
#include "core/gdrString.h"

#include "core/gdrCodec.h"
#include "core/gdrFile.h"
#include "core/gdrMapFile.h"
#include "core/gdrUtil.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// Length plus terminator must fit the int32 size of the buffer.
constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max() - 1;
// Room for format's output including the terminator. Longer output fails rather than being cut
// short.
constexpr int32_t kFormatBufferSize = 512;

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

int32_t sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// n of -1 measures up to the terminator with strlen. Any other negative count gives 0, and a
// non-negative one is handed to gdrUtil::boundedLength together with the text.
int32_t textLength(const char* text, int32_t n) {
    if (n == -1)
        return static_cast<int32_t>(std::strlen(text));
    return n < 0 ? 0 : gdrUtil::boundedLength(text, n);
}

} // namespace

// ---------------------------------------------------------------- buffer

gdrString::gdrString(const gdrString& other) : gdrValue(other) {
    // The copy is made through assign with -1, so it takes the bytes up to the first NUL, and a
    // null source leaves the copy null.
    assign(other.m_data, -1);
}

gdrString::gdrString(gdrString&& other) noexcept : gdrValue(other) {
    swap(other);
}

gdrString::gdrString(const QString& text) {
    assignQString(text);
}

gdrString::gdrString(const char* text) {
    assign(text, -1);
}

gdrString::~gdrString() {
    std::free(m_data);
}

// realloc keeps the existing bytes, so growing leaves the text in front and shrinking cuts it;
// adopt writes the new terminator. On failure the old buffer is untouched and still owned.
bool gdrString::resize(int32_t length) {
    if (length < 0 || length > kMaxLength)
        return false;
    auto* grown = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(length) + 1));
    if (!grown)
        return false;
    adopt(grown, length);
    return true;
}

// The new buffer is filled before the old one is freed, so bytes may point into the current text,
// as keepRange relies on. An out-of-range length or a failed allocation leaves the string null and
// returns false.
bool gdrString::replaceBuffer(int32_t length, const char* bytes, char fill) {
    auto* fresh = length < 0 || length > kMaxLength
                      ? nullptr
                      : static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!fresh) {
        release();
        return false;
    }
    if (bytes)
        std::memcpy(fresh, bytes, static_cast<size_t>(length)); // may lie in the old buffer
    else
        std::memset(fresh, static_cast<unsigned char>(fill), static_cast<size_t>(length));
    std::free(m_data);
    adopt(fresh, length);
    return true;
}

// Each buffer holds length + 1 bytes, and the terminator is written at m_end, so the text is
// always NUL-terminated.
void gdrString::adopt(char* buffer, int32_t length) {
    m_data = buffer;
    m_length = length;
    m_end = buffer + length;
    *m_end = 0;
}

bool gdrString::insertBytes(int32_t pos, const char* bytes, int32_t n) {
    const int32_t oldLength = m_length;
    // The sum is formed in 64 bits so that a large n cannot wrap past kMaxLength. pos is taken as
    // given; callers keep it within 0..m_length.
    if (n < 0 || oldLength + int64_t{n} > kMaxLength)
        return false;
    const int32_t newLength = oldLength + n;
    const std::less<const char*> before;
    // std::less gives a total order even on unrelated pointers. The range includes the terminator
    // byte.
    const bool aliased = m_data && !before(bytes, m_data) && before(bytes, m_data + oldLength + 1);
    // Without aliasing, realloc grows the buffer, memmove shifts the overlapping tail up by n, and
    // the new bytes fill the gap. Example: "abc" with "XY" at 1 moves "bc" to 3..4, giving
    // "aXYbc".
    if (!aliased) {
        if (!resize(newLength))
            return false;
        std::memmove(m_data + pos + n, m_data + pos, static_cast<size_t>(oldLength - pos));
        std::memcpy(m_data + pos, bytes, static_cast<size_t>(n));
        return true;
    }
    // Inserting a part of this string: build the result beside the old text.
    auto* fresh = static_cast<char*>(std::malloc(static_cast<size_t>(newLength) + 1));
    if (!fresh)
        return false;
    std::memcpy(fresh, m_data, static_cast<size_t>(pos));
    std::memcpy(fresh + pos, bytes, static_cast<size_t>(n));
    std::memcpy(fresh + pos + n, m_data + pos, static_cast<size_t>(oldLength - pos));
    std::free(m_data);
    adopt(fresh, newLength);
    return true;
}

// ---------------------------------------------------------------- value slots

bool gdrString::getText(gdrString& out) const {
    // Copies the text only; out's assigned flag is left as it was.
    return out.assignString(*this);
}

void gdrString::clear() {
    assign("");
    setAssigned(false);
}

// A value that is not a string is ignored. A string's text is copied, and this one is then marked
// unassigned.
void gdrString::assign(const gdrValue& other) {
    const auto* text = dynamic_cast<const gdrString*>(&other);
    if (text && assign(text->m_data, -1))
        setAssigned(false);
}

int32_t gdrString::compare(const gdrValue& other) const {
    const auto* text = dynamic_cast<const gdrString*>(&other);
    // A value that is not a string falls back to the base comparison.
    return text ? compare(text->text()) : gdrValue::compare(other);
}

void gdrString::toText(gdrString& out) const {
    out.assignString(*this);
}

void gdrString::fromText(const gdrString& text) {
    assignString(text);
}

bool gdrString::readPayload(gdrMapFile& file) {
    gdrString item;
    const int32_t length = file.readString(item);
    // 0 makes this empty and a positive length takes the read text by swap. A negative result
    // leaves the string unchanged, and true is returned in every case.
    if (length == 0)
        makeEmpty();
    else if (length > 0)
        swap(item);
    return true;
}

bool gdrString::writePayload(gdrMapFile& file) const {
    file.writeBlob(text(), m_length);
    return true;
}

// ---------------------------------------------------------------- assignment

bool gdrString::assign(const char* text, int32_t n, char fill) {
    if (text)
        return replaceBuffer(textLength(text, n), text);
    // Without text, n fill bytes are written, so assign(nullptr, 3, '-') gives "---".
    return replaceBuffer(n, nullptr, fill); // a negative count fails: null string
}

gdrString& gdrString::setText(const char* text) {
    assign(text, -1);
    return *this;
}

gdrString& gdrString::setQString(const QString& text) {
    assignQString(text);
    return *this;
}

gdrString& gdrString::setChar(char c) {
    // Measured with strlen, so setChar(0) gives an empty string, not one holding a NUL.
    const char text[2] = {c, 0};
    assign(text, -1);
    return *this;
}

bool gdrString::assignQString(const QString& text) {
    const QByteArray bytes = gdrCodec::fromUnicode(text);
    return assign(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

gdrString& gdrString::set(const gdrString& other) {
    // Marks assigned only on success. A null other leaves this null with its flag unchanged.
    if (assign(other.m_data, -1))
        setAssigned(true);
    return *this;
}

gdrString& gdrString::operator=(const gdrString& other) {
    return set(other);
}

gdrString& gdrString::operator=(gdrString&& other) noexcept {
    if (this != &other) {
        // release before swap hands this object's null state to other, so the moved-from string
        // ends null. Only a non-null result marks this assigned.
        release();
        swap(other);
        if (m_data)
            setAssigned(true);
    }
    return *this;
}

gdrString& gdrString::operator=(const char* text) {
    if (assign(text, -1))
        setAssigned(true);
    return *this;
}

bool gdrString::assignString(const gdrString& other) {
    return assign(other.m_data, -1);
}

bool gdrString::assignValue(const gdrString& other) {
    // The flag is read before assigning because other may be this same object.
    const bool otherAssigned = other.isAssigned();
    if (!assign(other.m_data, -1))
        return false;
    setAssigned(otherAssigned);
    return true;
}

gdrString& gdrString::setFromValue(const gdrValue& value) {
    // The value writes its own text form into this string; for a gdrString that is a copy of its
    // text.
    value.toText(*this);
    return *this;
}

bool gdrString::fill(int32_t n, char c) {
    if (!assign(nullptr, n, c))
        return false;
    setAssigned(true);
    return true;
}

void gdrString::makeEmpty() {
    if (assign(""))
        setAssigned(false);
}

void gdrString::release() {
    std::free(m_data);
    m_data = nullptr;
    m_end = nullptr;
    m_length = 0;
}

// Only the buffer fields are exchanged; each object keeps its own gdrValue state, including the
// assigned flag.
void gdrString::swap(gdrString& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_end, other.m_end);
    std::swap(m_length, other.m_length);
}

// ---------------------------------------------------------------- access

char gdrString::at(int32_t pos) const {
    // pos equal to m_length reads the terminator, so at(length) gives 0. A null string or an
    // out-of-range pos also gives 0.
    if (!m_data || pos < 0 || pos > m_length)
        return 0;
    return m_data[pos];
}

void gdrString::setAt(int32_t pos, char c) {
    // The terminator position is excluded, so setAt cannot change where the text ends.
    if (m_data && pos >= 0 && pos < m_length)
        m_data[pos] = c;
}

QString gdrString::toQString() const {
    return gdrCodec::toUnicode(text(), m_length);
}

// ---------------------------------------------------------------- comparison

int32_t gdrString::compare(const char* text) const {
    // A null argument compares as an empty string, and the strcmp result is reduced to -1, 0 or 1.
    return sign(std::strcmp(this->text(), text ? text : ""));
}

int32_t gdrString::compareTextForm(const char* text) const {
    gdrString form;
    toText(form);
    return form.compare(text);
}

bool gdrString::equals(const char* text) const {
    return compare(text) == 0;
}

bool gdrString::equalsString(const gdrString& other) const {
    // Compares by length and raw bytes, so bytes past an embedded NUL count here, unlike compare,
    // which stops at the first NUL.
    return m_length == other.m_length &&
           std::memcmp(text(), other.text(), static_cast<size_t>(m_length)) == 0;
}

// ---------------------------------------------------------------- growing

bool gdrString::append(const char* text, int32_t n) {
    if (!text)
        return false;
    return insertBytes(m_length, text, textLength(text, n));
}

bool gdrString::appendChar(char c) {
    return insertBytes(m_length, &c, 1);
}

gdrString& gdrString::operator+=(char c) {
    appendChar(c);
    return *this;
}

gdrString& gdrString::operator+=(const char* text) {
    append(text, -1);
    return *this;
}

gdrString& gdrString::operator+=(const QString& text) {
    const QByteArray bytes = gdrCodec::fromUnicode(text);
    append(bytes.constData(), static_cast<int32_t>(bytes.size()));
    return *this;
}

gdrString& gdrString::operator+=(const gdrString& other) {
    append(other.text(), other.m_length);
    return *this;
}

bool gdrString::prepend(const char* text, int32_t n) {
    if (!text)
        return false;
    return insertBytes(0, text, textLength(text, n));
}

bool gdrString::prependQString(const QString& text) {
    const QByteArray bytes = gdrCodec::fromUnicode(text);
    return prepend(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

int32_t gdrString::insertChar(int32_t pos, char c) {
    // Out-of-range positions are clamped to the ends: insertChar(-5, 'x') inserts at 0 and returns
    // 0. The result is the position used, or -1 when growing failed.
    pos = pos < 0 ? 0 : (pos > m_length ? m_length : pos);
    return insertBytes(pos, &c, 1) ? pos : -1;
}

int32_t gdrString::insert(int32_t pos, const char* text) {
    if (!text)
        return -1;
    pos = pos < 0 ? 0 : (pos > m_length ? m_length : pos);
    return insertBytes(pos, text, static_cast<int32_t>(std::strlen(text))) ? pos : -1;
}

int32_t gdrString::insert(int32_t pos, const QString& text) {
    // The temporary QByteArray lives until the end of the full expression, so its data stays valid
    // throughout the insert.
    return insert(pos, gdrCodec::fromUnicode(text).constData());
}

int32_t gdrString::insert(int32_t pos, const gdrString& text) {
    return insert(pos, text.text());
}

gdrString gdrString::plus(const gdrString& other) const {
    gdrString result(*this);
    result += other;
    return result;
}

gdrString gdrString::plus(const QString& text) const {
    gdrString result(*this);
    result += text;
    return result;
}

gdrString gdrString::plus(char c) const {
    gdrString result(*this);
    result += c;
    return result;
}

gdrString gdrString::plus(const char* text) const {
    gdrString result(*this);
    result += text;
    return result;
}

// ---------------------------------------------------------------- editing

bool gdrString::padLeft(int32_t width, char fill) {
    if (width < 0) // as an unsigned width it would ask for gigabytes
        return true;
    // A string already wide enough is left as it is. A null string pads from zero length, so
    // padLeft(3, '0') gives "000"; "7" gives "007".
    if (m_data && m_length >= width)
        return true;
    const int32_t oldLength = m_length;
    if (!resize(width))
        return false;
    const int32_t padding = width - oldLength;
    // The ranges overlap, hence memmove. The old text moves to the right end and the gap in front
    // receives the fill bytes.
    std::memmove(m_data + padding, m_data, static_cast<size_t>(oldLength));
    std::memset(m_data, static_cast<unsigned char>(fill), static_cast<size_t>(padding));
    return true;
}

int32_t gdrString::replace(char a, char b) {
    if (!m_data)
        return -1;
    int32_t count = 0;
    for (char* p = m_data; p != m_end; ++p) {
        if (*p == a) {
            *p = b;
            ++count;
        }
    }
    return count;
}

bool gdrString::removeAt(int32_t pos) {
    if (!m_data || pos < 0 || pos >= m_length)
        return false;
    // The move includes the terminator at m_length, so the shorter text stays terminated. The
    // buffer keeps its old size.
    std::memmove(m_data + pos, m_data + pos + 1, static_cast<size_t>(m_length - pos));
    --m_length;
    --m_end;
    return true;
}

int32_t gdrString::removeAll(char c) {
    if (!m_data)
        return -1;
    char* kept = m_data;
    // kept never runs ahead of p, so no byte is overwritten before it is read. Example:
    // removeAll('a') on "banana" leaves "bnn" and returns 3.
    for (const char* p = m_data; p != m_end; ++p) {
        if (*p != c)
            *kept++ = *p;
    }
    const auto removed = static_cast<int32_t>(m_end - kept);
    *kept = 0;
    m_end = kept;
    m_length -= removed;
    return removed;
}

void gdrString::reverse() {
    gdrUtil::reverseText(m_data, m_length);
}

void gdrString::keepRange(int32_t from, int32_t to) {
    if (from >= to) {
        makeEmpty();
        return;
    }
    // The range lies in the current buffer, which replaceBuffer allows because it copies before
    // freeing. A successful keep marks the string assigned.
    if (assign(m_data + from, to - from))
        setAssigned(true);
}

void gdrString::trimLeft(char c) {
    if (!m_data)
        return;
    int32_t from = 0;
    // Example: "  ab" trimmed of ' ' stops at from 2 and keeps "ab". A string made only of c
    // becomes empty.
    while (from < m_length && m_data[from] == c)
        ++from;
    keepRange(from, m_length);
}

void gdrString::trimRight(char c) {
    if (!m_data)
        return;
    int32_t to = m_length;
    while (to > 0 && m_data[to - 1] == c)
        --to;
    keepRange(0, to);
}

void gdrString::trim(char c) {
    trimLeft(c);
    trimRight(c);
}

// ---------------------------------------------------------------- searching

int32_t gdrString::find(char c, int32_t start) const {
    if (!m_data || start < 0 || start >= m_length)
        return -1;
    const void* hit = std::memchr(m_data + start, c, static_cast<size_t>(m_length - start));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - m_data) : -1;
}

int32_t gdrString::findRev(char c, int32_t skip) const {
    if (!m_data || skip < 0 || skip >= m_length)
        return -1;
    // Returns the distance from the last byte, not an index. The scan starts skip bytes before the
    // end. Example: in "abcab", findRev('a', 0) passes 'b' at 4 and finds 'a' at 3, giving 1.
    for (int32_t i = m_length - 1 - skip, behind = skip; i >= 0; --i, ++behind) {
        if (m_data[i] == c)
            return behind;
    }
    return -1;
}

int32_t gdrString::findText(const char* text, int32_t start) const {
    if (!m_data || !text || start < 0 || start >= m_length)
        return -1;
    const std::string_view haystack(m_data, static_cast<size_t>(m_length));
    // A const char* needle is measured to its first NUL, while the haystack covers the full
    // m_length bytes.
    const size_t hit = haystack.find(text, static_cast<size_t>(start));
    return hit == std::string_view::npos ? -1 : static_cast<int32_t>(hit);
}

int32_t gdrString::findAny(const char* set, int32_t start) const {
    if (!m_data || !set || start < 0 || start >= m_length)
        return -1;
    const std::string_view haystack(m_data, static_cast<size_t>(m_length));
    const size_t hit = haystack.find_first_of(set, static_cast<size_t>(start));
    return hit == std::string_view::npos ? -1 : static_cast<int32_t>(hit);
}

// The last occurrence of each byte of set, taken in turn, must lie at or after the previous one;
// the first must lie at or after start. Example: "a.b.c" with set "." finds '.' at 3 and returns 5
// - 3 = 2.
int32_t gdrString::findRevSequence(const char* set, int32_t start) const {
    if (!m_data || !set || !*set || start < 0 || start >= m_length)
        return -1;
    const std::string_view haystack(m_data, static_cast<size_t>(m_length));
    auto from = static_cast<size_t>(start);
    size_t firstHit = 0;
    for (const char* p = set; *p; ++p) {
        const size_t hit = haystack.rfind(*p);
        if (hit == std::string_view::npos || hit < from)
            return -1;
        if (p == set)
            firstHit = hit;
        from = hit;
    }
    return m_length - static_cast<int32_t>(firstHit);
}

int32_t gdrString::firstNonBlank(int32_t from) const {
    // A negative from is returned unchanged. A from at or past the end restarts the scan at 0.
    if (from < 0)
        return from;
    for (int32_t i = from >= m_length ? 0 : from; i < m_length; ++i) {
        if (!isBlankOrTab(m_data[i]))
            return i;
    }
    return -1;
}

int32_t gdrString::firstBlank(int32_t from) const {
    for (int32_t i = (from < 0 || from >= m_length) ? 0 : from; i < m_length; ++i) {
        if (isBlankOrTab(m_data[i]))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- substrings

gdrString gdrString::mid(int32_t pos, int32_t n) const {
    gdrString result;
    // n of 0 gives a null result. Otherwise count is the rest of the text, unless pos + n, summed
    // in 64 bits, falls short of the end. So on "hello", mid(1, 2) gives "el" and mid(2, 100)
    // gives "llo".
    if (pos < 0 || n == 0 || !m_data || pos >= m_length)
        return result;
    int32_t count = m_length - pos;
    if (n != -1 && int64_t{pos} + n < m_length)
        count = n < 0 ? 0 : n;
    result.replaceBuffer(count, m_data + pos);
    return result;
}

gdrString gdrString::left(int32_t n) const {
    return mid(0, n);
}

gdrString gdrString::right(int32_t n) const {
    // An n out of range yields the whole text. right(2) on "hello" calls mid(3, 2), which gives
    // "lo".
    if (n > m_length || n < 0)
        return mid(0, -1);
    return mid(m_length - n, n);
}

void gdrString::splitFirstWord(gdrString& first, gdrString& rest) const {
    // Built apart first: first or rest may be this string.
    gdrString word("");
    gdrString tail("");
    // For "ab cd", i is 0 and j is 2, so first becomes "ab" and rest becomes right(2), "cd". A
    // text of blanks only gives two empty strings.
    const int32_t i = firstNonBlank(0);
    if (i >= 0) {
        const int32_t j = firstBlank(i);
        // No blank after the word: the whole text becomes first and rest stays empty.
        if (j < 0) {
            getText(word);
        } else {
            word.assignString(left(j));
            if (j + 1 < m_length)
                tail.assignString(right(m_length - j - 1));
        }
    }
    first.assignString(word);
    rest.assignString(tail);
}

// ---------------------------------------------------------------- numbers

double gdrString::toDouble() const {
    return gdrUtil::parseDouble(text(), '.');
}

int64_t gdrString::toInteger() const {
    return gdrUtil::parseInteger(text());
}

int64_t gdrString::toInt64() const {
    return gdrUtil::parseInt64(text());
}

gdrString& gdrString::setDouble(double x) {
    constexpr int32_t kFractionDigits = 14;
    char buffer[gdrUtil::kDecimalBufferSize + kFractionDigits];
    // doubleToDecimal's return value is used as the length of what it wrote into buffer.
    assign(buffer, gdrUtil::doubleToDecimal(x, kFractionDigits, buffer));
    return *this;
}

gdrString& gdrString::setInt64(int64_t v) {
    gdrUtil::int64ToString(v, *this);
    return *this;
}

gdrString& gdrString::setUInt(uint32_t v) {
    // A uint32_t widens to int64_t without loss, so values above INT32_MAX print as positive
    // numbers.
    return setInt64(v);
}

int32_t gdrString::numberKind() const {
    return gdrUtil::classifyNumber(m_data, '.');
}

// ---------------------------------------------------------------- formatting

bool gdrString::format(const char* fmt, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, fmt);
    const int length = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // vsnprintf returns the length the full output would need. 512 or more means it was cut; a
    // negative value means formatting failed.
    if (length < 0 || length >= kFormatBufferSize) {
        release(); // never a silently shortened path
        return false;
    }
    return assign(buffer, length);
}

bool gdrString::toIbm850() {
    // A null string stays null and counts as converted; the same holds in fromIbm850.
    if (!m_data)
        return true;
    const QByteArray converted =
        gdrCodec::latin1ToIbm850(QByteArray(m_data, static_cast<qsizetype>(m_length)));
    return replaceBuffer(static_cast<int32_t>(converted.size()), converted.constData());
}

bool gdrString::fromIbm850() {
    if (!m_data)
        return true;
    const QByteArray converted =
        gdrCodec::ibm850ToLatin1(QByteArray(m_data, static_cast<qsizetype>(m_length)));
    return replaceBuffer(static_cast<int32_t>(converted.size()), converted.constData());
}

void gdrString::conventionsText(gdrString& out) const {
    out.assign("String-Konventionen");
}

// ---------------------------------------------------------------- streams

bool gdrString::writeToStream(gdrFile& stream) const {
    // The length goes out as four little-endian bytes, lowest first: 300 is written as 2C 01 00
    // 00. An empty or null string writes the header alone.
    const auto length = static_cast<uint32_t>(m_length);
    const unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    if (!stream.write(header, 4))
        return false;
    return m_length == 0 || stream.write(m_data, m_length);
}

bool gdrString::readFromStream(gdrFile& stream) {
    int32_t length = 0;
    // Reads the four-byte little-endian length that writeToStream puts in front of the text.
    if (!stream.readInt32LE(length))
        return false;
    // A length beyond the stream is damage: no buffer is made for it.
    if (length < 0 || length > stream.bytesLeft()) {
        makeEmpty();
        return false;
    }
    // The buffer is made of length spaces, which the read then overwrites. If that read fails, the
    // spaces remain and false is returned.
    if (!assign(nullptr, length, ' '))
        return false;
    return length == 0 || stream.read(m_data, length);
}
