/*
 * Checks the layer classes through their public interface: each concrete layer's type code and
 * vector, raster and record-table flags, how object counts follow records or grid height, and how
 * descriptions survive a write and a re-read. writeLayer and readLayer wrap a layer in a block
 * named L inside a gdrDescFile. Each round trip therefore goes through text, and a second write
 * must give the same bytes as the first. The gdrTableLayerRecord fixture loads kTableBlock and
 * builds a 22-byte record that matches its field slots, so the field accessors can be checked
 * against known offsets. The last tests probe the default collation held by a table layer's
 * gdrCharMapper.
 */
#include "map/gdrField.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrTableLayer.h"

#include "core/gdrDescFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// --- type answers ----------------------------------------------------------------

struct TypeCase {
    // Streamed after each failed expectation, so a failure inside the loop names the row.
    const char* name;
    // A factory rather than an instance, so each test gets a fresh layer and the shape round trip
    // can build a second one to read back into.
    std::function<std::unique_ptr<gdrLayer>()> make;
    // Expected dataType() code; the shape round trip also expects it as the written DataSourceType
    // value.
    int32_t dataType;
    bool vector, raster, recordTable;
};

// One row per concrete layer class; the shape round trip reuses only the rows with vector set.
const TypeCase kTypes[] = {
    {"table", [] { return std::make_unique<gdrTableLayer>(); }, 2, false, false, true},
    {"palette", [] { return std::make_unique<gdrPaletteLayer>(); }, 4, false, true, false},
    {"points", [] { return std::make_unique<gdrPointLayer>(); }, 5, true, false, false},
    {"polylines", [] { return std::make_unique<gdrPolylineLayer>(); }, 6, true, false, false},
    {"polygons", [] { return std::make_unique<gdrPolygonLayer>(); }, 7, true, false, false},
    {"elevation", [] { return std::make_unique<gdrHeightLayer>(); }, 8, false, true, false},
};

TEST(gdrLayerTypes, AnswerTheirTypeQuestions) {
    for (const TypeCase& c : kTypes) {
        const std::unique_ptr<gdrLayer> layer = c.make();
        EXPECT_EQ(layer->dataType(), c.dataType) << c.name;
        EXPECT_EQ(layer->isVector(), c.vector) << c.name;
        EXPECT_EQ(layer->isRaster(), c.raster) << c.name;
        EXPECT_EQ(layer->isRecordTable(), c.recordTable) << c.name;
        // No layer of this side draws anything yet.
        EXPECT_EQ(layer->buildDrawList(nullptr), 0) << c.name;
        EXPECT_EQ(layer->draw(nullptr), 0) << c.name;
    }
}

TEST(gdrLayerTypes, ObjectCountsFollowRecordsOrGridHeight) {
    gdrTableLayer table;
    // For record-based layers objectCount() simply mirrors the record count set here.
    table.setRecordCount(42);
    EXPECT_EQ(table.objectCount(), 42);
    gdrPolygonLayer polygons;
    polygons.setRecordCount(7);
    EXPECT_EQ(polygons.objectCount(), 7);

    gdrHeightLayer elevation;
    // A raster layer reports one record before any description is read, while its object count
    // comes from the grid height.
    EXPECT_EQ(elevation.recordCount(), 1) << "a raster layer counts one record";
    gdrDescFile desc;
    // Only W and H are given; the expected object count of 2048 is the height, not the width.
    desc.root().parse(QByteArrayView("W=4096\nH=2048\n"));
    ASSERT_TRUE(elevation.readDescription(desc));
    EXPECT_EQ(elevation.objectCount(), 2048);
    EXPECT_EQ(elevation.width(), 4096);
    EXPECT_EQ(elevation.tileWidth(), 0) << "no stage, no tiles";
}

// --- description round trips --------------------------------------------------------

QByteArray writeLayer(gdrLayer& layer) {
    // The block must exist before writeDescription runs, because the layer's keys are written into
    // it; the root is then written at indent 0, so the layer's keys come out indented by two
    // spaces.
    gdrDescFile desc;
    EXPECT_TRUE(desc.createBlock(u"L"_s));
    EXPECT_TRUE(layer.writeDescription(desc));
    QByteArray text;
    desc.root().write(text, 0);
    return text;
}

