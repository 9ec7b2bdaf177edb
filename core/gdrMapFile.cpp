/*
 * Builds and reads a tree of typed items held in one byte buffer, m_content. Every item starts
 * with a 16-bit type word. A named value is a tag, a bytes item holding the name, and a value
 * item. A section is a start tag, an end-offset item, a name, a key for keyed sections and, from
 * revision 2, a user value, then its items and an end tag one above the start tag. Writers append
 * through ensureRoom and put, open sections in enterNewSection and patch each end offset in
 * closeSection; readers scan one level from m_levelStart with ItemReader and scanLevel, entering
 * sections onto the same m_sections stack. open loads and checks the whole record first, and close
 * adds a fingerprint section and commits the save file.
 */
#include "core/gdrMapFile.h"

#include "core/gdrCodec.h"
#include "core/gdrLittleEndian.h"
#include "core/gdrPathResolver.h"
#include "core/gdrSaveFile.h"
#include "core/gdrUtil.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

// One entry of the open-section stack m_sections; closeSection always pops the last entry and
// restores the enclosing level from it.
struct gdrMapFile::Section {
    uint16_t startTag = 0;
    uint16_t endTag = 0;
    // The m_levelStart of the level that holds this section, restored when the section is closed.
    int32_t enclosingStart = 0;
    // Written sections: place of the end-offset item. Found ones: the end offset.
    int32_t endPosition = 0;
    bool written = false; // made by createSection: closing writes its end
    bool walked = false;  // entered by the section walk
    // Becomes m_userValue while this section is the innermost open one.
    int32_t userValue = 1;
};

namespace {

// The class name written into every new file; revisionOf reads its last three characters, "002",
// as revision 2.
constexpr char kClassName[] = "u_mapfile_002";
constexpr char kFileInfo[] = "_fileinfo_";
constexpr char kIdentitySection[] = "_identity_key_section_";
constexpr char kVersionName[] = "_Version";
constexpr char kClassNameName[] = "_Classname";
constexpr char kIdentityKeyName[] = "_IdentityKey";
// Four bytes placed ahead of a packed record on disk; a raw record has no prefix.
constexpr char kPackedMarker[4] = {'c', 'o', 'm', 'p'};
constexpr int32_t kPackLevel = 3;
constexpr int32_t kWordSize = 2;
// A type word plus a 4-byte payload, 6 bytes in all. The length prefix of a bytes item is also 4
// bytes, so a bytes item of n bytes takes kInt32ItemSize + n.
constexpr int32_t kInt32ItemSize = kWordSize + 4;

// Payload size of a fixed-size item type; 0 for type 0 (length-prefixed) and
// for invalid types.
int32_t fixedPayloadSize(uint16_t type) {
    switch (type) {
    case 2:
    case 28:
        return 1;
    case 31:
    case 32:
        return 2;
    case 1:
    case 11:
    case 29:
    case 30:
        return 4;
    case 3:
    case 6:
        return 8;
    // Unknown types give 0, which ItemReader::payload treats as invalid.
    default:
        return 0;
    }
}

// Reads items of the content, checking every length and offset against the
// readable end before touching a byte. A failed read does not move it.
class ItemReader {
public:
    // bytes is the start of the content, end the readable length and pos the starting offset;
    // every offset is counted from bytes.
    ItemReader(const uint8_t* bytes, int32_t end, int32_t pos)
        : m_bytes(bytes), m_end(end), m_pos(pos) {}

    int32_t pos() const { return m_pos; }
    int32_t end() const { return m_end; }
    const uint8_t* here() const { return m_bytes + m_pos; }
    bool atEnd() const { return m_pos >= m_end; }
    // Compares in 64 bits, so a length near INT32_MAX cannot wrap around; a negative n never fits.
    bool fits(int64_t n) const { return n >= 0 && n <= int64_t(m_end) - m_pos; }
    // Only for offsets checked to lie in [pos, end].
    void moveTo(int32_t pos) { m_pos = pos; }

    bool skip(int64_t n) {
        if (!fits(n))
            return false;
        m_pos += int32_t(n);
        return true;
    }
    bool word(uint16_t& w) {
        if (!fits(kWordSize))
            return false;
        w = gdrLittleEndian::load<uint16_t>(here());
        m_pos += kWordSize;
        return true;
    }
    // Type word 1 and a signed 32-bit value.
    bool int32Item(int32_t& v) {
        if (!fits(kInt32ItemSize) ||
            gdrLittleEndian::load<uint16_t>(here()) != gdrMapFile::TypeInt32)
            return false;
        v = gdrLittleEndian::load<int32_t>(here() + kWordSize);
        m_pos += kInt32ItemSize;
        return true;
    }
    // Type word 0, a length n >= 0 and n bytes.
    bool bytesItem(const uint8_t*& p, int32_t& n) {
        // Works on a copy, so a wrong type or a short length leaves this reader where it was.
        ItemReader t = *this;
        uint16_t type = 0;
        if (!t.word(type) || type != gdrMapFile::TypeBytes || !t.lengthPrefixed(p, n))
            return false;
        *this = t;
        return true;
    }
    // Bytes items carry their own length; other types skip fixedPayloadSize bytes, and a size of 0
    // (unknown type) fails.
    bool payload(uint16_t type) {
        if (type == gdrMapFile::TypeBytes) {
            const uint8_t* p = nullptr;
            int32_t n = 0;
            return lengthPrefixed(p, n);
        }
        const int32_t size = fixedPayloadSize(type);
        return size > 0 && skip(size);
    }
    // One unnamed item: type word and payload.
    bool item() {
        ItemReader t = *this;
        uint16_t type = 0;
        if (!t.word(type) || !t.payload(type))
            return false;
        *this = t;
        return true;
    }

private:
    bool lengthPrefixed(const uint8_t*& p, int32_t& n) {
        if (!fits(4))
            return false;
        const int32_t length = gdrLittleEndian::load<int32_t>(here());
        // Checks 4 + length in 64 bits: a length of 0x7FFFFFF0 with 20 bytes left fails instead of
        // wrapping around.
        if (length < 0 || !fits(int64_t(4) + length))
            return false;
        p = here() + 4;
        n = length;
        m_pos += 4 + length;
        return true;
    }

