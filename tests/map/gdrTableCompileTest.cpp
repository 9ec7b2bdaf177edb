/*
 * Tests table layers built from dBase files. Tables written by gdrDbfFile are imported into the
 * fixture's group as a table layer with one text field per column; the test may change field
 * types, and the layer is then compiled through beginCompile, compile and endCompile into a data
 * file behind a 48-byte header. That file becomes the database's data file, so readRecord and the
 * field accessors read the compiled records back for comparison with the source. Other tests
 * describe a table through description keys over a 200-byte file of counting bytes, to check the
 * bounds of record reads and of held records. The last tests cover recognising source files,
 * failed imports and reimports.
 */
#include "pooledDatabaseTest.h"

#include "core/gdrDescFile.h"
#include "core/gdrFile.h"
#include "core/gdrPathResolver.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTableLayer.h"

#include <QDir>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// type 'C' makes a text column and any other value an int64 column; width is the column's width in
// the table.
struct Column {
    const char* name;
    char type; // 'C' or 'N'
    int32_t width;
};

using Row = std::vector<gdrDbfValue>;

// A database with a string pool, its first group, and dBase tables written
// by the engine beside it.
class TableCompileTest : public PooledDatabaseTest {
protected:
    // Writes a dBase table at the fixture path; ASSERT here returns from this helper only, so the
    // test goes on and fails at the import.
    void writeTable(const QString& name, const std::vector<Column>& columns,
                    const std::vector<Row>& rows) const {
        gdrDbfFile table;
        ASSERT_TRUE(table.create(path(name).constData()));
        for (const Column& c : columns)
            ASSERT_TRUE(c.type == 'C' ? table.addTextColumn(c.name, c.width)
                                      : table.addInt64Column(c.name, c.width));
        for (const Row& row : rows)
            ASSERT_TRUE(table.putRecord(row));
        ASSERT_TRUE(table.closeFile());
    }

    // 200 bytes, each holding its own offset.
    static QByteArray countingBytes() {
        QByteArray data(200, '\0');
        // Byte i holds i, so record 2 of a 40-byte table at offset 48 starts with byte 128.
        for (int i = 0; i < 200; ++i)
            data[i] = char(i);
        return data;
    }

    // The counting bytes as the database's data file.
    void openCountingDataFile() {
        // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because its failures return only from
        // here.
        ASSERT_TRUE(fixture.writeFile(u"records.rti"_s, countingBytes()));
        ASSERT_TRUE(database.pyramid().openDataFile(path(u"records.rti"_s).constData()));
    }

    // A new table layer of the group that read the description keys.
    gdrTableLayer* tableDescribedBy(const QByteArray& keys) {
        gdrDescFile desc;
        // The keys are parsed as a description block and read by a new table layer of the group;
        // the result is null when the created layer is not a table layer.
        desc.root().parse(QByteArrayView(keys));
        auto* layer = dynamic_cast<gdrTableLayer*>(group->createLayer(gdrLayer::kTable));
        EXPECT_TRUE(layer && layer->readDescription(desc));
        return layer;
    }

    gdrTableLayer* importTable(const QString& name) {
        // Null when the import fails or gives a layer of another kind.
        return dynamic_cast<gdrTableLayer*>(group->importDataSet(path(name).constData()));
    }

    // Runs the three compile steps into a new data file behind a 48-byte
    // header and opens it as the database's data file; compile's result.
    bool compileInto(gdrTableLayer& layer, const QString& dataFile) {
        gdrBinFile stream;
        EXPECT_TRUE(stream.openWrite(path(dataFile).constData()));
        // 48 zero bytes, so the layer's data starts at offset 48.
        const uint8_t header[48] = {};
        EXPECT_TRUE(stream.write(header, sizeof header));
        EXPECT_TRUE(layer.beginCompile(stream));
        const bool compiled = layer.compile(stream);
        // endCompile must report the same result as compile.
        EXPECT_EQ(layer.endCompile(stream), compiled);
        // Taken before the close: it is 48 when a failed compile wrote nothing past the header.
        written = stream.tell();
        EXPECT_TRUE(stream.closeFile());
        // The new file becomes the database's data file, so readRecord reads what was just
        // compiled.
        EXPECT_TRUE(database.pyramid().openDataFile(path(dataFile).constData()));
        return compiled;
    }