// Fails without calling readDescription when the text has no top-level block named L.
bool readLayer(gdrLayer& layer, const QByteArray& text) {
    gdrDescFile desc;
    desc.root().parse(QByteArrayView(text));
    return desc.enterBlock(u"L"_s) && layer.readDescription(desc);
}

// DataFPOS and the two offsets lie beyond the 32-bit signed range, so they test wide and unsigned
// storage. LATE, BACK, GEOM and ID are slots that give no value from a record. The CharMapper
// entry in this block is not what gets written back.
const char kTableBlock[] = "L\n{\n"
                           "  ImportFname=places.dbf\n"
                           "  Visible=0\n"
                           "  BlockID=3\n"
                           "  MaxScale=max\n"
                           "  Fields\n  {\n"
                           "    NAME\n    {\n      Type=0\n      Size=10\n      RowOffset=0\n"
                           "      DBType=2\n    }\n"
                           "    POP\n    {\n      Type=4\n      RowOffset=11\n    }\n"
                           "    CODE\n    {\n      Type=2\n      RowOffset=15\n    }\n"
                           "    ALT\n    {\n      Type=3\n      RowOffset=16\n    }\n"
                           "    ID\n    {\n      Type=14\n      RowOffset=18\n    }\n"
                           "    LATE\n    {\n      Type=0\n      Size=10\n      RowOffset=15\n"
                           "    }\n"
                           "    BACK\n    {\n      Type=4\n      RowOffset=-1\n    }\n"
                           "    GEOM\n    {\n      Type=5\n      RowOffset=0\n    }\n"
                           "  }\n"
                           "  LabelFieldName=NAME\n"
                           "  NumRecords=3\n"
                           "  RecordLength=22\n"
                           "  DataFPOS=5000000000\n"
                           "  DataBlockInfos\n  {\n    DataOffset=3000000000\n    Flags=1\n"
                           "    LUTOffset=3000000066\n    NumRecords=3\n  }\n"
                           "  CharMapper\n  {\n    65\n    {\n      0=66\n    }\n  }\n"
                           "}\n";

TEST(gdrTableLayer, DescriptionRoundTripKeepsEveryKey) {
    gdrTableLayer table;
    ASSERT_TRUE(readLayer(table, kTableBlock));
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.recordLength(), 22);
    EXPECT_EQ(table.dataFpos(), 5000000000);
    EXPECT_EQ(table.dataBlockInfo().dataOffset, 3000000000u);
    EXPECT_EQ(table.dataBlockInfo().lutOffset, 3000000066u);
    EXPECT_EQ(table.dataBlockInfo().flags, 1);
    EXPECT_EQ(table.dataBlockInfo().numRecords, 3);
    // All eight fields are kept, including those the record accessors later reject.
    EXPECT_EQ(table.fieldCount(), 8);

    // Entries are written before child blocks: the table's keys follow the
    // layer's, its blocks follow "DrawParas".
    const QByteArray written = writeLayer(table);
    // The table's own keys come right after the layer's keys and before the Fields block.
    EXPECT_NE(written.indexOf("  LabelFieldName=NAME\n  NumRecords=3\n  RecordLength=22\n"
                              "  DataFPOS=5000000000\n  Fields\n"),
              -1)
        << written.constData();
    // Child blocks keep the order DrawParas, DataBlockInfos, CharMapper.
    EXPECT_NE(written.indexOf("  DrawParas\n  {\n  }\n"
                              "  DataBlockInfos\n  {\n    DataOffset=3000000000\n    Flags=1\n"
                              "    LUTOffset=3000000066\n    NumRecords=3\n  }\n"
                              "  CharMapper\n  {\n"),
              -1)
        << written.constData();
    // The collation written is the default table, not the one read.
    EXPECT_EQ(written.indexOf("    65\n"), -1);
    // This entry folds one byte to two output bytes, written as indices 0 and 1 under the byte's
    // code.
    EXPECT_NE(written.indexOf("    223\n    {\n      0=83\n      1=83\n    }\n"), -1);
    EXPECT_NE(written.indexOf("    39\n    {\n      0=27\n    }\n"), -1);

    gdrTableLayer back;
    ASSERT_TRUE(readLayer(back, written));
    // Reading the written text and writing it again must reproduce it byte for byte.
    EXPECT_EQ(writeLayer(back), written);
}