    const uint8_t* m_bytes;
    int32_t m_end;
    int32_t m_pos;
};

// A null wanted counts as the empty name and matches only a zero-length name. With n == 0 the
// memcmp is skipped, because name may then be null.
bool sameName(const uint8_t* name, int32_t n, const char* wanted) {
    const size_t length = wanted ? std::strlen(wanted) : 0;
    return size_t(n) == length && (n == 0 || std::memcmp(name, wanted, length) == 0);
}

// The part of a section header behind its start tag.
struct SectionHeader {
    uint16_t tag = 0;
    int32_t endOffset = 0;
    const uint8_t* name = nullptr;
    int32_t nameLength = 0;
    // Stays -1 for unkeyed sections.
    int32_t key = -1;

    bool named(const char* wanted) const { return sameName(name, nameLength, wanted); }
};

// End offset, name and, for a keyed section, the key. The end offset must
// lead forward (past the header and room for the end tag) and lie inside
// the content.
bool readSectionHeader(ItemReader& r, uint16_t tag, SectionHeader& h) {
    ItemReader t = r;
    h.tag = tag;
    if (!t.int32Item(h.endOffset) || !t.bytesItem(h.name, h.nameLength))
        return false;
    if (tag == gdrMapFile::TagKeyedSection && !t.int32Item(h.key))
        return false;
    // The end offset must leave room for at least the end tag after the header. For example, if
    // the header ends at 40, an offset below 42 is rejected, and so is any offset past the content
    // end.
    if (int64_t(h.endOffset) < int64_t(t.pos()) + kWordSize || h.endOffset > t.end())
        return false;
    // The caller's reader moves only when the whole header is valid.
    r = t;
    return true;
}

enum class Visit { Skip, Stop };

// Scans one level from the reader's position. onNamed sees each named value
// (reader at its value item), onSection each section header (reader behind
// the header); either stops the scan by returning Stop, and the scan then
// returns true with the reader where the visitor left it. The end of the
// level, a damaged item or an invalid type end it with false.
template <class NamedFn, class SectionFn>
bool scanLevel(ItemReader& r, NamedFn onNamed, SectionFn onSection) {
    while (!r.atEnd()) {
        uint16_t word = 0;
        if (!r.word(word))
            return false;
        switch (word) {
        case gdrMapFile::TagNamedValue: {
            const uint8_t* name = nullptr;
            int32_t n = 0;
            if (!r.bytesItem(name, n))
                return false;
            if (onNamed(name, n) == Visit::Stop)
                return true;
            if (!r.item())
                return false;
            break;
        }
        case gdrMapFile::TagSection:
        case gdrMapFile::TagKeyedSection: {
            SectionHeader h;
            if (!readSectionHeader(r, word, h))
                return false;
            if (onSection(h) == Visit::Stop)
                return true;
            // The end offset points just past the section's own end tag, so the scan continues
            // with the next item of this level and skips the whole subtree.
            r.moveTo(h.endOffset);
            break;
        }
        // An end tag here closes the level that is being scanned, so the level is over without a
        // match.
        case gdrMapFile::TagSectionEnd:
        case gdrMapFile::TagKeyedSectionEnd:
            return false;
        // Any other word is the type of an unnamed item, whose payload is skipped.
        default:
            if (!r.payload(word))
                return false;
        }
    }
    // Reaching the content end also means no match.
    return false;
}

// Visitors that pass over every named value or every section.
Visit skipNamed(const uint8_t*, int32_t) {
    return Visit::Skip;
}
Visit skipSection(const SectionHeader&) {
    return Visit::Skip;
}

// The user value item behind a section header, stored from revision 2 on.
// "_fileinfo_" is written while the revision is 1, so it never has one.
bool readUserValue(ItemReader& r, const SectionHeader& h, int32_t revision, bool atRoot,
                   int32_t& userValue) {
    const bool fileInfo = atRoot && h.tag == gdrMapFile::TagSection && h.named(kFileInfo);
    // Revision 1 files have no user value items at all, so userValue keeps the caller's default of
    // 1.
    return revision <= 1 || fileInfo || r.int32Item(userValue);
}

// Revision of a class name: the decimal value of its last three characters.
int32_t revisionOf(const gdrString& className) {
    const int32_t n = className.length();
    // Names shorter than three characters are parsed whole.
    const int32_t take = n < 3 ? n : 3;
    return int32_t(gdrUtil::parseIntegerN(className.text() + (n - take), take));
}

// Null text counts as empty. Lengths above INT32_MAX fail because every length in the content is a
// signed 32-bit value.
bool textLength(const char* text, int32_t& n) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length > size_t(INT32_MAX))
        return false;
    n = int32_t(length);
    return true;
}

// A null pointer is accepted only with length 0; a negative length is never accepted.
bool isPayload(const void* bytes, int32_t n) {
    return n == 0 || (n > 0 && bytes);
}