    int64_t written = 0;
};

Row placeRow(const char* name, int64_t lon) {
    // A row for kPlaceColumns: the name as text and the number as an int64 value.
    return {gdrDbfValue::text(name), gdrDbfValue::integer(lon)};
}

const std::vector<Column> kPlaceColumns = {{"NAME", 'C', 30}, {"LON", 'N', 11}};

// --- import --------------------------------------------------------------------------

TEST_F(TableCompileTest, ImportMakesOneTextFieldPerColumn) {
    writeTable(u"places.v1.dbf"_s, kPlaceColumns, {placeRow("Wien", 163738200)});
    gdrTableLayer* layer = importTable(u"places.v1.dbf"_s);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(group->layerCount(), 1);
    // "places.v1.dbf" gives the layer name "places".
    EXPECT_STREQ(layer->name().text(), "places");
    // An import alone leaves the layer uncompiled.
    EXPECT_FALSE(layer->isCompiled());
    EXPECT_EQ(layer->recordCount(), 1);
    // 43 = 30 + 1 for NAME and 11 + 1 for LON: each text slot is one byte longer than its column,
    // which also puts LON at row offset 31.
    EXPECT_EQ(layer->recordLength(), 43);
    ASSERT_EQ(layer->fieldCount(), 2);
    struct Expected {
        const char* name;
        int32_t size;
        int32_t rowOffset;
    };
    const Expected expected[] = {{"NAME", 30, 0}, {"LON", 11, 31}};
    for (int32_t i = 0; i < 2; ++i) {
        const gdrField& f = *layer->fieldAt(i);
        EXPECT_STREQ(f.name.text(), expected[i].name);
        EXPECT_EQ(f.type, gdrField::kText) << "every column imports as text";
        EXPECT_EQ(f.dbType, gdrField::kColumn);
        EXPECT_EQ(f.origType, 2);
        EXPECT_EQ(f.size, expected[i].size);
        EXPECT_EQ(f.rowOffset, expected[i].rowOffset);
        EXPECT_EQ(f.strLutFpos, -1);
        EXPECT_EQ(f.searchMode, 0);
    }
}

// --- compile and read back -------------------------------------------------------------

TEST_F(TableCompileTest, CompiledRecordsReadBackFieldByField) {
    // Rows with a padded Latin-1 name, an empty name, a negative number and a zero.
    const std::vector<Row> rows = {placeRow("Wien", 163738200), placeRow("  Sankt P\xF6lten ", -1),
                                   placeRow("", 0), placeRow("Linz", 142858300)};
    writeTable(u"places.dbf"_s, kPlaceColumns, rows);
    gdrTableLayer* layer = importTable(u"places.dbf"_s);
    ASSERT_NE(layer, nullptr);
    // A deleted record is compiled all the same.
    {
        QByteArray bytes = fixture.readFile(u"places.dbf"_s);
        // 97 is the header of a two-column table (32 + 2 x 32 + 1) and 42 is the record length
        // (deletion flag + 30 + 11), so this is the deletion byte of the third record; '*' marks
        // it deleted.
        bytes[97 + 2 * 42] = '*';
        ASSERT_TRUE(fixture.writeFile(u"places.dbf"_s, bytes));
    }
    gdrField* lon = layer->findField("LON");
    // LON becomes a 4-byte integer, so the record shrinks from 43 to 31 + 4 = 35 bytes.
    lon->type = gdrField::kInt32;
    ASSERT_TRUE(compileInto(*layer, u"out.rti"_s));

    EXPECT_TRUE(layer->isCompiled());
    EXPECT_EQ(layer->recordLength(), 35);
    EXPECT_EQ(lon->rowOffset, 31);
    EXPECT_EQ(layer->recordCount(), 4);
    EXPECT_EQ(layer->dataFpos(), 48);
    const gdrDataBlockInfo& info = layer->dataBlockInfo();
    EXPECT_EQ(info.flags, gdrDataBlockInfo::kCompiled);
    EXPECT_EQ(info.dataOffset, 48u);
    EXPECT_EQ(info.numRecords, 4);
    // The records fill 4 x 35 = 140 bytes from 48, so the lookup offset and the written end both
    // sit at 188.
    EXPECT_EQ(info.lutOffset, uint32_t(48 + 4 * 35));
    EXPECT_EQ(written, 48 + 4 * 35);

    gdrDbfFile source;
    ASSERT_TRUE(source.open(path(u"places.dbf"_s).constData()));
    int32_t n = 0;
    // Walks the source table alongside the compiled records; n is the record index in both.
    for (const uint8_t* dbf = source.firstRecord(); dbf; dbf = source.nextRecord(), ++n) {
        uint8_t record[gdrTableLayer::kMaxRecordLength];
        ASSERT_TRUE(layer->readRecord(n, record, sizeof record)) << n;
        const gdrString name = source.columnText(dbf, source.findColumn("NAME"));
        EXPECT_STREQ(layer->fieldValue(layer->findField("NAME"), record), name.text()) << n;
        EXPECT_STREQ(
            layer->fieldString(lon, record).text(),
            QByteArray::number(source.columnInt64(dbf, source.findColumn("LON"))).constData())
            << n;
        // fieldText points straight into the record at the field's slot.
        EXPECT_EQ(layer->fieldText(lon, record), reinterpret_cast<const char*>(record + 31));
        // The slot is the text, then zeros to its end.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), 31),
                  QByteArray(name.text()) + QByteArray(31 - name.length(), '\0'))
            << n;
    }
    EXPECT_EQ(n, 4);
    uint8_t record[35];
    ASSERT_TRUE(layer->readRecord(0, record, sizeof record));
    // 163738200 is 0x09C27258, so the slot holds 58 72 C2 09, lowest byte first.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record + 31), 4),
              QByteArray("\x58\x72\xC2\x09", 4))
        << "163738200 little-endian";
}

