#pragma once

#include "core/gdrValue.h"

#include <cstdint>

class QString;
class gdrFile;

// The engine's owned 8-bit text: a NUL-terminated byte buffer with its length.
// A string may hold no buffer at all (a null string); every operation treats
// it as an empty text unless it says otherwise. Conversions from and to
// QString go through the engine codec.
class gdrString : public gdrValue {
public:
    gdrString() = default;
    gdrString(const gdrString& other);
    gdrString(gdrString&& other) noexcept;
    explicit gdrString(const QString& text);
    gdrString(const char* text); // NOLINT: texts convert implicitly, as C strings do
    ~gdrString() override;

    // --- value slots ---
    int32_t typeId() const override { return 0; }
    int32_t byteSize() const override { return m_length; }
    bool getText(gdrString& out) const override;
    void clear() override;
    void assign(const gdrValue& other) override;
    int32_t compare(const gdrValue& other) const override;
    void toText(gdrString& out) const override;
    void fromText(const gdrString& text) override;
    bool readPayload(gdrMapFile& file) override;
    bool writePayload(gdrMapFile& file) const override;

    // --- construction and assignment ---
    // The core: with a text, copies the first n bytes (stopping at a NUL; n = -1
    // up to the NUL; other negative n an empty text). Without a text, n >= 0
    // makes n fill bytes and n < 0 fails leaving a null string.
    bool assign(const char* text, int32_t n = -1, char fill = ' ');
    gdrString& setText(const char* text);
    gdrString& setQString(const QString& text);
    gdrString& setChar(char c);
    bool assignQString(const QString& text);
    gdrString& set(const gdrString& other);
    gdrString& operator=(const gdrString& other); // as set: raises the flag
    gdrString& operator=(gdrString&& other) noexcept;
    gdrString& operator=(const char* text);
    bool assignString(const gdrString& other);
    bool assignValue(const gdrString& other);
    gdrString& setFromValue(const gdrValue& value);
    bool fill(int32_t n, char c);
    void makeEmpty();
    void release();
    void swap(gdrString& other) noexcept;

    // --- access ---
    const char* data() const { return m_data; }
    const char* cstr() const { return m_data; }
    // Text pointer that is never null (an empty text for a null string).
    const char* text() const { return m_data ? m_data : ""; }
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool isNull() const { return m_data == nullptr; }
    bool hasText() const { return m_length != 0; }
    char at(int32_t pos) const;
    char charAt(int32_t pos) const { return at(pos); }
    void setAt(int32_t pos, char c);
    QString toQString() const;

    // --- comparison (unsigned bytes, C-string order) ---
    int32_t compare(const char* text) const;
    int32_t compareTextForm(const char* text) const;
    bool equals(const char* text) const;
    bool equalsString(const gdrString& other) const;
    bool differs(const char* text) const { return !equals(text); }
    bool differsFrom(const gdrString& other) const { return !equalsString(other); }
    bool isLess(const char* text) const { return compare(text) == -1; }
    bool isLessOrEqual(const char* text) const { return compare(text) != 1; }
    bool isGreater(const char* text) const { return compare(text) == 1; }
    bool isGreaterOrEqual(const char* text) const { return compare(text) != -1; }
    bool operator==(const char* text) const { return equals(text); }
    bool operator==(const gdrString& other) const { return equalsString(other); }
    bool operator!=(const char* text) const { return !equals(text); }
    bool operator<(const char* text) const { return isLess(text); }
    bool operator<=(const char* text) const { return isLessOrEqual(text); }
    bool operator>(const char* text) const { return isGreater(text); }
    bool operator>=(const char* text) const { return isGreaterOrEqual(text); }

    // --- growing and editing ---
    // n bytes of the text (n = -1: up to its NUL; stops early at a NUL), also
    // on a null string.
    bool append(const char* text, int32_t n = -1);
    bool appendChar(char c);
    gdrString& operator+=(char c);
    gdrString& operator+=(const char* text);
    gdrString& operator+=(const QString& text);
    gdrString& operator+=(const gdrString& other);
    bool prepend(const char* text, int32_t n = -1);
    bool prependQString(const QString& text);
    int32_t insertChar(int32_t pos, char c);
    int32_t insert(int32_t pos, const char* text);
    int32_t insert(int32_t pos, const QString& text);
    int32_t insert(int32_t pos, const gdrString& text);
    // Concatenations: this text followed by the operand.
    gdrString plus(const gdrString& other) const;
    gdrString plus(const QString& text) const;
    gdrString plus(char c) const;
    gdrString plus(const char* text) const;
    bool padLeft(int32_t width, char fill = ' ');
    bool rightAlign(int32_t width, char fill = ' ') { return padLeft(width, fill); }
    int32_t replace(char a, char b);
    bool removeAt(int32_t pos);
    int32_t removeAll(char c);
    void reverse();
    void trimLeft(char c = ' ');
    void trimRight(char c = ' ');
    void trim(char c = ' ');

    // --- searching ---
    int32_t find(char c, int32_t start = 0) const;
    // Number of bytes behind the match (length - 1 - index), not its index.
    int32_t findRev(char c, int32_t skip = 0) const;
    int32_t findText(const char* text, int32_t start = 0) const;
    int32_t findAny(const char* set, int32_t start = 0) const;
    int32_t findRevSequence(const char* set, int32_t start = 0) const;
    int32_t firstNonBlank(int32_t from = 0) const;
    int32_t firstBlank(int32_t from = 0) const;

    // --- substrings (new, unassigned strings) ---
    gdrString mid(int32_t pos, int32_t n = -1) const;
    gdrString left(int32_t n) const;
    gdrString right(int32_t n) const;
    void splitFirstWord(gdrString& first, gdrString& rest) const;

    // --- numbers ---
    double toDouble() const;
    int64_t toInteger() const;
    int64_t toLong() const { return toInteger(); }
    int64_t toInt64() const;
    gdrString& setDouble(double x);
    gdrString& setInt64(int64_t v);
    gdrString& setUInt(uint32_t v);
    int32_t numberKind() const;

    // --- formatting and encoding ---
    // printf-style into a 512-byte buffer. Output that does not fit 511 bytes
    // fails: the string becomes null and false is returned.
    bool format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool toIbm850();
    bool fromIbm850();
    void conventionsText(gdrString& out) const;

    // --- streams ---
    bool writeToStream(gdrFile& stream) const;
    bool readFromStream(gdrFile& stream);

private:
    // Buffer of length + 1 bytes keeping the text; unchanged on failure.
    bool resize(int32_t length);
    // A new buffer of length bytes copied from bytes (which may lie in the
    // old buffer) or, without bytes, of fill bytes; a null string on failure.
    bool replaceBuffer(int32_t length, const char* bytes, char fill = ' ');
    void adopt(char* buffer, int32_t length);
    bool insertBytes(int32_t pos, const char* bytes, int32_t n);
    // Keeps [from, to): raises the flag, or lowers it when nothing is left.
    void keepRange(int32_t from, int32_t to);

    char* m_data = nullptr;
    char* m_end = nullptr;
    int32_t m_length = 0;
};