// Feeds the memory-block record writer into the save file.
class SaveFileStream : public gdrFile {
public:
    explicit SaveFileStream(gdrSaveFile& file) : m_file(file) {}
    bool write(const void* data, int32_t n) override { return m_file.write(data, n); }

private:
    gdrSaveFile& m_file;
};

} // namespace

gdrMapFile::gdrMapFile() = default;

// Destroying a file that is being written finishes and commits it.
gdrMapFile::~gdrMapFile() {
    close();
}

// --- lifecycle ---

bool gdrMapFile::create(const char* path, int32_t version, bool packed) {
    // reset, called by close, leaves m_version alone, so the value set here survives.
    m_version = version;
    close();
    // Set after close, so a file still being written is saved in its own format first.
    m_packed = packed;
    if (!path || !*path)
        return false;
    // Nothing reaches the target until saveContent commits; releasing the save file earlier
    // discards what was written.
    auto file = std::make_unique<gdrSaveFile>(gdrPathResolver::resolve(path));
    if (!file->open())
        return false;
    // The buffer starts with one grow step of room, and ensureRoom extends it as items are
    // appended.
    if (!m_content.alloc(m_growStep))
        return false;
    m_saveFile = std::move(file);
    m_position = 0;
    m_contentLength = 0;
    setOpen(true);
    setWritable(true);

    // Written while m_revision is still 1 from reset, so this header has no user value item, which
    // is what readUserValue expects for "_fileinfo_".
    createSection(kFileInfo, 1);
    writeNamedInt32(kVersionName, version);
    writeNamedString(kClassNameName, gdrString(kClassName));
    closeSection();

    m_identityKey = gdrString();
    // From here on, section headers carry a user value item: revision 2 for this class name.
    m_revision = revisionOf(gdrString(kClassName));
    return true;
}

bool gdrMapFile::open(const char* path) {
    if (!loadContent(path))
        return false;
    // Only content that passes the full check is kept, so later scans can rely on matching end
    // tags and on end offsets that lead forward.
    if (!structureIsSound()) {
        reset();
        return false;
    }

    gdrString className;
    // Without a file-info section the class name stays empty, and the revision is derived from
    // that empty name.
    if (findSection(kFileInfo)) {
        readNamedInt32(kVersionName, &m_version);
        readNamedString(kClassNameName, className);
        closeSection();
    }
    if (findSection(kIdentitySection)) {
        readNamedString(kIdentityKeyName, m_identityKey);
        closeSection();
    }
    m_revision = revisionOf(className);
    m_position = 0; // the lookups above leave it inside the identity section
    return true;
}

bool gdrMapFile::loadContent(const char* path) {
    if (!path || !*path)
        return false;
    // close commits any file still being written before its content is replaced.
    close();
    m_identityKey = gdrString();
    if (!loadRecord(path)) {
        reset();
        return false;
    }
    m_contentLength = m_content.byteSize();
    m_position = 0;
    // Writable stays false from reset, so an opened file is only read.
    setOpen(true);
    return true;
}

bool gdrMapFile::loadRecord(const char* path) {
    gdrBinFile disk;
    if (!disk.openRead(path))
        return false;
    char marker[sizeof kPackedMarker];
    // A file shorter than four bytes, or one that does not start with the marker, is read as raw
    // from offset 0.
    m_packed =
        disk.read(marker, sizeof marker) && std::memcmp(marker, kPackedMarker, sizeof marker) == 0;
    if (!m_packed && !disk.seek(0))
        return false;
    // The record's own header tells raw from packed, whatever the marker says.
    return m_content.read(disk) && m_content.byteSize() > 0;
}

// Every item must be whole and of a valid type, every section must end with
// its own end tag exactly at its end offset inside the enclosing one, and the
// content must begin with the file-information section.
bool gdrMapFile::structureIsSound() const {
    ItemReader r(contentBytes(), m_contentLength, 0);
    {
        // Checks the first item on a copy. The walk below starts again at offset 0 and reads this
        // header too.
        ItemReader first = r;
        uint16_t tag = 0;
        SectionHeader h;
        if (!first.word(tag) || tag != TagSection || !readSectionHeader(first, tag, h) ||
            !h.named(kFileInfo))
            return false;
    }
    struct OpenSection {
        uint16_t endTag;
        int32_t endOffset;
    };
    std::vector<OpenSection> open;
    while (!r.atEnd()) {
        uint16_t word = 0;
        if (!r.word(word))
            return false;
        switch (word) {
        case TagNamedValue: {
            const uint8_t* name = nullptr;
            int32_t n = 0;
            if (!r.bytesItem(name, n) || !r.item())
                return false;
            break;
        }
        case TagSection:
        case TagKeyedSection: {
            SectionHeader h;
            if (!readSectionHeader(r, word, h) ||
                (!open.empty() && h.endOffset > open.back().endOffset))
                return false;
            // Each open section expects its end tag, start tag + 1, exactly at its end offset.
            open.push_back({uint16_t(word + 1), h.endOffset});
            break;
        }
        case TagSectionEnd:
        case TagKeyedSectionEnd:
            // For example, a header with end offset 120 needs its end tag in bytes 118 and 119, so
            // that r.pos() is 120 after reading it.
            if (open.empty() || open.back().endTag != word || open.back().endOffset != r.pos())
                return false;
            open.pop_back();
            break;
        default:
            if (!r.payload(word))
                return false;
        }
    }
    // Content that ends while sections are still open is rejected.
    return open.empty();
}

bool gdrMapFile::close() {
    // Without a disk file (never created, or saved by saveContent) there is
    // nothing to write.
    const bool ok = m_saveFile && hasContent() ? finishWriting() : true;
    reset();
    return ok;
}

