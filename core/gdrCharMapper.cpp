/*
 * Maps each byte to up to two replacement bytes, each entry held with a third byte kept at 0. That
 * table folds strings into a buffer and compares them, passing over kSkip bytes. It is stored
 * either as one numbered block per changed byte in a description file or as raw bytes in a map
 * file section. gdrEditDistance counts byte edits between two strings with a two-row matrix.
 */
#include "core/gdrCharMapper.h"

#include "core/gdrDescFile.h"
#include "core/gdrMapFile.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kItemCount = 3;
constexpr int32_t kItemSize = 256;

// A byte's block name, when the whole name is a decimal number up to 255.
bool byteFromName(const QString& name, uint8_t& byte) {
    // An empty name, a non-digit or a value above 255 fails: "65" gives 65, while "256" and "+1"
    // give nothing.
    if (name.isEmpty())
        return false;
    int32_t value = 0;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 255)
            return false;
    }
    byte = uint8_t(value);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// gdrCharMapper

gdrCharMapper::gdrCharMapper() : m_scratch{} {
    reset();
}

void gdrCharMapper::reset() {
    for (int b = 0; b < 256; ++b)
        setEntry(uint8_t(b), uint8_t(b), 0);
}

void gdrCharMapper::foldAsciiCase() {
    // Clearing bit 0x20 maps 'a' (0x61) to 'A' (0x41).
    for (int b = 'a'; b <= 'z'; ++b)
        setEntry(uint8_t(b), uint8_t(b & ~0x20), 0);
}

void gdrCharMapper::setEntry(uint8_t byte, uint8_t first, uint8_t second) {
    m_entries[byte][0] = first;
    m_entries[byte][1] = second;
    // Index 2 stays 0 because collate uses it to end each entry.
    m_entries[byte][2] = 0;
}

void gdrCharMapper::setEntryText(uint8_t byte, const char* text) {
    const uint8_t first = text ? uint8_t(text[0]) : 0;
    // text[1] is read only when text[0] is not 0; a null text maps the byte to nothing, and fold
    // then drops it.
    const uint8_t second = first ? uint8_t(text[1]) : 0;
    setEntry(byte, first, second);
}

bool gdrCharMapper::fold(const uint8_t* source, char* target, size_t capacity) const {
    size_t used = 0;
    for (; *source; ++source) {
        const uint8_t* replacement = m_entries[*source];
        // An entry is 0, 1 or 2 bytes long, depending on where its first 0 falls. With capacity 4
        // and two-byte entries only one entry fits: 2 + 2 reaches 4, so output stops at a whole
        // entry and the call returns false.
        const size_t length = replacement[0] == 0 ? 0 : replacement[1] == 0 ? 1 : 2;
        // One byte stays free for the NUL.
        if (used + length >= capacity) {
            target[used] = '\0';
            return false;
        }
        std::memcpy(target + used, replacement, length);
        used += length;
    }
    target[used] = '\0';
    return true;
}

bool gdrCharMapper::mapString(const char* source, char* target, size_t capacity) {
    // fold always needs room for the terminating 0.
    if (capacity < 1)
        return false;
    const char* text = source ? source : "";
    // The copy lets source and target be the same buffer.
    const size_t length = std::strlen(text);
    // Short texts are copied into the member buffer and longer ones onto the heap; either way fold
    // never reads the buffer it is writing.
    if (length <= size_t(kScratchLength)) {
        std::memcpy(m_scratch, text, length + 1);
        return fold(reinterpret_cast<const uint8_t*>(m_scratch), target, capacity);
    }
    const std::vector<char> copy(text, text + length + 1);
    return fold(reinterpret_cast<const uint8_t*>(copy.data()), target, capacity);
}

int32_t gdrCharMapper::collate(const char* a, const char* b, bool prefix) const {
    // Each side walks its text and, within the current byte's entry, an
    // index 0 to 2; the terminator at index 2 is always 0, so a side leaves
    // its entry at the latest there.
    struct Cursor {
        const uint8_t* text;
        int index;
    };
    Cursor ca{reinterpret_cast<const uint8_t*>(a ? a : ""), 0};
    Cursor cb{reinterpret_cast<const uint8_t*>(b ? b : ""), 0};
    // Source bytes mapped to kSkip are passed over whole, up to the first byte that is not skipped
    // or the end.
    const auto current = [this](Cursor& cursor) {
        uint8_t c = m_entries[*cursor.text][cursor.index];
        while (c == kSkip && *cursor.text != 0) {
            ++cursor.text;
            cursor.index = 0;
            c = m_entries[*cursor.text][0];
        }
        return c;
    };
    // A 0 ends the entry and moves to the next source byte; any other value moves to the next
    // replacement byte.
    const auto advance = [](Cursor& cursor, uint8_t c) {
        if (c == 0) {
            ++cursor.text;
            cursor.index = 0;
        } else {
            ++cursor.index;
        }
    };
    for (;;) {
        const uint8_t c = current(ca);
        const uint8_t d = current(cb);
        // When a ends first, the result is 0 for a prefix or a shared end: comparePrefix("ab",
        // "abc") is 0, while compare("ab", "abc") is -1.
        if (*ca.text == 0)
            return prefix || *cb.text == 0 ? 0 : -1;
        if (*cb.text == 0)
            return 1;
        // Bytes compare as signed, so values from 0x80 up sort before ASCII. The ending 0 compares
        // too, so an entry "A" sorts before "AE", because its 0 meets 'E'.
        if (int8_t(c) != int8_t(d))
            return int8_t(c) < int8_t(d) ? -1 : 1;
        advance(ca, c);
        advance(cb, d);
    }
}

