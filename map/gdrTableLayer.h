#pragma once

#include "core/gdrCharMapper.h"
#include "core/gdrMemBlock.h"
#include "map/gdrDbfFile.h"
#include "map/gdrLayer.h"

#include <cstdint>
#include <memory>

class gdrSearchIndex;

// Where a record table's records lie in the map data file (description
// block "DataBlockInfos").
struct gdrDataBlockInfo {
    static constexpr uint8_t kCompiled = 1;
    static constexpr uint8_t kBuilding = 2;

    uint8_t flags = 0;       // 1 once compiled, 2 while records are built
    uint32_t dataOffset = 0; // the first record's byte position
    uint32_t lutOffset = 0;  // the position just after the records
    int32_t numRecords = 0;
};

// A layer of plain fixed-length records (DataType 2): the search data sets.
// Its records stay in the data file, record n at DataOffset + n x
// RecordLength; a field's value sits at its RowOffset. Every search over the
// table folds texts through the layer's collation map. It is built from a
// dBase table: each column becomes a field, each dBase record one record.
class gdrTableLayer : public gdrLayer {
public:
    // Records are read into buffers of this size; longer layouts do not compile.
    static constexpr int32_t kMaxRecordLength = 1024;

    gdrTableLayer();
    ~gdrTableLayer() override;

    // The text of a field of a record of RecordLength bytes: Type 0 the text
    // in the record, Type 14 the string-pool text. None for numbers (their
    // text comes by value from fieldString), for other Types, for a value
    // that does not lie inside the record and for a text slot without its NUL.
    const char* fieldValue(const gdrField* field, const uint8_t* record) const override;
    int32_t dataType() const override { return kTable; }
    // The layer keys, then "NumRecords", "RecordLength", "DataFPOS", the
    // block "DataBlockInfos" and the block "CharMapper".
    bool writeDescription(gdrDescFile& desc) override;
    // The same keys (a missing one keeps its value); the collation map is
    // always the default table afterwards. False only when the layer keys fail.
    bool readDescription(gdrDescFile& desc) override;
    bool isRecordTable() const override { return true; }
    // Besides the index entry: the tile holds nothing of the layer, whose
    // records lie after the tiles.
    bool fitsTile(const gdrTileRecords& records) const override;
    // Opens the source table again and empties the record buffer; a layer
    // without fields imports the table first. False when the table is
    // missing or does not open.
    bool beginCompile(gdrBinFile& stream) override;
    // Builds one record per dBase record (deleted ones included): the fields
    // of DBType 2 go with the columns of the same position. False when the
    // layout does not fit 1 .. kMaxRecordLength bytes, a field has no column
    // or a pooled text gets no pool offset.
    bool compile(gdrBinFile& stream) override;
    // Closes the table and, after a successful compile, appends the records
    // at the stream's position: the layer is then compiled with NumRecords
    // records. False (uncompiled) otherwise.
    bool endCompile(gdrBinFile& stream) override;
    // The layer base's import, then one text field per column of the dBase
    // table and its record count.
    bool import(const char* path) override;
    int32_t objectCount() const override { return recordCount(); }

    // The field's value in the record: the bytes (text or little-endian
    // number) for Types 0, 2, 3 and 4, the pool text for Type 14; none
    // otherwise and where fieldValue gives none.
    const char* fieldText(const gdrField* field, const uint8_t* record) const;
    // The value of a field of Type 2, 3 or 4; false for other fields and
    // where fieldText gives none.
    bool fieldNumber(const gdrField* field, const uint8_t* record, int64_t& out) const;
    // The text of any field as fieldValue gives it, numbers in decimal; a
    // null string where there is none.
    gdrString fieldString(const gdrField* field, const uint8_t* record) const;

    // Record index of the compiled records into a buffer of capacity bytes
    // (kMaxRecordLength is always enough), read at DataOffset + index x
    // RecordLength. False for an uncompiled layer, an index outside 0 ..
    // NumRecords - 1, a RecordLength outside 1 .. kMaxRecordLength or larger
    // than the buffer, without an open data file and when the read fails.
    bool readRecord(int32_t index, uint8_t* buffer, int32_t capacity) const;
    // Reads all compiled records into memory at once, so that readRecord
    // copies a record instead of reading it from the data file (the rows of
    // a search result lie scattered over the file). The copy lasts until the
    // records change. False, with records still read from the file, when the
    // layer is not compiled or its records do not lie whole in the data file.
    bool holdRecords();
    bool holdsRecords() const { return m_heldRecords.data() != nullptr; }

    // Resets the collation map to the default table: ASCII letters and the
    // accented letters of Windows-1252 fold to capitals without accents, 'ß'
    // to "SS", and apostrophes and accent marks are skipped.
    void initCharMapper();

    // A new search index over this table; the caller owns it.
    std::unique_ptr<gdrSearchIndex> createSearchIndex();
    // Clears and deletes the index (true also for none); false, with the
    // index kept, when it cannot be cleared.
    bool deleteSearchIndex(std::unique_ptr<gdrSearchIndex>& index);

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
    // Gives every field its RowOffset in the compiled record; the record's
    // length, or -1 when a field's size is impossible or the record would
    // exceed kMaxRecordLength.
    int32_t layOutFields();
    // A field's value of the dBase record into its slot of the record.
    bool putValue(const gdrField& field, const gdrDbfColumn* column, const uint8_t* dbfRecord,
                  uint8_t* slot);
    // Writes the built records at the stream's position and notes where.
    bool appendRecords(gdrBinFile& stream);

    gdrDbfFile m_dbf;
    int64_t m_dataFpos = -1;
    gdrGrowBuffer<uint8_t> m_records;
    bool m_recordsBuilt = false; // the last compile built every record
    gdrDataBlockInfo m_dataBlockInfo;
    int32_t m_recordLength = -1;
    // All compiled records as the data file holds them, once held.
    gdrMemBlock<uint8_t> m_heldRecords;
    gdrCharMapper m_charMapper;
};