bool gdrMapFile::finishWriting() {
    // Closes every section still open, innermost first, so each one gets its end tag and end
    // offset; stops at the first failure.
    for (int32_t n = depth(); n > 0; --n)
        if (!closeSection())
            break;
    // The fingerprint covers everything written so far, including the file-info section, but not
    // the identity section that holds it.
    m_identityKey = fingerprint(contentBytes(), m_position);
    createSection(kIdentitySection, 1);
    if (!m_identityKey.isEmpty())
        writeNamedString(kIdentityKeyName, m_identityKey);
    closeSection();
    return saveContent();
}

bool gdrMapFile::saveContent() {
    if (!m_saveFile)
        return false;
    SaveFileStream stream(*m_saveFile);
    bool ok = false;
    // The marker goes ahead of the packed record so that loadRecord can tell the two formats
    // apart. Only m_position bytes are written; the rest of the buffer is spare room.
    if (m_packed)
        ok = stream.write(kPackedMarker, sizeof kPackedMarker) &&
             gdrByteBlock::writePackedRecord(stream, contentBytes(), m_position, kPackLevel, false);
    else
        ok = gdrByteBlock::writeRecord(stream, contentBytes(), m_position, false);
    // A failed commit leaves the old file; an unfinished one is dropped.
    ok = ok && m_saveFile->commit();
    // Released whether or not the write succeeded, so a later close finds nothing to write.
    m_saveFile.reset();
    return ok;
}

void gdrMapFile::reset() {
    m_saveFile.reset(); // an uncommitted temporary file is removed
    m_content.clear();
    m_sections.deleteAll();
    m_position = 0;
    m_levelStart = 0;
    m_walkBase = 0;
    m_contentLength = 0;
    // -1 means that no section is open, the same value closeSection sets when the stack empties.
    m_userValue = -1;
    // Revision 1 until create or open sets the real one.
    m_revision = 1;
    setOpen(false);
    setWritable(false);
}

void gdrMapFile::setGrowStep(int32_t step) {
    // Zero or negative steps are ignored.
    if (step > 0)
        m_growStep = step;
}

// Size of the buffer. While writing, this includes unused room beyond m_contentLength.
int64_t gdrMapFile::size() {
    return m_content.byteSize();
}

int64_t gdrMapFile::tell() {
    return m_position;
}

// Compares with the buffer size, not m_contentLength.
bool gdrMapFile::atEnd() {
    return m_position >= m_content.byteSize();
}

gdrString gdrMapFile::fingerprint(const uint8_t* bytes, int32_t length) {
    uint32_t h = 0;
    uint32_t x = 0;
    for (int32_t i = 0; i < length; ++i) {
        // h wraps modulo 2^32. For example, bytes {1, 2} give h = (0*33+1)*33+2 = 35 and x = 1^2 =
        // 3, so the text is "35-3".
        h = h * 33u + bytes[i];
        x ^= bytes[i];
    }
    char text[32];
    // Two values of at most 10 digits and a dash need 22 bytes with the terminator, which fits in
    // 32.
    std::snprintf(text, sizeof text, "%lu-%lu", static_cast<unsigned long>(h),
                  static_cast<unsigned long>(x));
    return gdrString(text);
}

// --- writing primitives ---

bool gdrMapFile::ensureRoom(int64_t n) {
    // Fails once the position plus n would pass INT32_MAX, because positions and end offsets are
    // stored as 32-bit values.
    if (!hasContent() || n < 0 || int64_t(m_position) + n > INT32_MAX)
        return false;
    if (int64_t(m_position) + n <= m_content.byteSize())
        return true;
    // Grows by at least one step to limit reallocation. With a step of 4096, a 10-byte item grows
    // the buffer by 4096 and a 10000-byte blob by 10000.
    const int64_t grow = n > m_growStep ? n : m_growStep;
    // Near the 32-bit limit, grows only to the exact size needed.
    if (int64_t(m_content.byteSize()) + grow > INT32_MAX)
        return m_content.resize(int32_t(m_position + n)) != nullptr;
    return m_content.extend(int32_t(grow)) != nullptr;
}

// Callers must first secure n bytes with ensureRoom. m_contentLength tracks the highest position
// written.
void gdrMapFile::put(const void* bytes, int32_t n) {
    if (n > 0)
        std::memcpy(m_content.bytes() + m_position, bytes, size_t(n));
    m_position += n;
    if (m_position > m_contentLength)
        m_contentLength = m_position;
}

void gdrMapFile::putWord(uint16_t word) {
    uint8_t bytes[kWordSize];
    gdrLittleEndian::store(bytes, word);
    put(bytes, kWordSize);
}

void gdrMapFile::putInt32(int32_t value) {
    uint8_t bytes[4];
    gdrLittleEndian::store(bytes, value);
    put(bytes, 4);
}

bool gdrMapFile::putItem(uint16_t type, const void* payload, int32_t n) {
    if (!isPayload(payload, n) || !ensureRoom(int64_t(kWordSize) + n))
        return false;
    putWord(type);
    put(payload, n);
    return true;
}

bool gdrMapFile::putBytesItem(const void* data, int32_t n) {
    if (!isPayload(data, n) || !ensureRoom(int64_t(kInt32ItemSize) + n))
        return false;
    putWord(TypeBytes);
    putInt32(n);
    put(data, n);
    return true;
}

bool gdrMapFile::putNamedHeader(const char* name, int64_t valueItemSize) {
    int32_t nameLength = 0;
    if (!textLength(name, nameLength) ||
        !ensureRoom(kWordSize + kInt32ItemSize + nameLength + valueItemSize))
        return false;
    putWord(TagNamedValue);
    return putBytesItem(name, nameLength);
}