TEST_F(TableCompileTest, SmallNumbersAndPooledTextsAreStoredByType) {
    writeTable(u"codes.dbf"_s,
               {{"NAME", 'C', 10}, {"CLASS", 'N', 4}, {"ZOOM", 'N', 6}, {"ADMIN", 'C', 12}},
               {{gdrDbfValue::text("Wien"), gdrDbfValue::integer(300), gdrDbfValue::integer(-1),
                 gdrDbfValue::text(" Austria ")},
                {gdrDbfValue::text("Graz"), gdrDbfValue::integer(7), gdrDbfValue::integer(70000),
                 gdrDbfValue::text("Steiermark")}});
    gdrTableLayer* layer = importTable(u"codes.dbf"_s);
    ASSERT_NE(layer, nullptr);
    // The types are set after the import and before the compile, which lays out the record by
    // them.
    layer->findField("CLASS")->type = gdrField::kUInt8;
    layer->findField("ZOOM")->type = gdrField::kInt16;
    layer->findField("ADMIN")->type = gdrField::kPoolText;
    ASSERT_TRUE(compileInto(*layer, u"codes.rti"_s));
    // NAME takes 10 + 1, CLASS 1 byte, ZOOM 2 bytes and ADMIN a 4-byte pool offset.
    EXPECT_EQ(layer->recordLength(), 11 + 1 + 2 + 4);

    struct Expected {
        const char* name;
        const char* admin;
        int64_t zoom;
        int64_t cls;
    };
    // Numbers too large for their type are cut, not refused: 300 stored in a byte reads 44, and
    // 70000 in 16 bits reads 4464. The pooled " Austria " comes back trimmed.
    const Expected expected[] = {{"Wien", "Austria", -1, 300 & 0xFF},
                                 {"Graz", "Steiermark", int16_t(70000 & 0xFFFF), 7}};
    for (int32_t i = 0; i < 2; ++i) {
        uint8_t record[gdrTableLayer::kMaxRecordLength];
        ASSERT_TRUE(layer->readRecord(i, record, sizeof record));
        const gdrField* admin = layer->findField("ADMIN");
        EXPECT_STREQ(layer->fieldValue(admin, record), expected[i].admin);
        // The slot holds the pool index, little-endian, and it must equal the pool's index of the
        // text.
        EXPECT_EQ(pool.find(expected[i].admin),
                  int32_t(record[admin->rowOffset] | record[admin->rowOffset + 1] << 8 |
                          record[admin->rowOffset + 2] << 16 | record[admin->rowOffset + 3] << 24));
        int64_t number = 0;
        ASSERT_TRUE(layer->fieldNumber(layer->findField("ZOOM"), record, number));
        EXPECT_EQ(number, expected[i].zoom);
        ASSERT_TRUE(layer->fieldNumber(layer->findField("CLASS"), record, number));
        EXPECT_EQ(number, expected[i].cls);
        EXPECT_STREQ(layer->fieldString(layer->findField("NAME"), record).text(), expected[i].name);
    }
}

