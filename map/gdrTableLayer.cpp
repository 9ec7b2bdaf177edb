/*
 * Implements a layer holding a table of fixed-length records taken from a dBase file. import reads
 * the column layout into fields. A compile runs beginCompile, compile and endCompile: the fields
 * get byte offsets, each dBase row is packed into a zeroed record, and all records are appended at
 * the stream's current position. Afterwards readRecord fetches a record by index, either from a
 * whole copy that holdRecords keeps in memory or straight from the database's data file. The field
 * accessors decode text, pooled text and little-endian integers from a record. The char mapper is
 * rebuilt from a fixed folding table at construction and after every description read.
 */
#include "map/gdrTableLayer.h"

#include "core/gdrDescFile.h"
#include "core/gdrFile.h"
#include "core/gdrUtil.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrTileRecords.h"

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Growth step of the record buffer while compiling; endCompile sets the step back to 1.
constexpr int32_t kRecordStep = 200000;

// Bytes a field's value takes in a record; -1 for Types that store nothing.
int64_t valueLength(const gdrField& field) {
    switch (field.type) {
    case gdrField::kText:
        // A text slot holds size bytes plus a NUL, so size 10 takes 11 bytes. A negative size
        // gives -1, and such a field is refused by valueBytes and layOutFields.
        return field.size >= 0 ? int64_t(field.size) + 1 : -1;
    case gdrField::kUInt8:
        return 1;
    case gdrField::kInt16:
        return 2;
    case gdrField::kInt32:
    case gdrField::kPoolText:
        // A pooled text stores a 4-byte offset, which poolText hands to the database's textAt.
        return 4;
    default:
        return -1;
    }
}