bool gdrMapFile::putNamed(const char* name, uint16_t type, const void* payload, int32_t n) {
    // The payload is checked first, so a bad payload fails before the header is written.
    return isPayload(payload, n) && putNamedHeader(name, int64_t(kWordSize) + n) &&
           putItem(type, payload, n);
}

bool gdrMapFile::putNamedBytes(const char* name, const void* data, int32_t n) {
    return isPayload(data, n) && putNamedHeader(name, int64_t(kInt32ItemSize) + n) &&
           putBytesItem(data, n);
}

template <class T> bool gdrMapFile::writeFixed(uint16_t type, T value) {
    uint8_t bytes[sizeof(T)];
    // Stores the bytes little-endian, so floats and doubles are written as their bit patterns.
    gdrLittleEndian::store(bytes, value);
    return putItem(type, bytes, int32_t(sizeof(T)));
}

template <class T> bool gdrMapFile::writeNamedFixed(const char* name, uint16_t type, T value) {
    uint8_t bytes[sizeof(T)];
    gdrLittleEndian::store(bytes, value);
    return putNamed(name, type, bytes, int32_t(sizeof(T)));
}

// --- sections ---

bool gdrMapFile::createSection(const char* name, int32_t userValue) {
    return enterNewSection(TagSection, name, nullptr, userValue);
}

bool gdrMapFile::createKeyedSection(const char* name, int32_t key, int32_t userValue) {
    return enterNewSection(TagKeyedSection, name, &key, userValue);
}

bool gdrMapFile::enterNewSection(uint16_t tag, const char* name, const int32_t* key,
                                 int32_t userValue) {
    int32_t nameLength = 0;
    if (!isWritable() || !textLength(name, nameLength))
        return false;
    // For example, a plain section named "abc" at revision 2 takes 2 + 6 + 6 + 3 + 6 = 23 bytes.
    const int64_t headerSize = int64_t(kWordSize) + kInt32ItemSize + kInt32ItemSize + nameLength +
                               (key ? kInt32ItemSize : 0) + (m_revision > 1 ? kInt32ItemSize : 0);
    if (!ensureRoom(headerSize))
        return false;
    // Pushed only after the room is secured, so the puts below cannot fail for lack of space.
    Section* section = m_sections.appendNew();
    if (!section)
        return false;
    section->startTag = tag;
    section->endTag = uint16_t(tag + 1);
    section->enclosingStart = m_levelStart;
    section->written = true;
    section->userValue = userValue;

    putWord(tag);
    // closeSection patches the 4 bytes that follow this item's type word.
    section->endPosition = m_position;
    putWord(TypeInt32);
    // A -1 placeholder until closeSection writes the real end offset.
    putInt32(-1);
    putBytesItem(name, nameLength);
    if (key) {
        putWord(TypeInt32);
        putInt32(*key);
    }
    if (m_revision > 1) {
        putWord(TypeInt32);
        putInt32(userValue);
    }
    // Items written next belong to this section's level.
    m_levelStart = m_position;
    m_userValue = userValue;
    return true;
}

bool gdrMapFile::findSection(const char* name) {
    return lookUpSection(name, TagSection, nullptr);
}

int32_t gdrMapFile::findKeyedSection(const char* name) {
    int32_t key = -1;
    return lookUpSection(name, TagKeyedSection, &key) ? key : -1;
}

bool gdrMapFile::lookUpSection(const char* name, uint16_t tag, int32_t* key) {
    // Set even when no section is found.
    m_userValue = 1;
    // Searches from the start of the current level, so repeated lookups of the same name find the
    // same first section.
    return enterSection(m_levelStart, tag, name, false, key, nullptr);
}

bool gdrMapFile::nextSection(gdrString& name) {
    // The walk resumes behind the last walked section that was closed. Each walked section must be
    // closed before the next call, or the walk starts inside it.
    if (m_walkBase < m_levelStart)
        m_walkBase = m_levelStart;
    // Only plain sections are walked; keyed sections are passed over.
    return enterSection(m_walkBase, TagSection, nullptr, true, nullptr, &name);
}

bool gdrMapFile::enterSection(int32_t from, uint16_t tag, const char* name, bool walked,
                              int32_t* key, gdrString* foundName) {
    if (!hasContent())
        return false;
    ItemReader r(contentBytes(), m_contentLength, from);
    SectionHeader found;
    // The first section of this level with the tag wins, and with the name too when one is given;
    // named values are passed over.
    const bool hit = scanLevel(r, skipNamed, [&](const SectionHeader& h) {
        if (h.tag != tag || (name && !h.named(name)))
            return Visit::Skip;
        found = h;
        return Visit::Stop;
    });
    int32_t userValue = 1;
    // For a revision 2 section, the reader is now behind the user value item, so the new level
    // starts after it.
    if (!hit || !readUserValue(r, found, m_revision, m_levelStart == 0, userValue))
        return false;
    Section* section = m_sections.appendNew();
    if (!section)
        return false;
    section->startTag = found.tag;
    section->endTag = uint16_t(found.tag + 1);
    section->enclosingStart = m_levelStart;
    section->endPosition = found.endOffset;
    section->walked = walked;
    section->userValue = userValue;
    m_userValue = userValue;
    // Reading starts at the first item inside the section. In a file being written, m_position now
    // points into earlier content until closeSection moves it back to the end.
    m_levelStart = m_position = r.pos();
    if (key)
        *key = found.key;
    if (foundName)
        foundName->assign(found.nameLength ? reinterpret_cast<const char*>(found.name) : "",
                          found.nameLength);
    return true;
}