TEST_F(TableCompileTest, LayoutsThatCannotCompileLeaveTheLayerUncompiled) {
    struct Case {
        const char* what;
        std::vector<Column> columns;
        std::function<void(gdrTableLayer&)> change;
        bool compiles;
    };
    // With each text slot one byte longer than its column, four 255-wide columns make 4 x 256 =
    // 1024 bytes and compile, while 3 x 256 + 255 + 2 = 1025 does not. Pooling A turns its 256
    // bytes into 4, so the same columns need 773 and compile.
    const Case cases[] = {
        {"1024 bytes",
         {{"A", 'C', 255}, {"B", 'C', 255}, {"C", 'C', 255}, {"D", 'C', 255}},
         [](gdrTableLayer&) {},
         true},
        {"1025 bytes",
         {{"A", 'C', 255}, {"B", 'C', 255}, {"C", 'C', 255}, {"D", 'C', 254}, {"E", 'C', 1}},
         [](gdrTableLayer&) {},
         false},
        {"1025 bytes before a text becomes pooled",
         {{"A", 'C', 255}, {"B", 'C', 255}, {"C", 'C', 255}, {"D", 'C', 254}, {"E", 'C', 1}},
         [](gdrTableLayer& l) { l.findField("A")->type = gdrField::kPoolText; },
         true},
        {"no columns", {}, [](gdrTableLayer&) {}, false},
        {"a text of negative size",
         {{"A", 'C', 5}},
         [](gdrTableLayer& l) { l.fieldAt(0)->size = -2; },
         false},
        {"a field without a column",
         {{"A", 'C', 5}},
         [](gdrTableLayer& l) {
             // EXTRA claims a column the table does not have.
             gdrField* extra = l.newField();
             extra->name.assign("EXTRA");
             extra->dbType = gdrField::kColumn;
             extra->type = gdrField::kInt32;
         },
         false},
        {"a field that stores nothing",
         {{"A", 'C', 5}},
         [](gdrTableLayer& l) { l.fieldAt(0)->dbType = gdrField::kGeometry; },
         false},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        const QString name = u"t%1.dbf"_s.arg(index++);
        // One row of "x" in every column; with no columns the row is empty.
        Row row(c.columns.size(), gdrDbfValue::text("x"));
        writeTable(name, c.columns, {row});
        gdrTableLayer* layer = importTable(name);
        ASSERT_NE(layer, nullptr) << c.what;
        c.change(*layer);
        // Clears any error left by the import, so lastError reflects this compile only.
        layer->clearLastError();
        // Every case compiles into the same out.rti, which compileInto opens anew each time.
        EXPECT_EQ(compileInto(*layer, u"out.rti"_s), c.compiles) << c.what;
        EXPECT_EQ(layer->isCompiled(), c.compiles) << c.what;
        EXPECT_EQ(layer->lastError().isEmpty(), c.compiles) << c.what;
        if (!c.compiles) {
            // A refused layout writes nothing past the 48-byte header.
            EXPECT_EQ(written, 48) << c.what << ": nothing is written";
        }
        uint8_t record[gdrTableLayer::kMaxRecordLength];
        // Records can be read only from a layer that compiled.
        EXPECT_EQ(layer->readRecord(0, record, sizeof record), c.compiles) << c.what;
    }
}

