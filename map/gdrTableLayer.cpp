#include "map/gdrTableLayer.h"

#include "core/gdrDescFile.h"
#include "core/gdrUtil.h"
#include "map/gdrDatabase.h"
#include "map/gdrField.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Bytes a field's value takes in a record; -1 for Types that store nothing.
int64_t valueLength(const gdrField& field) {
    switch (field.type) {
    case gdrField::kText:
        return field.size >= 0 ? int64_t(field.size) + 1 : -1;
    case gdrField::kUInt8:
        return 1;
    case gdrField::kInt16:
        return 2;
    case gdrField::kInt32:
    case gdrField::kPoolText:
        return 4;
    default:
        return -1;
    }
}

int32_t readInt32(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

int64_t numberAt(int32_t type, const uint8_t* bytes) {
    switch (type) {
    case gdrField::kUInt8:
        return bytes[0];
    case gdrField::kInt16:
        return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
    default:
        return readInt32(bytes);
    }
}

// The default collation: a replacement of one or two bytes per byte value.
struct Folding {
    uint8_t first;
    uint8_t last;
    const char* replacement;
};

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
    m_charMapper.reset();
    m_charMapper.foldAsciiCase();
    for (const Folding& folding : kDefaultFoldings) {
        for (int32_t byte = folding.first; byte <= folding.last; ++byte)
            m_charMapper.setEntryText(uint8_t(byte), folding.replacement);
    }
}

const uint8_t* gdrTableLayer::valueBytes(const gdrField* field, const uint8_t* record) const {
    if (!field || !record)
        return nullptr;
    const int64_t length = valueLength(*field);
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
    static char number[24];
    const uint8_t* bytes = valueBytes(field, record);
    if (!bytes)
        return nullptr;
    switch (field->type) {
    case gdrField::kText:
        return reinterpret_cast<const char*>(bytes);
    case gdrField::kPoolText:
        return poolText(bytes);
    default:
        gdrUtil::int64ToDecimal(numberAt(field->type, bytes), number);
        return number;
    }
}

const char* gdrTableLayer::fieldText(const gdrField* field, const uint8_t* record) const {
    const uint8_t* bytes = valueBytes(field, record);
    if (!bytes)
        return nullptr;
    return field->type == gdrField::kPoolText ? poolText(bytes)
                                              : reinterpret_cast<const char*>(bytes);
}

bool gdrTableLayer::writeDescription(gdrDescFile& desc) {
    if (!gdrLayer::writeDescription(desc))
        return false;
    desc.writeInt(u"NumRecords"_s, recordCount());
    desc.writeInt(u"RecordLength"_s, m_recordLength);
    desc.writeInt64(u"DataFPOS"_s, m_dataFpos);
    const QString infoBlock = u"DataBlockInfos"_s;
    if (!desc.createBlock(infoBlock) && !desc.enterBlock(infoBlock))
        return false;
    desc.writeUInt(u"DataOffset"_s, m_dataBlockInfo.dataOffset);
    desc.writeByte(u"Flags"_s, m_dataBlockInfo.flags);
    desc.writeUInt(u"LUTOffset"_s, m_dataBlockInfo.lutOffset);
    desc.writeInt(u"NumRecords"_s, m_dataBlockInfo.numRecords);
    desc.leaveBlock();
    return m_charMapper.writeDescription(desc, u"CharMapper"_s);
}

bool gdrTableLayer::readDescription(gdrDescFile& desc) {
    if (!gdrLayer::readDescription(desc))
        return false;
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