int32_t readInt32(const uint8_t* bytes) {
    // Assembles little-endian whatever the host byte order: bytes 01 02 00 00 give 513.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

void putLittleEndian(uint8_t* out, uint32_t value, int32_t bytes) {
    // Writes the low bytes of value in little-endian order; for a 2-byte field, 0x12345 becomes 45
    // 23 and the higher bits are lost.
    for (int32_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

int64_t numberAt(int32_t type, const uint8_t* bytes) {
    switch (type) {
    case gdrField::kUInt8:
        return bytes[0];
    case gdrField::kInt16:
        // Int16 values are sign-extended, so bytes FF FF give -1, while UInt8 values are never
        // negative.
        return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
    default:
        return readInt32(bytes);
    }
}

// The default collation: a replacement of one or two bytes per byte value.
struct Folding {
    // Each entry covers the byte values first through last inclusive, and all of them take the
    // same replacement text.
    uint8_t first;
    uint8_t last;
    const char* replacement;
};

// A replacement text made of the mapper's kSkip value followed by the terminating NUL.
constexpr char kSkip[] = {char(gdrCharMapper::kSkip), 0};

const Folding kDefaultFoldings[] = {
    {0x27, 0x27, kSkip}, {0x60, 0x60, kSkip}, {0xB4, 0xB4, kSkip}, //
    {0x8A, 0x8A, "S"},   {0x9A, 0x9A, "S"},   {0x8C, 0x8C, "O"},   //
    {0x9C, 0x9C, "O"},   {0x8E, 0x8E, "Z"},   {0x9E, 0x9E, "Z"},   //
    {0x9F, 0x9F, "Y"},   {0xC0, 0xC6, "A"},   {0xC7, 0xC7, "C"},   //
    {0xC8, 0xCA, "E"},   {0xCC, 0xCF, "I"},   {0xD0, 0xD0, "D"},   //
    {0xD1, 0xD1, "N"},   {0xD2, 0xD6, "O"},   {0xD8, 0xD8, "O"},   //
    {0xD9, 0xDC, "U"},   {0xDD, 0xDD, "Y"},   {0xDE, 0xDE, "T"},   //
    {0xDF, 0xDF, "SS"},  {0xE0, 0xE6, "A"},   {0xE7, 0xE7, "C"},   //
    {0xE8, 0xEB, "E"},   {0xEC, 0xEF, "I"},   {0xF0, 0xF0, "D"},   //
    {0xF1, 0xF1, "N"},   {0xF2, 0xF6, "O"},   {0xF8, 0xF8, "O"},   //
    {0xF9, 0xFC, "U"},   {0xFD, 0xFD, "Y"},   {0xFF, 0xFF, "Y"},   //
    {0xFE, 0xFE, "T"},
};

} // namespace

gdrTableLayer::gdrTableLayer() {
    initCharMapper();
}

gdrTableLayer::~gdrTableLayer() = default;

void gdrTableLayer::initCharMapper() {
    // The mapper is reset first so that a second init drops all earlier mappings, and the table is
    // applied after ASCII case folding.
    m_charMapper.reset();
    m_charMapper.foldAsciiCase();
    for (const Folding& folding : kDefaultFoldings) {
        // The counter is int32_t so that a range ending at 0xFF terminates; a uint8_t counter
        // would wrap to 0 and never end the loop.
        for (int32_t byte = folding.first; byte <= folding.last; ++byte)
            m_charMapper.setEntryText(uint8_t(byte), folding.replacement);
    }
}

std::unique_ptr<gdrSearchIndex> gdrTableLayer::createSearchIndex() {
    return std::make_unique<gdrSearchIndex>(this);
}

bool gdrTableLayer::deleteSearchIndex(std::unique_ptr<gdrSearchIndex>& index) {
    // An index that fails to clear is kept and false is returned; a null index just leads to the
    // reset.
    if (index && !index->clear())
        return false;
    index.reset();
    return true;
}

const uint8_t* gdrTableLayer::valueBytes(const gdrField* field, const uint8_t* record) const {
    if (!field || !record)
        return nullptr;
    const int64_t length = valueLength(*field);
    // The value must lie wholly inside the record. With a record length of 20, a 4-byte field at
    // offset 17 is refused because 17 + 4 > 20. Types that store nothing are refused through their
    // length of -1.
    if (length < 0 || field->rowOffset < 0 || field->rowOffset + length > m_recordLength)
        return nullptr;
    const uint8_t* bytes = record + field->rowOffset;
    // A damaged record may lack the NUL that ends every text slot.
    if (field->type == gdrField::kText && !std::memchr(bytes, 0, size_t(length)))
        return nullptr;
    return bytes;
}

const char* gdrTableLayer::poolText(const uint8_t* value) const {
    return database() ? database()->textAt(readInt32(value)) : nullptr;
}

const char* gdrTableLayer::fieldValue(const gdrField* field, const uint8_t* record) const {
    const uint8_t* bytes = valueBytes(field, record);
    if (!bytes)
        return nullptr;
    switch (field->type) {
    // Only the two text kinds yield a string here; numeric fields give null.
    case gdrField::kText:
        return reinterpret_cast<const char*>(bytes);
    case gdrField::kPoolText:
        return poolText(bytes);
    default:
        return nullptr;
    }
}

const char* gdrTableLayer::fieldText(const gdrField* field, const uint8_t* record) const {
    const uint8_t* bytes = valueBytes(field, record);
    if (!bytes)
        return nullptr;
    return field->type == gdrField::kPoolText ? poolText(bytes)
                                              : reinterpret_cast<const char*>(bytes);
}

bool gdrTableLayer::fieldNumber(const gdrField* field, const uint8_t* record, int64_t& out) const {
    const uint8_t* bytes = valueBytes(field, record);
    if (!bytes || field->type == gdrField::kText || field->type == gdrField::kPoolText)
        return false;
    out = numberAt(field->type, bytes);
    return true;
}

gdrString gdrTableLayer::fieldString(const gdrField* field, const uint8_t* record) const {
    gdrString text;
    int64_t number = 0;
    // Numeric fields become decimal text and text fields are copied; anything else leaves the
    // string empty.
    if (fieldNumber(field, record, number))
        gdrUtil::int64ToString(number, text);
    else if (const char* value = fieldValue(field, record))
        text.assign(value);
    return text;
}

bool gdrTableLayer::readRecord(int32_t index, uint8_t* buffer, int32_t capacity) const {
    // The caller's buffer must hold at least m_recordLength bytes, and the layout must be compiled
    // and within kMaxRecordLength.
    if (!buffer || !isCompiled() || index < 0 || index >= recordCount() || m_recordLength < 1 ||
        m_recordLength > kMaxRecordLength || m_recordLength > capacity || !database())
        return false;
    // The offset is computed in 64 bits: index 100000 with length 30000 gives 3e9, past INT32_MAX.
    const uint64_t offset = uint64_t(index) * uint64_t(m_recordLength);
    // Only a copy that covers the record under the current layout serves it.
    if (holdsRecords() && offset + uint64_t(m_recordLength) <= uint64_t(m_heldRecords.byteSize())) {
        std::memcpy(buffer, m_heldRecords.data() + offset, size_t(m_recordLength));
        return true;
    }
    // Without a covering copy, the record is read from the file at dataOffset + index * length.
    gdrBinFile& data = database()->dataFile();
    return data.isOpen() && data.readAt(int64_t(uint64_t(m_dataBlockInfo.dataOffset) + offset),
                                        buffer, m_recordLength);
}

bool gdrTableLayer::holdRecords() {
    // A held copy lasts until it is cleared, which import, compile, endCompile and readDescription
    // all do.
    if (holdsRecords())
        return true;
    if (!isCompiled() || recordCount() <= 0 || m_recordLength < 1 ||
        m_recordLength > kMaxRecordLength || !database())
        return false;
    gdrBinFile& data = database()->dataFile();
    // Both factors are int32, so the product is formed in 64 bits and capped at INT32_MAX before
    // it sizes the buffer.
    const int64_t bytes = int64_t(recordCount()) * m_recordLength;
    // The file's length bounds the allocation, whatever the description says.
    if (!data.isOpen() || bytes > INT32_MAX ||
        int64_t(m_dataBlockInfo.dataOffset) + bytes > data.size() ||
        !m_heldRecords.allocElements(int32_t(bytes)))
        return false;
    if (!data.readAt(int64_t(m_dataBlockInfo.dataOffset), m_heldRecords.data(), int32_t(bytes))) {
        // A failed read drops the partly filled buffer, so no partial copy stays held.
        m_heldRecords.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- authoring

bool gdrTableLayer::import(const char* path) {
    if (!gdrLayer::import(path))
        return false;
    if (!m_dbf.open(importFileName().text()))
        return failWith(u"%1 is no readable dBase table"_s.arg(importFileName().toQString()));
    // A new import invalidates any held copy, and the fields are rebuilt from the dBase columns.
    m_heldRecords.clear();
    setRecordCount(m_dbf.recordCount());
    deleteFields();
    int32_t offset = 0;
    for (int32_t i = 0; i < m_dbf.columnCount(); ++i)
        newField()->fromDbfColumn(*m_dbf.columnAt(i), offset);
    m_recordLength = offset;
    // The table is closed again here; beginCompile opens it anew.
    m_dbf.closeFile();
    return true;
}

bool gdrTableLayer::beginCompile(gdrBinFile& /*stream*/) {
    if (!gdrUtil::fileExists(importFileName().text()))
        return failWith(u"source file %1 not found"_s.arg(importFileName().toQString()));
    // A description that only names its source takes the table's columns.
    if (fieldCount() == 0 && !import(nullptr))
        return false;
    if (!m_dbf.open(importFileName().text()))
        return failWith(u"%1 is no readable dBase table"_s.arg(importFileName().toQString()));
    // The record buffer and the write position are reset before each compile, and m_recordsBuilt
    // stays false until compile has packed every row.
    m_records.clear();
    m_records.setStep(kRecordStep);
    m_dataFpos = -1;
    m_recordsBuilt = false;
    return true;
}

int32_t gdrTableLayer::layOutFields() {
    // Every field gets an offset, but only kColumn fields take space, so a non-column field shares
    // the next field's offset. Text of size 9, then Int16, then Int32 give offsets 0, 10 and 12
    // and a length of 16. The result is -1 when a text size is negative or the total passes
    // kMaxRecordLength.
    int64_t offset = 0;
    for (int32_t i = 0; i < fieldCount(); ++i) {
        gdrField* field = fieldAt(i);
        field->rowOffset = int32_t(offset);
        if (field->dbType != gdrField::kColumn)
            continue;
        const int64_t length = valueLength(*field);
        if (field->type == gdrField::kText && length < 0)
            return -1;
        offset += length > 0 ? length : 0;
        if (offset > kMaxRecordLength)
            return -1;
    }
    return int32_t(offset);
}

bool gdrTableLayer::putValue(const gdrField& field, const gdrDbfColumn* column,
                             const uint8_t* dbfRecord, uint8_t* slot) {
    switch (field.type) {
    case gdrField::kText: {
        // The slot stays zero behind the text: its last byte is always NUL.
        const gdrString text = m_dbf.columnText(dbfRecord, column);
        // Text longer than the field is cut at size bytes: a 12-character value in a size-10 field
        // keeps 10 characters, and the eleventh byte stays NUL.
        std::memcpy(slot, text.text(), size_t(std::min(text.length(), field.size)));
        return true;
    }
    case gdrField::kUInt8:
    case gdrField::kInt16:
    case gdrField::kInt32:
        // The 64-bit value is cut to the field's width, so a UInt8 column holding 300 stores 44.
        putLittleEndian(slot, uint32_t(m_dbf.columnInt64(dbfRecord, column)),
                        int32_t(valueLength(field)));
        return true;
    case gdrField::kPoolText: {
        const int32_t offset = internText(m_dbf.columnText(dbfRecord, column).text());
        // A negative offset means the text could not be pooled, and that fails the compile.
        if (offset < 0)
            return failWith(
                u"no string pool for the texts of field %1"_s.arg(field.name.toQString()));
        putLittleEndian(slot, uint32_t(offset), 4);
        return true;
    }
    default:
        return true; // the field stores nothing
    }
}

bool gdrTableLayer::compile(gdrBinFile& /*stream*/) {
    if (!m_dbf.isOpen())
        return failWith(u"the dBase table is not open"_s);
    m_heldRecords.clear();
    m_dataBlockInfo = {};
    // lutOffset holds the all-ones value until appendRecords sets it to the end of the written
    // records.
    m_dataBlockInfo.lutOffset = std::numeric_limits<uint32_t>::max();
    const int32_t length = layOutFields();
    if (length < 1)
        return failWith(u"records of %1 do not fit 1 .. %2 bytes"_s.arg(name().toQString())
                            .arg(kMaxRecordLength));
    for (int32_t i = 0; i < fieldCount(); ++i) {
        // Fields and dBase columns are matched by position: field i reads column i.
        if (fieldAt(i)->dbType == gdrField::kColumn && !m_dbf.columnAt(i))
            return failWith(
                u"field %1 has no column in the dBase table"_s.arg(fieldAt(i)->name.toQString()));
    }

    uint8_t record[kMaxRecordLength];
    for (const uint8_t* dbfRecord = m_dbf.firstRecord(); dbfRecord;
         dbfRecord = m_dbf.nextRecord()) {
        // kBuilding is set only when the table has at least one row; appendRecords later replaces
        // the flags with kCompiled.
        m_dataBlockInfo.flags |= gdrDataBlockInfo::kBuilding;
        // Zeroing each record gives text slots their trailing NUL and leaves the bytes of fields
        // that store nothing at zero.
        std::memset(record, 0, size_t(length));
        for (int32_t i = 0; i < fieldCount(); ++i) {
            const gdrField& field = *fieldAt(i);
            if (field.dbType == gdrField::kColumn &&
                !putValue(field, m_dbf.columnAt(i), dbfRecord, record + field.rowOffset))
                return false;
        }
        if (m_records.append(record, uint32_t(length)) < 0)
            return failWith(u"the records of %1 exceed the memory"_s.arg(name().toQString()));
        // While building, dataOffset counts the bytes packed so far; appendRecords replaces it
        // with the file position.
        m_dataBlockInfo.dataOffset += uint32_t(length);
        ++m_dataBlockInfo.numRecords;
    }
    m_recordsBuilt = true;
    return true;
}

bool gdrTableLayer::appendRecords(gdrBinFile& stream) {
    // The records go at the stream's current position, which becomes both DataFPOS and the data
    // offset.
    const int64_t start = stream.tell();
    if (start < 0 || !stream.write(m_records.bytes(), m_records.used()))
        return failWith(u"the records of %1 could not be written"_s.arg(name().toQString()));
    const int64_t end = stream.tell();
    // Record positions are 32-bit.
    if (end > int64_t(std::numeric_limits<uint32_t>::max()))
        return failWith(u"the records of %1 end beyond 4 GiB"_s.arg(name().toQString()));
    m_dataFpos = start;
    m_dataBlockInfo.flags = gdrDataBlockInfo::kCompiled;
    m_dataBlockInfo.dataOffset = uint32_t(start);
    m_dataBlockInfo.lutOffset = uint32_t(end);
    setRecordCount(m_dataBlockInfo.numRecords);
    return true;
}

bool gdrTableLayer::endCompile(gdrBinFile& stream) {
    m_dbf.closeFile();
    m_heldRecords.clear();
    // Records are appended only if compile reached its end, yet the table is closed and the
    // buffers are dropped in every case.
    const bool ok = m_recordsBuilt && appendRecords(stream);
    m_recordsBuilt = false;
    // The record length is recomputed from the current layout; a layout that fails leaves -1,
    // which readRecord and holdRecords refuse.
    m_recordLength = layOutFields();
    for (int32_t i = 0; i < fieldCount(); ++i)
        fieldAt(i)->strLutFpos = -1;
    m_records.clear();
    m_records.setStep(1);
    setCompiled(ok);
    return ok;
}

bool gdrTableLayer::writeDescription(gdrDescFile& desc) {
    if (!gdrLayer::writeDescription(desc))
        return false;
    desc.writeInt(u"NumRecords"_s, recordCount());
    desc.writeInt(u"RecordLength"_s, m_recordLength);
    desc.writeInt64(u"DataFPOS"_s, m_dataFpos);
    const QString infoBlock = u"DataBlockInfos"_s;
    // If the block cannot be created, an existing one is entered instead; if both fail, the write
    // stops.
    if (!desc.createBlock(infoBlock) && !desc.enterBlock(infoBlock))
        return false;
    desc.writeUInt(u"DataOffset"_s, m_dataBlockInfo.dataOffset);
    desc.writeByte(u"Flags"_s, m_dataBlockInfo.flags);
    desc.writeUInt(u"LUTOffset"_s, m_dataBlockInfo.lutOffset);
    desc.writeInt(u"NumRecords"_s, m_dataBlockInfo.numRecords);
    desc.leaveBlock();
    return m_charMapper.writeDescription(desc, u"CharMapper"_s);
}

bool gdrTableLayer::fitsTile(const gdrTileRecords& records) const {
    return gdrLayer::fitsTile(records) &&
           (!isCompiled() || records.entries()[blockId()].objectsLength == 0);
}

bool gdrTableLayer::readDescription(gdrDescFile& desc) {
    if (!gdrLayer::readDescription(desc))
        return false;
    m_heldRecords.clear();
    // count starts as the current record count, and that value is what setRecordCount receives
    // unless readInt changes it.
    int32_t count = recordCount();
    desc.readInt(u"NumRecords"_s, count);
    setRecordCount(count);
    desc.readInt(u"RecordLength"_s, m_recordLength);
    desc.readInt64(u"DataFPOS"_s, m_dataFpos);
    if (desc.enterBlock(u"DataBlockInfos"_s)) {
        desc.readUInt(u"DataOffset"_s, m_dataBlockInfo.dataOffset);
        desc.readByte(u"Flags"_s, m_dataBlockInfo.flags);
        desc.readUInt(u"LUTOffset"_s, m_dataBlockInfo.lutOffset);
        desc.readInt(u"NumRecords"_s, m_dataBlockInfo.numRecords);
        desc.leaveBlock();
    }
    // A stored "CharMapper" block is not used: a loaded table always collates
    // with the default table.
    initCharMapper();
    return true;
}