TEST_F(TableCompileTest, PooledTextsNeedAPool) {
    writeTable(u"ids.dbf"_s, {{"ID", 'C', 8}}, {{gdrDbfValue::text("A1")}});
    gdrDatabase noPool;
    // Loaded without a pool; its new group imports the table there.
    ASSERT_TRUE(noPool.load(fixture.path(u"map.rns"_s).constData(), nullptr));
    gdrLayerGroup* other = noPool.newGroup();
    auto* layer =
        dynamic_cast<gdrTableLayer*>(other->importDataSet(path(u"ids.dbf"_s).constData()));
    ASSERT_NE(layer, nullptr);
    layer->fieldAt(0)->type = gdrField::kPoolText;
    gdrBinFile stream;
    ASSERT_TRUE(stream.openWrite(path(u"nopool.rti"_s).constData()));
    ASSERT_TRUE(layer->beginCompile(stream));
    EXPECT_FALSE(layer->compile(stream));
    EXPECT_FALSE(layer->endCompile(stream));
    EXPECT_FALSE(layer->isCompiled());
    // No header was written here, so position 0 shows the failed compile wrote nothing at all.
    EXPECT_EQ(stream.tell(), 0);
}

TEST_F(TableCompileTest, BeginCompileNeedsTheSourceTable) {
    writeTable(u"gone.dbf"_s, kPlaceColumns, {placeRow("Wien", 1)});
    gdrTableLayer* layer = importTable(u"gone.dbf"_s);
    ASSERT_NE(layer, nullptr);
    gdrBinFile stream;
    ASSERT_TRUE(stream.openWrite(path(u"gone.rti"_s).constData()));
    // The table is removed after the import and before the compile starts.
    ASSERT_TRUE(QFile::remove(fixture.dir() + u"/gone.dbf"_s));
    EXPECT_FALSE(layer->beginCompile(stream));
    // compile after a failed beginCompile fails as well and leaves an error.
    EXPECT_FALSE(layer->compile(stream)) << "the table is not open";
    EXPECT_FALSE(layer->lastError().isEmpty());
}