TEST(gdrTableLayer, MissingKeysKeepTheirValues) {
    gdrTableLayer table;
    ASSERT_TRUE(readLayer(table, kTableBlock));
    // A second read into the same layer changes only the keys present in the text.
    ASSERT_TRUE(readLayer(table, "L\n{\n  RecordLength=30\n}\n"));
    EXPECT_EQ(table.recordLength(), 30);
    EXPECT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.dataFpos(), 5000000000);
    EXPECT_EQ(table.dataBlockInfo().dataOffset, 3000000000u);

    gdrTableLayer fresh;
    // -1 is what a layer that never read a description reports for both values.
    EXPECT_EQ(fresh.recordLength(), -1);
    EXPECT_EQ(fresh.dataFpos(), -1);
}

// --- field values over a caller's record -------------------------------------------------

class gdrTableLayerRecord : public ::testing::Test {
protected:
    // Runs after the layer has read kTableBlock, so the record layout follows its RowOffsets.
    void SetUp() override {
        ASSERT_TRUE(readLayer(m_table, kTableBlock));
        // The 0x55 fill keeps bytes that no write below sets, such as 18 to 21, non-zero.
        std::memset(m_record, 0x55, sizeof m_record);
        // The NAME slot is its 10-character Size plus a closing NUL, 11 bytes starting at offset
        // 0.
        std::memcpy(m_record, "Wien\0xxxxx\0", 11);
        // Stored little-endian at RowOffset 11 for the Type 4 field POP.
        const uint8_t pop[4] = {0x2E, 0xFB, 0xFF, 0xFF}; // -1234
        std::memcpy(m_record + 11, pop, 4);
        // A single byte at RowOffset 15, read by the Type 2 field CODE.
        m_record[15] = 200;
        // Two little-endian bytes at RowOffset 16 for the Type 3 field ALT.
        m_record[16] = 0x18; // 0xFC18 = -1000
        m_record[17] = 0xFC;
    }
    // Looks fields up by name in the layer read in SetUp; an unknown name would give null.
    const gdrField* field(const char* name) const { return m_table.findField(name); }

    gdrTableLayer m_table;
    uint8_t m_record[22];
};

// Numbers come back as decimal text built from the stored bytes; text fields come back as their
// characters up to the NUL.
TEST_F(gdrTableLayerRecord, FieldStringGivesTextsAndDecimalNumbersByValue) {
    struct Case {
        const char* field;
        const char* value; // null: none
    };
    const Case cases[] = {
        {"NAME", "Wien"},  {"POP", "-1234"}, {"CODE", "200"},
        {"ALT", "-1000"},  {"ID", nullptr}, // no database, no pool
        {"LATE", nullptr},                  // slot reaches past RecordLength
        {"BACK", nullptr},                  // negative RowOffset
        {"GEOM", nullptr},                  // a Type records do not store
    };
    // Each case must give either the expected text or a null gdrString, never an empty one.
    for (const Case& c : cases) {
        const gdrString value = m_table.fieldString(field(c.field), m_record);
        if (c.value)
            EXPECT_STREQ(value.text(), c.value) << c.field;
        else
            EXPECT_TRUE(value.isNull()) << c.field;
    }
    // A null field or a null record gives a null string rather than a crash.
    EXPECT_TRUE(m_table.fieldString(nullptr, m_record).isNull());
    EXPECT_TRUE(m_table.fieldString(field("NAME"), nullptr).isNull());

    // Two numbers taken one after the other keep their own texts.
    const gdrString pop = m_table.fieldString(field("POP"), m_record);
    const gdrString alt = m_table.fieldString(field("ALT"), m_record);
    EXPECT_STREQ(pop.text(), "-1234");
    EXPECT_STREQ(alt.text(), "-1000");
    int64_t number = 0;
    // fieldNumber reports success through its return value and writes the result into its out
    // parameter.
    ASSERT_TRUE(m_table.fieldNumber(field("CODE"), m_record, number));
    EXPECT_EQ(number, 200) << "Type 2 reads back unsigned";
    // A text field is not a number, so the call fails.
    EXPECT_FALSE(m_table.fieldNumber(field("NAME"), m_record, number));
}