bool gdrMapFile::closeSection() {
    if (m_sections.isEmpty() || !hasContent())
        return false;
    // Only the innermost section is closed.
    Section* section = m_sections.at(m_sections.count() - 1);
    if (section->written) {
        if (!ensureRoom(kWordSize))
            return false;
        // After this word, m_position is just past the end tag: the end offset that readers and
        // structureIsSound expect.
        putWord(section->endTag);
        // Fill in the end offset written as -1 by the header.
        gdrLittleEndian::store(m_content.bytes() + section->endPosition + kWordSize, m_position);
    } else if (isWritable()) {
        // Items are only appended: back to the end after looking into a section.
        m_position = m_contentLength;
    }
    m_levelStart = section->enclosingStart;
    // Lets the next nextSection call continue behind this section.
    if (section->walked)
        m_walkBase = section->endPosition;
    m_sections.destroy(section);
    m_userValue = m_sections.isEmpty() ? -1 : m_sections.at(m_sections.count() - 1)->userValue;
    return true;
}

// --- unnamed items ---

int32_t gdrMapFile::readValue(uint16_t type, void* v, int32_t n) {
    if (!hasContent() || !isPayload(v, n))
        return -1;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    // The type word and the payload must both fit before anything is read.
    if (!r.fits(int64_t(kWordSize) + n))
        return -1;
    uint16_t word = 0;
    r.word(word);
    // A wrong type still consumes the type word, so on this failure the position has moved by 2.
    if (word != type) {
        m_position = r.pos();
        return -1;
    }
    if (n > 0)
        std::memcpy(v, r.here(), size_t(n));
    m_position = r.pos() + n;
    return n;
}

// Reads the raw payload, then decodes it little-endian; on -1, *value is left untouched.
template <class T> int32_t gdrMapFile::readFixed(uint16_t type, T* value) {
    uint8_t bytes[sizeof(T)];
    if (readValue(type, bytes, int32_t(sizeof(T))) < 0)
        return -1;
    *value = gdrLittleEndian::load<T>(bytes);
    return int32_t(sizeof(T));
}

int32_t gdrMapFile::readInt16(int16_t* v) {
    return readFixed(TypeInt16, v);
}
int32_t gdrMapFile::readUInt16(uint16_t* v) {
    return readFixed(TypeUInt16, v);
}
int32_t gdrMapFile::readInt32(int32_t* v) {
    return readFixed(TypeInt32, v);
}
int32_t gdrMapFile::readUInt32(uint32_t* v) {
    return readFixed(TypeUInt32, v);
}
int32_t gdrMapFile::readChar(char* v) {
    return readFixed(TypeChar, v);
}
int32_t gdrMapFile::readUChar(uint8_t* v) {
    return readFixed(TypeUChar, v);
}
int32_t gdrMapFile::readFloat(float* v) {
    return readFixed(TypeFloat, v);
}
int32_t gdrMapFile::readDouble(double* v) {
    return readFixed(TypeDouble, v);
}

bool gdrMapFile::writeInt16(int16_t v) {
    return writeFixed(TypeInt16, v);
}
bool gdrMapFile::writeUInt16(uint16_t v) {
    return writeFixed(TypeUInt16, v);
}
bool gdrMapFile::writeInt32(int32_t v) {
    return writeFixed(TypeInt32, v);
}
bool gdrMapFile::writeUInt32(uint32_t v) {
    return writeFixed(TypeUInt32, v);
}
bool gdrMapFile::writeChar(char v) {
    return writeFixed(TypeChar, v);
}
bool gdrMapFile::writeUChar(uint8_t v) {
    return writeFixed(TypeUChar, v);
}
bool gdrMapFile::writeFloat(float v) {
    return writeFixed(TypeFloat, v);
}
bool gdrMapFile::writeDouble(double v) {
    return writeFixed(TypeDouble, v);
}
bool gdrMapFile::writeValue(uint16_t type, const void* v, int32_t n) {
    return putItem(type, v, n);
}

int32_t gdrMapFile::readString(gdrString& out) {
    if (!hasContent())
        return -1;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!r.bytesItem(bytes, n))
        return -1;
    // The stored bytes have no terminator, so exactly n bytes are assigned.
    out.assign(n ? reinterpret_cast<const char*>(bytes) : "", n);
    m_position = r.pos();
    return n;
}

int32_t gdrMapFile::readBlob(void* buffer, int32_t capacity) {
    if (!hasContent())
        return -1;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    // A blob larger than capacity fails without moving the position.
    if (!r.bytesItem(bytes, n) || n > capacity || !isPayload(buffer, n))
        return -1;
    if (n > 0)
        std::memcpy(buffer, bytes, size_t(n));
    m_position = r.pos();
    return n;
}

bool gdrMapFile::writeString(const char* text) {
    int32_t n = 0;
    return textLength(text, n) && putBytesItem(text, n);
}

bool gdrMapFile::writeBlob(const void* data, int32_t length) {
    return putBytesItem(data, length);
}

bool gdrMapFile::read(void* buffer, int32_t n) {
    if (!hasContent() || !isPayload(buffer, n))
        return false;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!r.bytesItem(bytes, length))
        return false;
    // The item is consumed even when its length differs from n; the call then fails without
    // copying.
    m_position = r.pos();
    if (length != n)
        return false;
    if (n > 0)
        std::memcpy(buffer, bytes, size_t(n));
    return true;
}

bool gdrMapFile::write(const void* data, int32_t n) {
    return putBytesItem(data, n);
}