TEST_F(TableCompileTest, ADatabaseCompilesItsTableAndReloadsIt) {
    const std::vector<Row> rows = {placeRow("Wien", 163738200), placeRow("Linz", -142858300),
                                   placeRow("", 0)};
    writeTable(u"orte.dbf"_s, kPlaceColumns, rows);
    // The description names only the source; the fields come from the table.
    const QByteArray description = fixture.writeDatabase(
        u"atlas"_s,
        MapFixture::headerBlock("atlas.rti") +
            "ScaleZones\n{\nCount=1\n0\n{\nName=Search\nVisible=1\nDrawObjects\n{\n"
            "orte\n{\nDataType=2\nImportFname=" +
            path(u"orte.dbf"_s) + "\nIsCompiled=0\n}\n}\n}\n}\n",
        false);
    {
        // The block ends the authoring database before loaded opens the same description.
        gdrDatabase authoring;
        ASSERT_TRUE(authoring.loadForCompile(description.constData(), &pool));
        // Saving the database loaded for compile compiles the uncompiled table layer and writes
        // its records.
        ASSERT_TRUE(authoring.save(description.constData(), true))
            << authoring.saveError().toStdString();
    }
    gdrDatabase loaded;
    ASSERT_TRUE(loaded.load(description.constData(), &pool));
    ASSERT_EQ(loaded.groupCount(), 1);
    auto* layer = dynamic_cast<gdrTableLayer*>(loaded.groupAt(0)->layerAt(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isCompiled());
    EXPECT_EQ(layer->recordCount(), 3);
    // No field type was changed, so the record keeps the import layout of 43 bytes, and 3 x 43 =
    // 129 bytes lie between the data and lookup offsets.
    EXPECT_EQ(layer->recordLength(), 43);
    EXPECT_EQ(layer->dataBlockInfo().numRecords, 3);
    EXPECT_EQ(layer->dataBlockInfo().lutOffset - layer->dataBlockInfo().dataOffset, 3u * 43u);

    gdrDbfFile source;
    ASSERT_TRUE(source.open(path(u"orte.dbf"_s).constData()));
    for (int32_t n = 0; n < 3; ++n) {
        const uint8_t* dbf = source.readRecord(n);
        uint8_t record[gdrTableLayer::kMaxRecordLength];
        ASSERT_NE(dbf, nullptr);
        ASSERT_TRUE(layer->readRecord(n, record, sizeof record)) << n;
        for (int32_t c = 0; c < source.columnCount(); ++c) {
            const gdrDbfColumn* column = source.columnAt(c);
            EXPECT_STREQ(layer->fieldValue(layer->findField(column->name.text()), record),
                         source.columnText(dbf, column).text())
                << n << " " << column->name.text();
        }
    }
    // Index 3 equals the record count and is refused, even without a buffer.
    EXPECT_FALSE(layer->readRecord(3, nullptr, 0));
}

// --- record reads ----------------------------------------------------------------------------

TEST_F(TableCompileTest, RecordReadsStayInsideTheTable) {
    // ASSERT_NO_FATAL_FAILURE stops the test when the helper fails, which a bare call would not.
    ASSERT_NO_FATAL_FAILURE(openCountingDataFile());
    const auto tableWith = [&](const QByteArray& keys) {
        return tableDescribedBy("IsCompiled=1\nNumRecords=3\n" + keys);
    };
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    gdrTableLayer* table = tableWith("RecordLength=40\nDataBlockInfos\n{\nDataOffset=48\n}\n");
    // Record 2 starts at 48 + 2 x 40 = 128, and byte 128 holds 128.
    ASSERT_TRUE(table->readRecord(2, record, sizeof record));
    EXPECT_EQ(record[0], 128);
    struct Case {
        const char* what;
        int32_t index;
        int32_t capacity;
    };
    const Case refused[] = {
        {"negative index", -1, 1024}, {"index NumRecords", 3, 1024}, {"small buffer", 0, 39}};
    for (const Case& c : refused)
        EXPECT_FALSE(table->readRecord(c.index, record, c.capacity)) << c.what;

    // 4294967286 + 1 x 40 wraps to 30 in 32 bits, a readable place.
    gdrTableLayer* wrapping =
        tableWith("RecordLength=40\nDataBlockInfos\n{\nDataOffset=4294967286\n}\n");
    // Record 1 is refused rather than read from byte 30.
    EXPECT_FALSE(wrapping->readRecord(1, record, sizeof record));
    // A record length of 0, above 1024 or negative refuses every read.
    for (const char* length : {"RecordLength=0\n", "RecordLength=1025\n", "RecordLength=-1\n"})
        EXPECT_FALSE(tableWith(length)->readRecord(0, record, sizeof record)) << length;
    // Once uncompiled, even a valid index is refused.
    table->setCompiled(false);
    EXPECT_FALSE(table->readRecord(0, record, sizeof record)) << "uncompiled";
}

TEST_F(TableCompileTest, HeldRecordsAreReadOnceAndLastUntilTheRecordsChange) {
    ASSERT_NO_FATAL_FAILURE(openCountingDataFile());
    const QByteArray data = countingBytes();
    const auto tableWith = [&](const QByteArray& keys) { return tableDescribedBy(keys); };
    struct Case {
        const char* what;
        QByteArray keys;
        bool held;
    };
    // The file holds 200 bytes: 48 + 3 x 40 = 168 fits; 0 + 5 x 40 = 200 ends on the last byte; 48
    // + 4 x 40 = 208 runs past the end; 2147483647 x 1024 bytes cannot fit; an uncompiled table or
    // a zero record length is not held.
    const Case cases[] = {
        {"the whole table in the file",
         "IsCompiled=1\nNumRecords=3\nRecordLength=40\nDataBlockInfos\n{\nDataOffset=48\n}\n",
         true},
        {"records up to the last byte",
         "IsCompiled=1\nNumRecords=5\nRecordLength=40\nDataBlockInfos\n{\nDataOffset=0\n}\n", true},
        {"records beyond the file's end",
         "IsCompiled=1\nNumRecords=4\nRecordLength=40\nDataBlockInfos\n{\nDataOffset=48\n}\n",
         false},
        {"a table of 2^31 records",
         "IsCompiled=1\nNumRecords=2147483647\nRecordLength=1024\nDataBlockInfos\n{\n"
         "DataOffset=0\n}\n",
         false},
        {"uncompiled",
         "IsCompiled=0\nNumRecords=3\nRecordLength=40\nDataBlockInfos\n{\nDataOffset=48\n}\n",
         false},
        {"no record length",
         "IsCompiled=1\nNumRecords=3\nRecordLength=0\nDataBlockInfos\n{\nDataOffset=48\n}\n",
         false},
    };
    std::vector<std::pair<const Case*, gdrTableLayer*>> held;
    for (const Case& c : cases) {
        gdrTableLayer* table = tableWith(c.keys);
        EXPECT_EQ(table->holdRecords(), c.held) << c.what;
        EXPECT_EQ(table->holdsRecords(), c.held) << c.what;
        if (c.held)
            held.emplace_back(&c, table);
    }
    // Held rows no longer need the data file.
    database.pyramid().closeDataFile();
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    for (const auto& [c, table] : held) {
        const int32_t last = table->recordCount() - 1;
        ASSERT_TRUE(table->readRecord(last, record, sizeof record)) << c->what;
        // The last record starts at 48 + 2 x 40 = 128 in the first held case and at 0 + 4 x 40 =
        // 160 in the second.
        const int32_t offset = int32_t(table->dataBlockInfo().dataOffset) + last * 40;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), 40), data.mid(offset, 40))
            << c->what;
        // Held records keep the index and buffer checks.
        EXPECT_FALSE(table->readRecord(last + 1, record, sizeof record)) << c->what;
        EXPECT_FALSE(table->readRecord(0, record, 39)) << c->what << ": small buffer";
    }
    // A description read again may put the records elsewhere.
    gdrTableLayer* table = held.front().second;
    gdrDescFile desc;
    // Reading the same description again drops the held records.
    desc.root().parse(QByteArrayView(held.front().first->keys));
    ASSERT_TRUE(table->readDescription(desc));
    EXPECT_FALSE(table->holdsRecords());
    // With the data file closed, nothing is left to read from.
    EXPECT_FALSE(table->readRecord(0, record, sizeof record)) << "the data file is closed";
}