// fieldValue returns a character pointer only for text fields; numeric fields give null and must
// be read through fieldString or fieldNumber.
TEST_F(gdrTableLayerRecord, FieldValueGivesTextsOnly) {
    EXPECT_STREQ(m_table.fieldValue(field("NAME"), m_record), "Wien");
    EXPECT_EQ(m_table.fieldValue(field("POP"), m_record), nullptr) << "numbers come by value";
    EXPECT_EQ(m_table.fieldValue(nullptr, m_record), nullptr);
    EXPECT_EQ(m_table.fieldValue(field("NAME"), nullptr), nullptr);
}

// fieldText returns the address of the field's slot inside the caller's record, for numeric fields
// as well, so it stays valid only as long as that record does.
TEST_F(gdrTableLayerRecord, FieldTextPointsAtTheRecordBytes) {
    EXPECT_EQ(m_table.fieldText(field("NAME"), m_record), reinterpret_cast<char*>(m_record));
    EXPECT_EQ(m_table.fieldText(field("POP"), m_record), reinterpret_cast<char*>(m_record + 11));
    EXPECT_EQ(m_table.fieldText(field("ALT"), m_record), reinterpret_cast<char*>(m_record + 16));
    // LATE's slot would end past the 22-byte record, so no pointer is given.
    EXPECT_EQ(m_table.fieldText(field("LATE"), m_record), nullptr);
    EXPECT_EQ(m_table.fieldText(field("GEOM"), m_record), nullptr);
}

// A text slot is accepted only when a NUL lies inside it.
TEST_F(gdrTableLayerRecord, ATextSlotWithoutItsNulGivesNone) {
    std::memset(m_record, 'A', 11);
    EXPECT_EQ(m_table.fieldValue(field("NAME"), m_record), nullptr);
    EXPECT_EQ(m_table.fieldText(field("NAME"), m_record), nullptr);
    // Putting the NUL in the slot's last byte leaves exactly 10 characters.
    m_record[10] = 0;
    EXPECT_STREQ(m_table.fieldValue(field("NAME"), m_record), "AAAAAAAAAA");
}

// --- default collation -------------------------------------------------------------------------

std::string folded(gdrCharMapper& mapper, const char* latin1) {
    // A fixed 64-byte buffer is enough for these short inputs; the result is copied into a
    // std::string up to the first NUL.
    char out[64];
    EXPECT_TRUE(mapper.mapString(latin1, out, sizeof out));
    return out;
}

// compare returns -1, 0 or 1 after both sides are folded through the default table: letters are
// uppercased, accented letters map to a base letter, and marks are skipped.
TEST(gdrTableLayer, DefaultCollationFoldsAccentsCaseAndSkipsMarks) {
    gdrTableLayer table;
    gdrCharMapper& mapper = table.charMapper();
    struct Case {
        const char* a;
        const char* b;
        int32_t order;
    };
    const Case cases[] = {
        {"\xC4", "A", 0},   // Ä folds to the single letter A
        {"\xC4", "AE", -1}, // ... not to AE
        {"\xDF", "SS", 1},  // folds to SS, but a two-byte fold

        {"O'Neil", "ONEIL", 0}, // the apostrophe is skipped
        {"`a\xB4", "A", 0},     // grave and acute accents too
        {"\xEB", "E", 0},       // ë folds
        {"\xCB", "E", -1},      // Ë is not in the table: itself (negative)
        {"\x8A\x9A\x8C\x9C\x8E\x9E\x9F", "SSOOZZY", 0},
        {"\xC7\xC8\xCC\xD0\xD1\xD2\xD8\xD9\xDD\xDE", "CEIDNOOUYT", 0},
        {"\xE7\xE8\xEC\xF0\xF1\xF6\xF8\xFC\xFD\xFF\xFE", "CEIDNOOUYYT", 0},
        {"\xD7", "X", -1}, // × stays itself
    };
    // The inputs are streamed as raw bytes, so a failure prints them undecoded.
    for (const Case& c : cases)
        EXPECT_EQ(mapper.compare(c.a, c.b), c.order) << c.a << " / " << c.b;
    // The fold expands one input byte to two output letters.
    EXPECT_EQ(folded(mapper, "stra\xDF"
                             "e"),
              "STRASSE"); // ... never equals two letters
    // Bytes the table does not map pass through unchanged.
    EXPECT_EQ(folded(mapper, "\xF7\xD7"), "\xF7\xD7");
    EXPECT_EQ(folded(mapper, "Zo\xEB"), "ZOE");
}