uint16_t gdrMapFile::readTag() {
    if (!hasContent())
        return 0xFFFF;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    uint16_t word = 0;
    if (!r.word(word))
        return 0xFFFF;
    m_position = r.pos();
    return word;
}

bool gdrMapFile::writeTag(uint16_t tag) {
    if (!ensureRoom(kWordSize))
        return false;
    putWord(tag);
    return true;
}

bool gdrMapFile::skipWord() {
    // Moves one word forward but never past the content end, and returns whether anything is left
    // after it.
    m_position = int32_t(std::min<int64_t>(int64_t(m_position) + kWordSize, m_contentLength));
    return m_position < m_contentLength;
}

bool gdrMapFile::describeFirstItem(ItemInfo& info) const {
    if (!hasContent())
        return false;
    // Always looks at offset 0, whatever the current position; info is set only on success.
    ItemReader r(contentBytes(), m_contentLength, 0);
    uint16_t word = 0;
    if (!r.word(word))
        return false;
    const uint8_t* name = nullptr;
    int32_t nameLength = 0;
    ItemInfo found;
    found.tag = word;
    switch (word) {
    case TagSection:
    case TagKeyedSection: {
        SectionHeader h;
        if (!readSectionHeader(r, word, h))
            return false;
        found.type = TypeInt32;
        // For a section, size holds the end offset from its header, and type is the type of the
        // end-offset item.
        found.size = h.endOffset;
        name = h.name;
        nameLength = h.nameLength;
        break;
    }
    case TagNamedValue: {
        ItemReader value = r;
        if (!value.bytesItem(name, nameLength) || !value.word(found.type))
            return false;
        const int32_t payloadStart = value.pos();
        if (!value.payload(found.type))
            return false;
        // For a bytes value this counts the 4-byte length too: 6 stored bytes give a size of 10.
        found.size = value.pos() - payloadStart;
        break;
    }
    case TagSectionEnd:
    case TagKeyedSectionEnd:
        return false;
    default: {
        found.type = word;
        const int32_t payloadStart = r.pos();
        if (!r.payload(word))
            return false;
        found.size = r.pos() - payloadStart;
    }
    }
    found.name.assign(nameLength ? reinterpret_cast<const char*>(name) : "", nameLength);
    info = found;
    return true;
}

bool gdrMapFile::skipItem() {
    if (!hasContent())
        return false;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    if (!r.item())
        return false;
    m_position = r.pos();
    return true;
}

bool gdrMapFile::skipPayload(uint16_t type) {
    if (!hasContent())
        return false;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    if (!r.payload(type))
        return false;
    m_position = r.pos();
    return true;
}

int32_t gdrMapFile::readRaw(void* buffer, int32_t n) {
    // Zero bytes succeed even with no content or a null buffer.
    if (n == 0)
        return 0;
    if (!hasContent() || n < 0 || !buffer)
        return -1;
    ItemReader r(contentBytes(), m_contentLength, m_position);
    // Copies bytes without regard to item boundaries.
    if (!r.fits(n))
        return -1;
    std::memcpy(buffer, r.here(), size_t(n));
    m_position += n;
    return n;
}

bool gdrMapFile::appendRaw(const void* data, int32_t n) {
    // Writes bytes without a type word. They must form whole items, or structureIsSound rejects
    // the file when it is opened.
    if (!isPayload(data, n) || !ensureRoom(n))
        return false;
    put(data, n);
    return true;
}

bool gdrMapFile::reserve(int32_t n) {
    // Only grows the buffer; nothing is written and the position does not move.
    return ensureRoom(n);
}

// --- named values ---

int32_t gdrMapFile::findNamedValue(const char* name) const {
    if (!hasContent())
        return -1;
    // Searches only the current level; named values inside nested sections are skipped along with
    // their section.
    ItemReader r(contentBytes(), m_contentLength, m_levelStart);
    const bool hit = scanLevel(
        r,
        [&](const uint8_t* itemName, int32_t n) {
            return sameName(itemName, n, name) ? Visit::Stop : Visit::Skip;
        },
        skipSection);
    // The offset of the value item's type word, not of the value itself.
    return hit ? r.pos() : -1;
}

int32_t gdrMapFile::readNamedValue(const char* name, uint16_t type, void* v, int32_t n) {
    if (!isPayload(v, n))
        return -1;
    const int32_t at = findNamedValue(name);
    if (at < 0)
        return -1;
    // Named reads return the position to the start of the level instead of leaving it behind the
    // value.
    m_position = m_levelStart;
    ItemReader r(contentBytes(), m_contentLength, at);
    uint16_t word = 0;
    // Only checks that n bytes fit; the payload size is taken from the caller's n, not from the
    // type.
    if (!r.word(word) || word != type || !r.fits(n))
        return -1;
    if (n > 0)
        std::memcpy(v, r.here(), size_t(n));
    return n;
}

