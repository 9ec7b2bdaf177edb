#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class gdrDescFile;
class gdrMapFile;

// The collation map of the search: per byte value up to two replacement
// bytes and a terminating 0. Texts are folded through it (case, accents,
// ignored characters) before they are compared. A replacement byte of ESC
// (27) means "skip" to the comparisons; folding copies it like any byte.
class gdrCharMapper {
public:
    static constexpr uint8_t kSkip = 27;
    // Sources up to this many bytes are folded through the scratch buffer,
    // longer ones through a temporary copy.
    static constexpr int32_t kScratchLength = 1023;

    gdrCharMapper();
    virtual ~gdrCharMapper() = default;

    void reset();
    void foldAsciiCase();
    void setEntry(uint8_t byte, uint8_t first, uint8_t second);
    // The first two bytes of text (a shorter text fills with 0).
    void setEntryText(uint8_t byte, const char* text);
    const uint8_t* entry(uint8_t byte) const { return m_entries[byte]; }

    // Writes the folded source and a NUL into target, which holds capacity
    // bytes (twice the source length plus one always suffices). Source and
    // target may be the same buffer. False when the fold does not fit: the
    // target then holds the replacements that fit, NUL-terminated (nothing is
    // written when capacity is below 1).
    bool mapString(const char* source, char* target, size_t capacity);

    // Collation order, -1, 0 or 1. comparePrefix is 0 as soon as the query
    // is used up.
    int32_t compare(const char* a, const char* b) const;
    int32_t comparePrefix(const char* query, const char* text) const;

    // The changed entries as child blocks named by their byte in decimal,
    // with the keys "0" and "1". Reading changes nothing when the block is
    // absent; writing fails only when the block cannot be made.
    bool readDescription(gdrDescFile& desc, const QString& blockName);
    bool writeDescription(gdrDescFile& desc, const QString& blockName) const;

    // The 768 entry bytes as three 256-byte items of a section (tag 201).
    // Reading does nothing when the section is absent and fails, leaving
    // the table, when an item does not hold 256 bytes; the terminator of
    // every entry read is forced to 0.
    bool readBinary(gdrMapFile& file, const char* sectionName);
    bool writeBinary(gdrMapFile& file, const char* sectionName) const;

private:
    int32_t collate(const char* a, const char* b, bool prefix) const;
    bool fold(const uint8_t* source, char* target, size_t capacity) const;

    uint8_t m_entries[256][3];
    char m_scratch[kScratchLength + 1];
};

// Levenshtein distance of two texts, unit costs, comparing raw bytes.
class gdrEditDistance {
public:
    virtual ~gdrEditDistance() = default;

    int32_t distance(const char* a, const char* b) const;

private:
    static int32_t smallest(int32_t a, int32_t b, int32_t c);
    static int32_t cell(const int32_t* matrix, size_t column, size_t row, size_t rowLength);
    static void setCell(int32_t* matrix, size_t column, size_t row, size_t rowLength,
                        int32_t value);
};
