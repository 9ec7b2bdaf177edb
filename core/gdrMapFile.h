#pragma once

#include "core/gdrFile.h"
#include "core/gdrMemBlock.h"
#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <cstdint>
#include <memory>

class gdrSaveFile;
class QString;

// The tagged section file: the whole content is held in memory as one byte
// block, built or read item by item, and written to disk in one piece when
// the file is closed. Content is a sequence of typed items (16-bit type word
// and payload), named values (tag 200), sections (201 ... 202) and keyed
// sections (203 ... 204) that record their own end offset. Every file starts
// with "_fileinfo_" and ends with "_identity_key_section_" holding a
// fingerprint of the content.
class gdrMapFile : public gdrFile {
public:
    // Item types of the size table.
    enum ItemType : uint16_t {
        TypeBytes = 0,
        TypeInt32 = 1,
        TypeChar = 2,
        TypeDouble = 3,
        TypeEight = 6,
        TypeFour = 11,
        TypeUChar = 28,
        TypeUInt32 = 29,
        TypeFloat = 30,
        TypeInt16 = 31,
        TypeUInt16 = 32,
    };
    enum Tag : uint16_t {
        TagNamedValue = 200,
        TagSection = 201,
        TagSectionEnd = 202,
        TagKeyedSection = 203,
        TagKeyedSectionEnd = 204,
    };

    gdrMapFile();
    ~gdrMapFile() override; // closes (and so writes a created file)

    // --- lifecycle ---
    // Fails at once when the target cannot be written. The file is written
    // through a temporary file that replaces the target only when the whole
    // content was written (on close).
    virtual bool create(const char* path, int32_t version, bool packed);
    // Loads a whole file. A file that cannot be read or whose record or
    // structure is damaged fails to open.
    bool open(const char* path);
    bool openRead(const char* path) override { return open(path); }
    // Finishes the file; false when a created file could not be written.
    virtual bool close();

    int32_t version() const { return m_version; }
    void setGrowStep(int32_t step);
    int32_t growStep() const { return m_growStep; }
    int64_t size() override;
    int64_t tell() override;
    bool atEnd() override;
    int32_t sectionUserValue() const { return m_userValue; }
    gdrString identityKey() const { return m_identityKey; }
    bool isPacked() const { return m_packed; }
    int32_t depth() const { return m_sections.count(); }

    // --- sections ---
    bool createSection(const char* name, int32_t userValue = 1);
    bool createKeyedSection(const char* name, int32_t key, int32_t userValue = 1);
    bool findSection(const char* name);
    int32_t findKeyedSection(const char* name);
    // Leaves the innermost section. One made by createSection gets its end
    // tag and end offset; after one looked into while writing, the position
    // returns to the end of the content.
    bool closeSection();

    // --- unnamed items at the position ---
    // Fixed-size reads return the size, -1 on failure (position unchanged
    // when the item does not fit, moved past the type word on a wrong type).
    int32_t readInt16(int16_t* v);
    int32_t readUInt16(uint16_t* v);
    int32_t readInt32(int32_t* v);
    int32_t readUInt32(uint32_t* v);
    int32_t readChar(char* v);
    int32_t readUChar(uint8_t* v);
    int32_t readFloat(float* v);
    int32_t readDouble(double* v);
    int32_t readValue(uint16_t type, void* v, int32_t n);
    bool writeInt16(int16_t v);
    bool writeUInt16(uint16_t v);
    bool writeInt32(int32_t v);
    bool writeUInt32(uint32_t v);
    bool writeChar(char v);
    bool writeUChar(uint8_t v);
    bool writeFloat(float v);
    bool writeDouble(double v);
    bool writeValue(uint16_t type, const void* v, int32_t n);
    // Type-0 items. Reads return the length, -1 on failure (position
    // unchanged); readBlob fails when the item is longer than capacity.
    int32_t readString(gdrString& out);
    int32_t readBlob(void* buffer, int32_t capacity);
    bool writeString(const char* text);
    bool writeBlob(const void* data, int32_t length);
    bool writeBytes(const void* data, int32_t length) { return writeBlob(data, length); }

    // Stream operations: one type-0 item of exactly n bytes.
    bool read(void* buffer, int32_t n) override;
    bool write(const void* data, int32_t n) override;

    uint16_t readTag(); // 0xFFFF when no word fits
    bool writeTag(uint16_t tag);
    // Moves the position on by one word (not past the end of the content);
    // whether it is still before the end.
    bool skipWord();
    bool skipItem();
    bool skipPayload(uint16_t type);
    int32_t readRaw(void* buffer, int32_t n);
    bool appendRaw(const void* data, int32_t n);
    bool reserve(int32_t n);