int32_t gdrMapFile::readNamedValueNested(const char* name, uint16_t type, void* v) const {
    // Only types with a 4-byte payload can be read this way; a null name takes the first value of
    // the matching type.
    if (!v || fixedPayloadSize(type) != 4 || !hasContent())
        return -1;
    ItemReader r(contentBytes(), m_contentLength, m_levelStart);
    // Number of nested sections entered below the current level.
    int32_t depth = 0;
    while (!r.atEnd()) {
        uint16_t word = 0;
        if (!r.word(word))
            return -1;
        switch (word) {
        case TagNamedValue: {
            const uint8_t* itemName = nullptr;
            int32_t n = 0;
            if (!r.bytesItem(itemName, n))
                return -1;
            ItemReader value = r;
            uint16_t valueType = 0;
            // A mismatch in name or type falls through to skipping the whole value item.
            if ((!name || sameName(itemName, n, name)) && value.word(valueType) &&
                valueType == type && value.fits(4)) {
                std::memcpy(v, value.here(), 4);
                return 4;
            }
            if (!r.item())
                return -1;
            break;
        }
        case TagSection:
        case TagKeyedSection: {
            // Enter it: its user value item is read as an unnamed item.
            SectionHeader h;
            if (!readSectionHeader(r, word, h))
                return -1;
            ++depth;
            break;
        }
        case TagSectionEnd:
        case TagKeyedSectionEnd:
            // An end tag at depth 0 closes the current level.
            if (depth == 0)
                return -1; // the end of the current level
            --depth;
            break;
        default:
            if (!r.payload(word))
                return -1;
        }
    }
    return -1;
}

bool gdrMapFile::readNamedBytes(const char* name, const uint8_t*& bytes, int32_t& n) {
    const int32_t at = findNamedValue(name);
    if (at < 0)
        return false;
    m_position = m_levelStart;
    ItemReader r(contentBytes(), m_contentLength, at);
    // bytes points into the content buffer; it is not a copy.
    return r.bytesItem(bytes, n);
}

template <class T> int32_t gdrMapFile::readNamedFixed(const char* name, uint16_t type, T* value) {
    uint8_t bytes[sizeof(T)];
    if (readNamedValue(name, type, bytes, int32_t(sizeof(T))) < 0)
        return -1;
    *value = gdrLittleEndian::load<T>(bytes);
    return int32_t(sizeof(T));
}

int32_t gdrMapFile::readNamedInt16(const char* name, int16_t* v) {
    return readNamedFixed(name, TypeInt16, v);
}
int32_t gdrMapFile::readNamedUInt16(const char* name, uint16_t* v) {
    return readNamedFixed(name, TypeUInt16, v);
}
int32_t gdrMapFile::readNamedInt32(const char* name, int32_t* v) {
    return readNamedFixed(name, TypeInt32, v);
}
int32_t gdrMapFile::readNamedUInt32(const char* name, uint32_t* v) {
    return readNamedFixed(name, TypeUInt32, v);
}
int32_t gdrMapFile::readNamedChar(const char* name, char* v) {
    return readNamedFixed(name, TypeChar, v);
}
int32_t gdrMapFile::readNamedUChar(const char* name, uint8_t* v) {
    return readNamedFixed(name, TypeUChar, v);
}
int32_t gdrMapFile::readNamedFloat(const char* name, float* v) {
    return readNamedFixed(name, TypeFloat, v);
}
int32_t gdrMapFile::readNamedDouble(const char* name, double* v) {
    return readNamedFixed(name, TypeDouble, v);
}

int32_t gdrMapFile::readNamedString(const char* name, gdrString& out) {
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!readNamedBytes(name, bytes, n))
        return -1;
    out.assign(n ? reinterpret_cast<const char*>(bytes) : "", n);
    return n;
}

int32_t gdrMapFile::readNamedText(const char* name, QString& out) {
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!readNamedBytes(name, bytes, n))
        return -1;
    // Decoded with gdrCodec::toUnicode, the counterpart of the fromUnicode in writeNamedQString.
    // The return value counts bytes, not characters.
    out = gdrCodec::toUnicode(reinterpret_cast<const char*>(bytes), n);
    return n;
}

int32_t gdrMapFile::readNamedBlob(const char* name, void* buffer, int32_t capacity) {
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!readNamedBytes(name, bytes, n) || n > capacity || !isPayload(buffer, n))
        return -1;
    if (n > 0)
        std::memcpy(buffer, bytes, size_t(n));
    return n;
}

bool gdrMapFile::writeNamedInt16(const char* name, int16_t v) {
    return writeNamedFixed(name, TypeInt16, v);
}
bool gdrMapFile::writeNamedUInt16(const char* name, uint16_t v) {
    return writeNamedFixed(name, TypeUInt16, v);
}
bool gdrMapFile::writeNamedInt32(const char* name, int32_t v) {
    return writeNamedFixed(name, TypeInt32, v);
}
bool gdrMapFile::writeNamedUInt32(const char* name, uint32_t v) {
    return writeNamedFixed(name, TypeUInt32, v);
}
bool gdrMapFile::writeNamedChar(const char* name, char v) {
    return writeNamedFixed(name, TypeChar, v);
}
bool gdrMapFile::writeNamedUChar(const char* name, uint8_t v) {
    return writeNamedFixed(name, TypeUChar, v);
}
bool gdrMapFile::writeNamedFloat(const char* name, float v) {
    return writeNamedFixed(name, TypeFloat, v);
}
bool gdrMapFile::writeNamedDouble(const char* name, double v) {
    return writeNamedFixed(name, TypeDouble, v);
}
bool gdrMapFile::writeNamedValue(const char* name, uint16_t type, const void* v, int32_t n) {
    return putNamed(name, type, v, n);
}
bool gdrMapFile::writeNamedString(const char* name, const gdrString& text) {
    return putNamedBytes(name, text.text(), text.length());
}
bool gdrMapFile::writeNamedQString(const char* name, const QString& text) {
    const QByteArray bytes = gdrCodec::fromUnicode(text);
    // Rejects text whose encoded size does not fit in a 32-bit length.
    return bytes.size() <= INT32_MAX &&
           putNamedBytes(name, bytes.constData(), int32_t(bytes.size()));
}
bool gdrMapFile::writeNamedBlob(const char* name, const void* data, int32_t length) {
    return putNamedBytes(name, data, length);
}