// --- recognising and importing source files ---------------------------------------------------

class SourceFilesTest : public TableCompileTest {
protected:
    void writeShapefile(const QString& name, int shapeType) const {
        // SHPCreate writes only the .shp and .shx, with no table; the path is first resolved to a
        // local one for shapelib.
        SHPHandle shapes =
            SHPCreate(gdrPathResolver::resolveLocal(path(name).constData()).constData(), shapeType);
        ASSERT_NE(shapes, nullptr);
        // For lines and polygons, four vertices with the last back at the first; a point takes
        // only the first vertex.
        const double x[] = {0, 1, 1, 0};
        const double y[] = {0, 0, 1, 0};
        const int vertices = shapeType == SHPT_POINT ? 1 : 4;
        SHPObject* object = SHPCreateSimpleObject(shapeType, vertices, x, y, nullptr);
        // -1 appends a new record, whose index 0 is returned.
        EXPECT_EQ(SHPWriteObject(shapes, -1, object), 0);
        SHPDestroyObject(object);
        SHPClose(shapes);
    }
};

TEST_F(SourceFilesTest, DetectsTheTypeOfASourceFile) {
    writeShapefile(u"towns.shp"_s, SHPT_POINT);
    writeShapefile(u"rivers.shp"_s, SHPT_ARC);
    writeShapefile(u"lakes.shp"_s, SHPT_POLYGON);
    writeShapefile(u"wells.shp"_s, SHPT_MULTIPOINT);
    writeShapefile(u"roads.shp"_s, SHPT_ARC);
    // The uppercase extension is not recognised.
    ASSERT_TRUE(QFile::rename(fixture.dir() + u"/roads.shp"_s, fixture.dir() + u"/roads.SHP"_s));
    writeShapefile(u"lonely.shp"_s, SHPT_POINT);
    // Without its .shx the shapefile is not recognised.
    ASSERT_TRUE(QFile::remove(fixture.dir() + u"/lonely.shx"_s));
    ASSERT_TRUE(fixture.writeFile(u"broken.shp"_s, "not a shapefile"));
    ASSERT_TRUE(fixture.writeFile(u"broken.shx"_s, "nor an index"));
    writeTable(u"table.dbf"_s, kPlaceColumns, {});
    ASSERT_TRUE(fixture.writeFile(u"elev.raw"_s, QByteArray(12, '\0')));
    // A .raw file is recognised only beside an .inf of the same base name; in dir.v2 the data file
    // has no extension at all.
    ASSERT_TRUE(fixture.writeFile(u"elev.inf"_s, "3\n2\n"));
    ASSERT_TRUE(fixture.writeFile(u"bare.raw"_s, QByteArray(12, '\0')));
    ASSERT_TRUE(QDir(fixture.dir()).mkdir(u"dir.v2"_s));
    ASSERT_TRUE(fixture.writeFile(u"dir.v2/grid"_s, QByteArray(12, '\0')));
    ASSERT_TRUE(fixture.writeFile(u"dir.v2/grid.inf"_s, "3\n2\n"));

    struct Case {
        const char* file;
        int32_t dataType;
    };
    // The expected codes are compared as plain numbers: -1 where the file is not recognised, and 0
    // for broken.shp, whose two parts exist but hold no shapefile data.
    const Case cases[] = {
        {"towns.shp", 5},  {"rivers.shp", 6},  {"lakes.shp", 7},    {"wells.shp", -1},
        {"roads.SHP", -1}, {"lonely.shp", -1}, {"broken.shp", 0},   {"table.dbf", 2},
        {"elev.raw", 8},   {"bare.raw", -1},   {"missing.dbf", -1}, {"dir.v2/grid", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdrLayerGroup::detectDataType(path(QString::fromLatin1(c.file)).constData()),
                  c.dataType)
            << c.file;
    // A null path is not recognised either.
    EXPECT_EQ(gdrLayerGroup::detectDataType(nullptr), -1);
}

TEST_F(SourceFilesTest, AFailedImportLeavesTheGroupAsItWas) {
    ASSERT_TRUE(fixture.writeFile(u"bad.dbf"_s, "too short"));
    ASSERT_TRUE(fixture.writeFile(u"notes.txt"_s, "text"));
    // A table that is too short, a file of no known kind and a missing file each fail without
    // adding a layer, and each leaves an error.
    for (const char* file : {"bad.dbf", "notes.txt", "missing.dbf"}) {
        EXPECT_EQ(group->importDataSet(path(QString::fromLatin1(file)).constData()), nullptr)
            << file;
        EXPECT_EQ(group->layerCount(), 0) << file;
        EXPECT_FALSE(group->importError().isEmpty()) << file;
    }
    writeTable(u"good.dbf"_s, kPlaceColumns, {});
    EXPECT_NE(importTable(u"good.dbf"_s), nullptr);
    // A successful import clears the error of the last failure.
    EXPECT_TRUE(group->importError().isEmpty());
}

TEST_F(SourceFilesTest, ReimportTakesTheNewColumnsOfTheSameKind) {
    writeTable(u"places.dbf"_s, kPlaceColumns, {});
    gdrTableLayer* layer = importTable(u"places.dbf"_s);
    ASSERT_NE(layer, nullptr);
    writeTable(u"more.dbf"_s, {{"NAME", 'C', 30}, {"LON", 'N', 11}, {"LAT", 'N', 11}},
               {{gdrDbfValue::text("Wien"), gdrDbfValue::integer(1), gdrDbfValue::integer(2)},
                {gdrDbfValue::text("Linz"), gdrDbfValue::integer(3), gdrDbfValue::integer(4)}});
    writeShapefile(u"towns.shp"_s, SHPT_POINT);
    ASSERT_TRUE(fixture.writeFile(u"bad.dbf"_s, "too short"));

    // A point shapefile is not a table, so reimport refuses it for a table layer.
    EXPECT_FALSE(group->reimport(path(u"towns.shp"_s).constData(), layer)) << "another kind";
    EXPECT_FALSE(group->reimport(path(u"bad.dbf"_s).constData(), layer)) << "fails to import";
    // Reimport needs a layer.
    EXPECT_FALSE(group->reimport(path(u"more.dbf"_s).constData(), nullptr));
    ASSERT_TRUE(group->reimport(path(u"more.dbf"_s).constData(), layer));
    EXPECT_EQ(layer->fieldCount(), 3);
    EXPECT_EQ(layer->recordCount(), 2);
    // The layer now has LAT as well: 31 bytes for NAME and 12 each for LON and LAT, 55 in all.
    EXPECT_EQ(layer->recordLength(), 31 + 12 + 12);
}

} // namespace