    // --- named values (tag 200) in the current level ---
    // Reads return the value size (text length for texts) and store the value
    // only on success; -1 otherwise.
    int32_t readNamedInt16(const char* name, int16_t* v);
    int32_t readNamedUInt16(const char* name, uint16_t* v);
    int32_t readNamedInt32(const char* name, int32_t* v);
    int32_t readNamedUInt32(const char* name, uint32_t* v);
    int32_t readNamedULong(const char* name, uint32_t* v) { return readNamedUInt32(name, v); }
    int32_t readNamedChar(const char* name, char* v);
    int32_t readNamedUChar(const char* name, uint8_t* v);
    int32_t readNamedFloat(const char* name, float* v);
    int32_t readNamedDouble(const char* name, double* v);
    int32_t readNamedValue(const char* name, uint16_t type, void* v, int32_t n);
    int32_t readNamedString(const char* name, gdrString& out);
    int32_t readNamedText(const char* name, QString& out);
    int32_t readNamedBlob(const char* name, void* buffer, int32_t capacity);
    // The first named value of a 4-byte type (1, 11, 29 or 30) with that
    // type and name (any name for null), looked for in the current level
    // and in every section nested in it; its 4 bytes as stored. Returns 4,
    // or -1 when there is none; the position does not move.
    int32_t readNamedValueNested(const char* name, uint16_t type, void* v) const;
    bool writeNamedInt16(const char* name, int16_t v);
    bool writeNamedUInt16(const char* name, uint16_t v);
    bool writeNamedInt32(const char* name, int32_t v);
    bool writeNamedUInt32(const char* name, uint32_t v);
    bool writeNamedULong(const char* name, uint32_t v) { return writeNamedUInt32(name, v); }
    bool writeNamedChar(const char* name, char v);
    bool writeNamedUChar(const char* name, uint8_t v);
    bool writeNamedFloat(const char* name, float v);
    bool writeNamedDouble(const char* name, double v);
    bool writeNamedValue(const char* name, uint16_t type, const void* v, int32_t n);
    bool writeNamedString(const char* name, const gdrString& text);
    bool writeNamedQString(const char* name, const QString& text);
    bool writeNamedBlob(const char* name, const void* data, int32_t length);

    // Section walk over the current level: startSectionWalk, then
    // nextSection until it returns false. nextSection enters the following
    // section, skipping keyed sections, and gives its name; once that
    // section is closed, the walk goes on behind it. Inside an entered
    // section, startSectionWalk walks the inner level.
    void startSectionWalk() { m_walkBase = m_levelStart; }
    bool nextSection(gdrString& name);

    // The first item of the file: its tag (or the type of an unnamed item),
    // the type of the item that carries its value (1, the end offset, for a
    // section), its size (a section's bytes up to its end offset, else the
    // payload's) and its name. False when the file holds no content.
    struct ItemInfo {
        uint16_t tag = 0;
        uint16_t type = 0;
        int32_t size = 0;
        gdrString name;
    };
    bool describeFirstItem(ItemInfo& info) const;

    // The fingerprint "%lu-%lu" of a byte range (h = h * 33 + b, x ^= b).
    static gdrString fingerprint(const uint8_t* bytes, int32_t length);

    // The disk steps of close and open on their own. saveContent writes the
    // content up to the position as it stands (no section closed, no
    // identity section added) to the file given to create and puts it in
    // place; that finishes the disk file, so a later close only forgets the
    // content. loadContent finishes any open file and reads the content of a
    // file of either form without looking into it: no version, class name or
    // identity key is read and the structure is not checked.
    bool saveContent();
    bool loadContent(const char* path);

private:
    struct Section;

    bool hasContent() const { return m_content.bytes() != nullptr; }
    const uint8_t* contentBytes() const { return m_content.bytes(); }
    bool ensureRoom(int64_t n);
    // Appends at the position; callers make room first.
    void put(const void* bytes, int32_t n);
    void putWord(uint16_t word);
    void putInt32(int32_t value);
    // Type word and n payload bytes; a type-0 item with its length.
    bool putItem(uint16_t type, const void* payload, int32_t n);
    bool putBytesItem(const void* data, int32_t n);
    // Tag 200 and the name, with room made for the value item behind them.
    bool putNamedHeader(const char* name, int64_t valueItemSize);
    bool putNamed(const char* name, uint16_t type, const void* payload, int32_t n);
    bool putNamedBytes(const char* name, const void* data, int32_t n);
    template <class T> bool writeFixed(uint16_t type, T value);
    template <class T> bool writeNamedFixed(const char* name, uint16_t type, T value);
    template <class T> int32_t readFixed(uint16_t type, T* value);
    template <class T> int32_t readNamedFixed(const char* name, uint16_t type, T* value);

    bool enterNewSection(uint16_t tag, const char* name, const int32_t* key, int32_t userValue);
    bool lookUpSection(const char* name, uint16_t tag, int32_t* key);
    // Enters the first section of the current level, scanning from `from`,
    // with the given tag and name (any name when name is null); its key
    // and name go to the outputs that are given.
    bool enterSection(int32_t from, uint16_t tag, const char* name, bool walked, int32_t* key,
                      gdrString* foundName);
    // Content position of the value item of the named value `name` in the
    // current level; -1 when there is none.
    int32_t findNamedValue(const char* name) const;
    // Bytes of the type-0 value of a named value (moves the position to the
    // level start on a match, as every named read does).
    bool readNamedBytes(const char* name, const uint8_t*& bytes, int32_t& n);

    bool loadRecord(const char* path);
    bool structureIsSound() const;
    bool finishWriting();
    void reset();

    bool m_packed = false;
    int32_t m_growStep = 32768;
    int32_t m_position = 0;
    int32_t m_levelStart = 0;
    gdrCountedBlock<uint8_t> m_content;
    // Readable end of the content: the bytes written so far, or all bytes read.
    int32_t m_contentLength = 0;
    // Open from create to close; the target is replaced only on commit.
    std::unique_ptr<gdrSaveFile> m_saveFile;
    int32_t m_userValue = -1;
    int32_t m_revision = 1;
    gdrOwningPtrVector<Section> m_sections;
    int32_t m_version = 1;
    int32_t m_walkBase = 0;
    gdrString m_identityKey;
};
