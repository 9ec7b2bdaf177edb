#pragma once

#include "core/gdrCharMapper.h"
#include "map/gdrLayer.h"

#include <cstdint>

// Where a record table's records lie in the map data file (description
// block "DataBlockInfos").
struct gdrDataBlockInfo {
    uint8_t flags = 0;       // 1 once compiled
    uint32_t dataOffset = 0; // the first record's byte position
    uint32_t lutOffset = 0;  // the position just after the records
    int32_t numRecords = 0;
};

// A layer of plain fixed-length records (DataType 2): the search data sets.
// Its records stay in the data file, record n at DataOffset + n x
// RecordLength; a field's value sits at its RowOffset. Every search over the
// table folds texts through the layer's collation map.
class gdrTableLayer : public gdrLayer {
public:
    gdrTableLayer();
    ~gdrTableLayer() override;

    // The text of a field of a record of RecordLength bytes: Type 0 the text
    // in the record, Types 2, 3 and 4 the number as decimal text (in one
    // buffer shared by all layers, valid until the next call), Type 14 the
    // string-pool text. None for other Types, for a value that does not lie
    // inside the record and for a text slot without its NUL.
    const char* fieldValue(const gdrField* field, const uint8_t* record) const override;
    int32_t dataType() const override { return kTable; }
    // The layer keys, then "NumRecords", "RecordLength", "DataFPOS", the
    // block "DataBlockInfos" and the block "CharMapper".
    bool writeDescription(gdrDescFile& desc) override;
    // The same keys (a missing one keeps its value); the collation map is
    // always the default table afterwards. False only when the layer keys fail.
    bool readDescription(gdrDescFile& desc) override;
    bool isRecordTable() const override { return true; }
    int32_t objectCount() const override { return recordCount(); }

    // The field's value in the record: the bytes (text or little-endian
    // number) for Types 0, 2, 3 and 4, the pool text for Type 14; none
    // otherwise and where fieldValue gives none.
    const char* fieldText(const gdrField* field, const uint8_t* record) const;

    // Resets the collation map to the default table: ASCII letters and the
    // accented letters of Windows-1252 fold to capitals without accents, 'ß'
    // to "SS", and apostrophes and accent marks are skipped.
    void initCharMapper();
    gdrCharMapper& charMapper() { return m_charMapper; }
    const gdrCharMapper& charMapper() const { return m_charMapper; }

    int32_t recordLength() const { return m_recordLength; }
    int64_t dataFpos() const { return m_dataFpos; }
    const gdrDataBlockInfo& dataBlockInfo() const { return m_dataBlockInfo; }

private:
    // The value's bytes when the field's Type stores byteCount bytes that lie
    // inside a record of RecordLength bytes.
    const uint8_t* valueBytes(const gdrField* field, const uint8_t* record) const;
    const char* poolText(const uint8_t* value) const;

    int64_t m_dataFpos = -1;
    gdrDataBlockInfo m_dataBlockInfo;
    int32_t m_recordLength = -1;
    gdrCharMapper m_charMapper;
};