TEST(gdrTableLayer, InitCharMapperUndoesChanges) {
    gdrTableLayer table;
    // After this entry A folds to B, so the two compare equal.
    table.charMapper().setEntry('A', 'B', 0);
    EXPECT_EQ(table.charMapper().compare("A", "B"), 0);
    // initCharMapper reloads the whole default table, discarding the entry set above.
    table.initCharMapper();
    EXPECT_EQ(table.charMapper().compare("A", "B"), -1);
    // The default folding of accented lowercase letters is back as well.
    EXPECT_EQ(table.charMapper().compare("\xE4", "a"), 0);
}

// --- shape and raster layers ---------------------------------------------------------------

TEST(gdrShapeLayer, DescriptionRoundTripKeepsTheLayerKeys) {
    // The same block is read by each vector layer class, so every shape type has to accept the
    // shared layer keys.
    const char block[] = "L\n{\n"
                         "  ImportFname=rivers.v2.shp\n"
                         "  IsCompiled=1\n"
                         "  BlockID=4\n"
                         "  MinScale=1000\n"
                         "  MaxScale=6375000\n"
                         "  Fields\n  {\n"
                         "    NAME\n    {\n      Type=0\n      DBType=2\n    }\n"
                         "    GEOM\n    {\n      Type=6\n      DBType=3\n      RowOffset=4\n"
                         "    }\n  }\n"
                         "  ConditionFieldName=NAME\n"
                         "  LabelFieldName=NAME\n"
                         "}\n";
    // Only rows with the vector flag are read here.
    for (const TypeCase& c : kTypes) {
        if (!c.vector)
            continue;
        const std::unique_ptr<gdrLayer> layer = c.make();
        ASSERT_TRUE(readLayer(*layer, block)) << c.name;
        // The expected name keeps only the part of ImportFname before its first dot.
        EXPECT_EQ(layer->name(), "rivers");
        EXPECT_EQ(layer->blockId(), 4);
        EXPECT_EQ(layer->maxScale(), 6375000);
        // ConditionFieldName must resolve to one of the fields listed in the block.
        ASSERT_NE(layer->conditionField(), nullptr);
        const QByteArray written = writeLayer(*layer);
        EXPECT_NE(written.indexOf(QByteArray("  DataSourceType=") + QByteArray::number(c.dataType)),
                  -1)
            << c.name;
        // MaxScale comes back in exponent notation, so the round-trip check compares the written
        // text and not the input text.
        EXPECT_NE(written.indexOf("  MaxScale=6.375e+06\n"), -1) << written.constData();
        const std::unique_ptr<gdrLayer> back = c.make();
        ASSERT_TRUE(readLayer(*back, written));
        // A second read and write must match the first write exactly.
        EXPECT_EQ(writeLayer(*back), written) << c.name;
    }
}

// Only ImportFname, W and H are given; the write adds an empty LabelFieldName and places W and H
// before the Fields block.
TEST(gdrRasterLayer, DescriptionRoundTripAddsWidthAndHeight) {
    gdrHeightLayer elevation;
    ASSERT_TRUE(readLayer(elevation, "L\n{\n  ImportFname=world.raw\n  W=4096\n  H=2048\n}\n"));
    const QByteArray written = writeLayer(elevation);
    EXPECT_NE(written.indexOf("  LabelFieldName=\n  W=4096\n  H=2048\n  Fields\n"), -1)
        << written.constData();
    gdrHeightLayer back;
    ASSERT_TRUE(readLayer(back, written));
    EXPECT_EQ(back.width(), 4096);
    EXPECT_EQ(back.height(), 2048);
    // The re-read grid size must reproduce the same text.
    EXPECT_EQ(writeLayer(back), written);
}

} // namespace