int32_t gdrCharMapper::compare(const char* a, const char* b) const {
    return collate(a, b, false);
}

int32_t gdrCharMapper::comparePrefix(const char* query, const char* text) const {
    return collate(query, text, true);
}

bool gdrCharMapper::readDescription(gdrDescFile& desc, const QString& blockName) {
    // A missing block is no error and leaves the table as it is.
    if (!desc.enterBlock(blockName))
        return true;
    const QString firstKey = QStringLiteral("0");
    const QString secondKey = QStringLiteral("1");
    QString name;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        uint8_t byte = 0;
        if (byteFromName(name, byte)) {
            uint8_t first = m_entries[byte][0];
            // The value read for key "0" starts from the current first byte, and the value for key
            // "1" starts from 0.
            uint8_t second = 0;
            desc.readByte(firstKey, first);
            desc.readByte(secondKey, second);
            setEntry(byte, first, second);
        }
        desc.leaveBlock();
    }
    desc.leaveBlock();
    return true;
}

bool gdrCharMapper::writeDescription(gdrDescFile& desc, const QString& blockName) const {
    if (!desc.enterBlock(blockName) && !desc.createBlock(blockName))
        return false;
    bool ok = true;
    // Byte 255 is never written.
    for (int b = 0; b < 255; ++b) {
        const uint8_t* e = m_entries[b];
        // An entry whose first byte is the byte itself is not written.
        if (e[0] == b)
            continue;
        const QString name = QString::number(b);
        if (!desc.enterBlock(name) && !desc.createBlock(name)) {
            ok = false;
            break;
        }
        desc.writeByte(QStringLiteral("0"), e[0]);
        if (e[1] != 0)
            desc.writeByte(QStringLiteral("1"), e[1]);
        desc.leaveBlock();
    }
    desc.leaveBlock();
    return ok;
}

bool gdrCharMapper::readBinary(gdrMapFile& file, const char* sectionName) {
    // A missing section is no error and leaves the table as it is.
    if (!file.findSection(sectionName))
        return true;
    // Three reads of 256 bytes fill all 256 three-byte entries. Reading into a local buffer leaves
    // the table untouched when a read fails.
    uint8_t bytes[kItemCount * kItemSize];
    bool ok = true;
    for (int32_t i = 0; i < kItemCount && ok; ++i)
        ok = file.read(bytes + i * kItemSize, kItemSize);
    file.closeSection();
    if (!ok)
        return false;
    std::memcpy(m_entries, bytes, sizeof m_entries);
    // The third byte is set back to 0 whatever the file holds.
    for (auto& entry : m_entries)
        entry[2] = 0;
    return true;
}

bool gdrCharMapper::writeBinary(gdrMapFile& file, const char* sectionName) const {
    if (!file.createSection(sectionName))
        return false;
    const uint8_t* bytes = &m_entries[0][0];
    bool ok = true;
    for (int32_t i = 0; i < kItemCount && ok; ++i)
        ok = file.write(bytes + i * kItemSize, kItemSize);
    // The section is closed even after a failed write.
    return file.closeSection() && ok;
}

// ---------------------------------------------------------------------------
// gdrEditDistance

int32_t gdrEditDistance::smallest(int32_t a, int32_t b, int32_t c) {
    const int32_t ab = a < b ? a : b;
    return ab < c ? ab : c;
}

int32_t gdrEditDistance::cell(const int32_t* matrix, size_t column, size_t row, size_t rowLength) {
    return matrix[row * rowLength + column];
}

void gdrEditDistance::setCell(int32_t* matrix, size_t column, size_t row, size_t rowLength,
                              int32_t value) {
    matrix[row * rowLength + column] = value;
}

int32_t gdrEditDistance::distance(const char* a, const char* b) const {
    const char* textA = a ? a : "";
    const char* textB = b ? b : "";
    const size_t m = std::strlen(textA);
    const size_t n = std::strlen(textB);
    // When one text is empty, the distance is the other text's length.
    if (m == 0)
        return int32_t(n);
    if (n == 0)
        return int32_t(m);
    // Row i of the matrix only needs row i - 1, so two rows (i and i - 1,
    // alternating) hold it: (n + 1) x 2 cells instead of (m + 1) x (n + 1).
    const size_t rowLength = n + 1;
    std::vector<int32_t> rows(rowLength * 2);
    int32_t* matrix = rows.data();
    for (size_t j = 0; j <= n; ++j)
        setCell(matrix, j, 0, rowLength, int32_t(j));
    for (size_t i = 1; i <= m; ++i) {
        const size_t row = i & 1;
        const size_t above = row ^ 1;
        setCell(matrix, 0, row, rowLength, int32_t(i));
        for (size_t j = 1; j <= n; ++j) {
            // Each cell takes the cheapest of deletion, insertion and substitution; bytes are
            // compared, so a multi-byte character counts once per byte.
            const int32_t substitution = textA[i - 1] == textB[j - 1] ? 0 : 1;
            setCell(matrix, j, row, rowLength,
                    smallest(cell(matrix, j, above, rowLength) + 1,
                             cell(matrix, j - 1, row, rowLength) + 1,
                             cell(matrix, j - 1, above, rowLength) + substitution));
        }
    }
    // Row m ends in slot m & 1. For "ab" against "b", row 0 is 0, 1, row 1 is 1, 1 and row 2 (slot
    // 0) is 2, 1, so the distance is 1.
    return cell(matrix, n, m & 1, rowLength);
}
