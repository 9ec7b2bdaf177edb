/*
 * Tests the engine's dBASE table writer and reader against hand-built byte images and against
 * shapelib, working in a temporary directory. Written bytes are checked for header, descriptor and
 * value layout, column limits, value fitting and the rule that a new table replaces an older file
 * only on close. Read tests cover the header year rule, typed column access, walking records
 * (deleted ones included) and damaged files, which must either fail to open or keep every column
 * inside its record. smallTableBytes mirrors exactly what writeSmallTable produces for one record,
 * and several tests derive their expected bytes by editing it.
 */
#include "dbfPeer.h"
#include "tests/demoTree.h"

#include "core/gdrCodec.h"
#include "core/gdrPathResolver.h"
#include "map/gdrDbfFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// gtest builds a new fixture per test, so each test gets its own empty temporary directory and can
// reuse file names such as "small.dbf".
class DbfTest : public ::testing::Test {
protected:
    // gdrDbfFile and gdrPathResolver take byte paths, so names are encoded once here with
    // gdrCodec::fromUnicode.
    QByteArray path(const QString& name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(name));
    }
    QByteArray readFile(const QString& name) const {
        QFile file(m_dir.filePath(name));
        // A file that cannot be opened reads as an empty array, so the comparison that follows
        // fails instead of the test crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(m_dir.filePath(name));
        // An ASSERT inside a void helper returns only from the helper, so the calling test is
        // marked failed but keeps running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // NAME (C 6) and POP (N 4), dated 2005-03-04, with the given records.
    void writeSmallTable(const QString& name,
                         const std::vector<std::pair<const char*, int>>& rows) {
        // The calls keep the engine's order: create, then every column, then the header date, then
        // records, then closeFile.
        gdrDbfFile table;
        ASSERT_TRUE(table.create(path(name).constData()));
        ASSERT_TRUE(table.addTextColumn("NAME", 6));
        ASSERT_TRUE(table.addInt32Column("POP", 4));
        table.setDate({2005, 3, 4});
        for (const auto& [text, number] : rows)
            ASSERT_TRUE(table.putRecord({gdrDbfValue::text(text), gdrDbfValue::integer(number)}));
        ASSERT_TRUE(table.closeFile());
    }

    // Removed with its contents when the fixture is destroyed, because QTemporaryDir auto-removes
    // by default.
    QTemporaryDir m_dir;
};

// Builds one 32-byte field descriptor: the name at bytes 0 onward, type at 11, width at 16 and
// decimals at 17, with all other bytes zero. The name must end before byte 11.
QByteArray descriptor(const char* name, char type, int width, int decimals) {
    QByteArray d(32, '\0');
    d.replace(0, int(qstrlen(name)), name);
    d[11] = type;
    d[16] = char(width);
    d[17] = char(decimals);
    return d;
}

// The bytes of the small table with one record ("Wien", 42).
QByteArray smallTableBytes() {
    // The lengths at bytes 8 and 10 are little-endian 16-bit values; only the low byte is set
    // because both are below 256.
    QByteArray header(32, '\0');
    header[0] = char(0x8B); // version 139
    header[1] = 105;        // 2005 - 1900
    header[2] = 3;
    header[3] = 4;
    header[4] = 1;   // one record
    header[8] = 97;  // 32 x 2 + 33
    header[10] = 11; // flag + 6 + 4
    // The record is the space deletion flag, "  Wien" right-aligned in 6, "  42" right-aligned in
    // 4, then the 0x1A end byte.
    return header + descriptor("NAME", 'C', 6, 0) + descriptor("POP", 'N', 4, 0) + "\x0D" +
           "   Wien  42" + "\x1A";
}

// --- writing ---------------------------------------------------------------------------

TEST_F(DbfTest, WritesTheHeaderDescriptorsRightAlignedValuesAndEndByte) {
    writeSmallTable(u"small.dbf"_s, {{"Wien", 42}});
    EXPECT_EQ(readFile(u"small.dbf"_s).toHex(), smallTableBytes().toHex());
    // No "small.dbf.new" may remain beside the table after closeFile.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(u"small.dbf.new"_s)));
}

TEST_F(DbfTest, HeaderAndRecordLengthFollowTheColumns) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(path(u"lengths.dbf"_s).constData()));
    ASSERT_TRUE(table.addTextColumn("NAME", 30));
    ASSERT_TRUE(table.addInt32Column("POP", 10));
    ASSERT_TRUE(table.addFractionColumn("AREA", 8, 2));
    // Offsets exclude the deletion flag: NAME fills 0 to 29, so POP starts at offset 30.
    EXPECT_EQ(table.columnAt(1)->offset, 30) << "POP starts at record byte 31";
    const gdrDbfColumn& area = *table.columnAt(2);
    EXPECT_EQ(area.width, 11) << "8 + 2 decimals + the point";
    EXPECT_EQ(area.decimals, 2);
    EXPECT_EQ(area.numberKind, gdrDbfColumn::kFraction);
    ASSERT_TRUE(table.closeFile());

    ASSERT_TRUE(table.open(path(u"lengths.dbf"_s).constData()));
    // 32 header bytes plus 3 descriptors of 32 plus the 0x0D terminator give 129.
    EXPECT_EQ(table.headerLength(), 32 * 3 + 33);
    EXPECT_EQ(table.recordLength(), 1 + 30 + 10 + 11);
    EXPECT_EQ(table.findColumn("POP")->offset, 30);
    EXPECT_EQ(table.findColumn("AREA")->width, 11);
}

TEST_F(DbfTest, ATableWithoutRecordsIsStillComplete) {
    writeSmallTable(u"empty.dbf"_s, {});
    const QByteArray bytes = readFile(u"empty.dbf"_s);
    QByteArray expected = smallTableBytes();
    // An empty table is the small table with a record count of 0 and its single 11-byte record at
    // offset 97 removed, leaving the 0x0D terminator directly followed by 0x1A.
    expected[4] = 0;
    expected.remove(97, 11);
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    gdrDbfFile table;
    ASSERT_TRUE(table.open(path(u"empty.dbf"_s).constData()));
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.recordCount(), 0);
    // With zero records the walk yields nothing at once.
    EXPECT_EQ(table.firstRecord(), nullptr);
}

TEST_F(DbfTest, DateLogicalAndBlankValuesAreWritten) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(path(u"kinds.dbf"_s).constData()));
    ASSERT_TRUE(table.addDateColumn("SINCE"));
    ASSERT_TRUE(table.addLogicalColumn("OPEN"));
    ASSERT_TRUE(table.addInt64Column("BIG", 12));
    ASSERT_TRUE(table.putRecord({gdrDbfValue::date(QDate(2024, 2, 29)), gdrDbfValue::logical(true),
                                 gdrDbfValue::integer(-9000000000)}));
    ASSERT_TRUE(table.putRecord({gdrDbfValue(), gdrDbfValue::logical(false), gdrDbfValue()}));
    ASSERT_TRUE(table.closeFile());

    const QByteArray bytes = readFile(u"kinds.dbf"_s);
    // 32 header bytes, 3 descriptors of 32 and the terminator: records start at 129.
    const int headerLength = 32 * 3 + 33;
    // Dates are written as YYYYMMDD, logicals as T or F, and integers right-aligned. A default
    // gdrDbfValue fills its whole column with spaces.
    EXPECT_EQ(bytes.mid(headerLength), QByteArray(" 20240229T -9000000000" // 1 + 8 + 1 + 12
                                                  "         F            "
                                                  "\x1A"));
    // Byte 43 is the first descriptor's type and byte 48 its width: a date column is always 8
    // wide.
    EXPECT_EQ(bytes[32 + 11], 'D');
    EXPECT_EQ(bytes[32 + 16], 8);
}

TEST_F(DbfTest, ValuesThatDoNotFitFailWithoutWriting) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(path(u"fit.dbf"_s).constData()));
    ASSERT_TRUE(table.addTextColumn("NAME", 4));
    ASSERT_TRUE(table.addInt32Column("N", 3));
    ASSERT_TRUE(table.addFractionColumn("F", 3, 2)); // width 6
    const gdrDbfValue name = gdrDbfValue::text("Wien");
    const gdrDbfValue fraction = gdrDbfValue::real(1.5);

    struct Case {
        const char* what;
        std::vector<gdrDbfValue> values;
        bool written;
    };
    // Each case gives the putRecord result expected on this table. N is 3 wide, so -99 fits but
    // 1000 and -100 need four characters. F is 6 wide, so 1.5 fits while 1234567.5, NaN and text
    // do not.
    const Case cases[] = {
        {"fits", {name, gdrDbfValue::integer(-99), fraction}, true},
        {"integer one digit too long", {name, gdrDbfValue::integer(1000), fraction}, false},
        {"sign makes it too long", {name, gdrDbfValue::integer(-100), fraction}, false},
        {"whole part too long",
         {name, gdrDbfValue::integer(1), gdrDbfValue::real(1234567.5)},
         false},
        {"fraction digits are dropped",
         {name, gdrDbfValue::integer(1), gdrDbfValue::real(3.14159)},
         true},
        {"not a number", {name, gdrDbfValue::integer(1), gdrDbfValue::real(std::nan(""))}, false},
        {"text in a number column", {name, gdrDbfValue::text("12"), fraction}, false},
        {"a long text is cut",
         {gdrDbfValue::text("Salzburg"), gdrDbfValue::integer(1), fraction},
         true},
        {"too few values", {name}, false},
    };
    // Counts the expected successes so the header record count can be checked against it.
    int32_t written = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(table.putRecord(c.values), c.written) << c.what;
        written += c.written ? 1 : 0;
    }
    ASSERT_TRUE(table.closeFile());
    const QByteArray bytes = readFile(u"fit.dbf"_s);
    // The expected bytes show that a rejected record leaves no bytes behind. Fractions are cut to
    // the width rather than rounded: 3.14159 becomes "3.1415", and 1.5 stays "   1.5" with no
    // padding zeros. "Salzburg" is cut to its first four bytes.
    EXPECT_EQ(bytes.mid(32 * 3 + 33), QByteArray(" Wien-99   1.5"
                                                 " Wien  13.1415"
                                                 " Salz  1   1.5"
                                                 "\x1A"));
    // Byte 4 holds the low byte of the record count, here 3; rejected puts do not count.
    EXPECT_EQ(bytes[4], char(written));
}

TEST_F(DbfTest, RecordsWrittenValueByValueEqualPutRecord) {
    writeSmallTable(u"whole.dbf"_s, {{"Wien", 42}});
    gdrDbfFile table;
    ASSERT_TRUE(table.create(path(u"parts.dbf"_s).constData()));
    ASSERT_TRUE(table.addTextColumn("NAME", 6));
    ASSERT_TRUE(table.addInt32Column("POP", 4));
    table.setDate({2005, 3, 4});
    // beginRecord followed by one write per column must produce the same file as putRecord.
    // closeFile finishes the record that is still open.
    ASSERT_TRUE(table.beginRecord());
    ASSERT_TRUE(table.writeText(*table.columnAt(0), "Wien"));
    ASSERT_TRUE(table.writeInt32(*table.columnAt(1), 42));
    // Once a record has begun the layout is fixed, so adding a column fails.
    EXPECT_FALSE(table.addTextColumn("LATE", 3)) << "columns come before records";
    ASSERT_TRUE(table.closeFile());
    EXPECT_EQ(readFile(u"parts.dbf"_s), readFile(u"whole.dbf"_s));
}

TEST_F(DbfTest, AFlushLeavesNoEndByteBetweenRecords) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(path(u"flushed.dbf"_s).constData()));
    ASSERT_TRUE(table.addTextColumn("NAME", 6));
    ASSERT_TRUE(table.addInt32Column("POP", 4));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(table.putRecord({gdrDbfValue::text("x"), gdrDbfValue::integer(i)}));
        // Flushing after each record must not leave an end byte between records.
        ASSERT_TRUE(table.flush());
    }
    ASSERT_TRUE(table.closeFile());

    const QByteArray bytes = readFile(u"flushed.dbf"_s);
    // 97 header bytes, 3 records of 11 and one final 0x1A give 131 bytes.
    EXPECT_EQ(bytes.size(), 97 + 3 * 11 + 1);
    EXPECT_EQ(bytes.count('\x1A'), 1);
    ASSERT_TRUE(table.open(path(u"flushed.dbf"_s).constData()));
    EXPECT_EQ(table.recordCount(), 3);
    int walked = 0;
    // POP holds 0, 1, 2 in write order, so the walk counter doubles as the expected value.
    for (const uint8_t* r = table.firstRecord(); r; r = table.nextRecord())
        EXPECT_EQ(table.columnInt(r, table.findColumn("POP")), walked++);
    EXPECT_EQ(walked, 3);
}

TEST_F(DbfTest, AnOlderTableStaysUntilTheNewOneIsClosed) {
    writeSmallTable(u"table.dbf"_s, {{"Wien", 42}});
    const QByteArray old = readFile(u"table.dbf"_s);
    {
        gdrDbfFile table;
        ASSERT_TRUE(table.create(path(u"table.dbf"_s).constData()));
        ASSERT_TRUE(table.addTextColumn("OTHER", 3));
        ASSERT_TRUE(table.putRecord({gdrDbfValue::text("abc")}));
        // While the new table is open, even with a record put, the file on disk is still the old
        // one.
        EXPECT_EQ(readFile(u"table.dbf"_s), old);
        ASSERT_TRUE(table.closeFile());
    }
    EXPECT_NE(readFile(u"table.dbf"_s), old);

    gdrDbfFile nowhere;
    // Create fails when the directory is missing, and the table is then not writing, so column
    // definitions are refused.
    EXPECT_FALSE(nowhere.create(path(u"missing/dir/t.dbf"_s).constData()));
    EXPECT_FALSE(nowhere.addTextColumn("A", 1));
}

TEST_F(DbfTest, ColumnDefinitionsKeepTheirLimits) {
    gdrDbfFile table;
    // Column definitions are accepted only between create and the first record.
    EXPECT_FALSE(table.addTextColumn("A", 1)) << "not writing";
    ASSERT_TRUE(table.create(path(u"limits.dbf"_s).constData()));
    EXPECT_FALSE(table.addTextColumn("ZERO", 0));
    EXPECT_FALSE(table.addTextColumn("WIDE", 256));
    // A fraction column is integer digits plus decimals plus the point: 250 + 10 + 1 = 261 exceeds
    // the 255 limit.
    EXPECT_FALSE(table.addFractionColumn("F", 250, 10)) << "261 bytes";
    ASSERT_TRUE(table.addTextColumn("LONGCOLUMNNAME", 255));
    // The name is cut to its first ten bytes.
    EXPECT_TRUE(table.columnAt(0)->name.equals("LONGCOLUMN"));
    // A copy keeps the definition but is appended after the existing columns, so its offset is
    // 255.
    ASSERT_TRUE(table.addColumnCopy(*table.columnAt(0)));
    EXPECT_EQ(table.columnAt(1)->offset, 255);
    // A record holds at most 65535 bytes: 257 columns of 255 would pass it.
    int32_t added = 2;
    // Starting from 2 columns, the loop stops at 256: 1 + 256 × 255 = 65281 fits, and one more
    // would give 65536.
    while (table.addTextColumn("C", 255))
        ++added;
    EXPECT_EQ(added, 256);
    EXPECT_LE(table.recordLength(), 65535);
}

// --- reading ---------------------------------------------------------------------------

TEST_F(DbfTest, YearByteFollowsTheCenturyRule) {
    struct Case {
        uint8_t stored;
        int32_t year;
    };
    // The year byte follows the rule shown by the pairs: values below 50 add 2000 and the rest add
    // 1900, so 49 gives 2049, 50 gives 1950 and 255 gives 2155.
    const Case cases[] = {{5, 2005}, {49, 2049}, {50, 1950}, {99, 1999}, {105, 2005}, {255, 2155}};
    for (const Case& c : cases) {
        QByteArray bytes = smallTableBytes();
        bytes[1] = char(c.stored);
        writeFile(u"year.dbf"_s, bytes);
        gdrDbfFile table;
        ASSERT_TRUE(table.open(path(u"year.dbf"_s).constData()));
        // Month 3 and day 4 come unchanged from smallTableBytes.
        EXPECT_EQ(table.date(), (gdrDbfDate{c.year, 3, 4})) << int(c.stored);
    }
}

TEST_F(DbfTest, ReadsColumnsOfARecord) {
    gdrDbfFile writer;
    ASSERT_TRUE(writer.create(path(u"values.dbf"_s).constData()));
    ASSERT_TRUE(writer.addTextColumn("NAME", 10));
    ASSERT_TRUE(writer.addInt64Column("BIG", 20));
    // Width is 4 + 3 + 1 = 8.
    ASSERT_TRUE(writer.addFractionColumn("F", 4, 3));
    ASSERT_TRUE(
        writer.putRecord({gdrDbfValue::text("Wien"), gdrDbfValue::integer(-9007199254740993),
                          gdrDbfValue::real(-12.5)}));
    ASSERT_TRUE(writer.closeFile());

    gdrDbfFile table;
    ASSERT_TRUE(table.open(path(u"values.dbf"_s).constData()));
    const uint8_t* record = table.firstRecord();
    ASSERT_NE(record, nullptr);
    const gdrDbfColumn* name = table.findColumn("NAME");
    const gdrDbfColumn* big = table.findColumn("BIG");
    const gdrDbfColumn* fraction = table.findColumn("F");
    // The lookup is case-sensitive, so "name" does not find NAME.
    EXPECT_EQ(table.findColumn("name"), nullptr) << "names compare byte for byte";
    // columnBytes returns the raw field, including the leading spaces of the right-aligned text,
    // while columnText drops them.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table.columnBytes(record, name)), 10),
              "      Wien");
    EXPECT_STREQ(table.columnText(record, name).text(), "Wien");
    EXPECT_EQ(table.columnInt64(record, big), -9007199254740993) << "exact beyond 2^53";
    EXPECT_EQ(table.columnInt(record, big), INT32_MIN) << "saturated";
    EXPECT_EQ(table.columnDouble(record, fraction), -12.5);
    // A fraction read as int keeps its whole part: -12.5 gives -12.
    EXPECT_EQ(table.columnInt(record, fraction), -12);
    char buffer[5];
    // At most size - 1 bytes are copied plus a terminator, so the 5-byte buffer receives the first
    // four raw bytes, all padding spaces, and 4 is returned.
    EXPECT_EQ(table.copyColumn(record, name, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "    ");
    // A null column or a null record gives an empty text or zero rather than failing.
    EXPECT_STREQ(table.columnText(record, nullptr).text(), "");
    EXPECT_EQ(table.columnInt(nullptr, name), 0);
    EXPECT_EQ(table.nextRecord(), nullptr);
}

TEST_F(DbfTest, DeletedRecordsAreWalkedAndReported) {
    writeSmallTable(u"deleted.dbf"_s, {{"a", 1}, {"b", 2}, {"c", 3}});
    QByteArray bytes = readFile(u"deleted.dbf"_s);
    // Byte 108 is the second record's deletion flag, and '*' marks it deleted.
    bytes[97 + 11] = '*';
    writeFile(u"deleted.dbf"_s, bytes);

    gdrDbfFile table;
    ASSERT_TRUE(table.open(path(u"deleted.dbf"_s).constData()));
    std::vector<bool> deleted;
    for (const uint8_t* r = table.firstRecord(); r; r = table.nextRecord())
        deleted.push_back(gdrDbfFile::isDeleted(r));
    EXPECT_EQ(deleted, (std::vector<bool>{false, true, false}));
    // A null record counts as deleted.
    EXPECT_TRUE(gdrDbfFile::isDeleted(nullptr));
    const uint8_t* third = table.readRecord(2);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(table.columnText(third, table.findColumn("NAME")).text(), "c");
    // Index 3 is where the end byte lies, past the last record.
    EXPECT_EQ(table.readRecord(3), nullptr) << "the end byte";
    EXPECT_EQ(table.readRecord(-1), nullptr);
    EXPECT_NE(table.readRecord(0), nullptr);
    // readRecord also positions the walk, so nextRecord after readRecord(0) returns record 1.
    EXPECT_STREQ(table.columnText(table.nextRecord(), table.findColumn("NAME")).text(), "b")
        << "the walk goes on behind a read record";
}

// Damaged and hostile tables: each either fails to open or walks records
// whose columns all lie inside the record buffer.
TEST_F(DbfTest, HostileTablesFailOrStayInsideTheirRecords) {
    // Writes a little-endian 16-bit value at the given offset, as used by the header lengths.
    const auto set16 = [](QByteArray& b, int at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        bool opens;
        int records;
    };
    // Every case starts from the one-record small table: 97 header bytes, an 11-byte record, then
    // 0x1A. A width of 255 at byte 80 makes POP overrun the 11-byte record, and a header length of
    // 353 claims ten descriptors that the file does not hold.
    const Case cases[] = {
        {"intact", [](QByteArray&) {}, true, 1},
        {"shorter than the header", [](QByteArray& b) { b.resize(20); }, false, 0},
        {"header length below one block", [&](QByteArray& b) { set16(b, 8, 32); }, false, 0},
        {"record length 0", [&](QByteArray& b) { set16(b, 10, 0); }, false, 0},
        {"record shorter than its columns", [&](QByteArray& b) { set16(b, 10, 10); }, false, 0},
        {"a column as wide as 255", [](QByteArray& b) { b[32 + 32 + 16] = char(255); }, false, 0},
        {"descriptors past the end", [&](QByteArray& b) { set16(b, 8, 32 * 10 + 33); }, false, 0},
        {"largest header length", [&](QByteArray& b) { set16(b, 8, 65535); }, false, 0},
        {"huge record count", [](QByteArray& b) { b.replace(4, 4, "\xFF\xFF\xFF\xFF"); }, true, 1},
        {"short last record", [](QByteArray& b) { b.chop(3); }, true, 0},
        {"no end byte", [](QByteArray& b) { b.chop(1); }, true, 1},
        {"end byte as first record", [](QByteArray& b) { b[97] = '\x1A'; }, true, 0},
        {"record longer than the file", [&](QByteArray& b) { set16(b, 10, 4000); }, true, 0},
        {"record wider than its columns", [&](QByteArray& b) { set16(b, 10, 12); }, true, 1},
    };
    for (const Case& c : cases) {
        QByteArray bytes = smallTableBytes();
        c.damage(bytes);
        writeFile(u"hostile.dbf"_s, bytes);
        gdrDbfFile table;
        ASSERT_EQ(table.open(path(u"hostile.dbf"_s).constData()), c.opens) << c.what;
        EXPECT_EQ(table.isOpen(), c.opens) << c.what;
        int walked = 0;
        for (const uint8_t* r = table.firstRecord(); r; r = table.nextRecord()) {
            ++walked;
            for (int32_t i = 0; i < table.columnCount(); ++i) {
                const gdrDbfColumn* column = table.columnAt(i);
                // Every column must end inside the record, the deletion flag included.
                EXPECT_LE(1 + column->offset + column->width, table.recordLength()) << c.what;
                table.columnText(r, column);
                table.columnDouble(r, column);
            }
        }
        EXPECT_EQ(walked, c.records) << c.what;
        // The reported count never exceeds the one record the bytes can hold, even with a count of
        // 0xFFFFFFFF in the header.
        EXPECT_LE(table.recordCount(), 1) << c.what;
    }
}

// --- against shapelib ------------------------------------------------------------------

TEST_F(DbfTest, ReadsWhatShapelibWrites) {
    const QByteArray file = path(u"peer.dbf"_s);
    // shapelib takes a local file system path, so the byte path goes through
    // gdrPathResolver::resolveLocal first.
    DBFHandle peer = DBFCreate(gdrPathResolver::resolveLocal(file.constData()).constData());
    ASSERT_NE(peer, nullptr);
    // DBFAddField returns the new field's index, so these checks also fix the field order.
    ASSERT_EQ(DBFAddField(peer, "NAME", FTString, 20, 0), 0);
    ASSERT_EQ(DBFAddField(peer, "POP", FTInteger, 9, 0), 1);
    ASSERT_EQ(DBFAddField(peer, "AREA", FTDouble, 12, 3), 2);
    ASSERT_EQ(DBFAddField(peer, "OPEN", FTLogical, 1, 0), 3);
    ASSERT_EQ(DBFAddField(peer, "SINCE", FTDate, 8, 0), 4);
    ASSERT_EQ(DBFAddField(peer, "BIG", FTDouble, 15, 0), 5);
    struct Row {
        const char* name;
        int pop;
        double area;
        char open;
        const char* since;
        double big;
    };
    // The rows cover surrounding spaces, a byte above 0x7F, a '?' logical, a blank date, values at
    // their column limits, and 2^53 + 1 stored in a double.
    const Row rows[] = {
        {"Wien", 1897000, 414.65, 'T', "19950726", 123456789012345.0},
        {"  Graz ", -5, -0.001, 'F', "20000101", -1},
        {"Ober\xF6sterreich", 0, 0, '?', "        ", 0},
        {"", 999999999, 99999999.999, 'T', "20240229", 9007199254740993.0},
    };
    int n = 0;
    for (const Row& row : rows) {
        DBFWriteStringAttribute(peer, n, 0, row.name);
        DBFWriteIntegerAttribute(peer, n, 1, row.pop);
        DBFWriteDoubleAttribute(peer, n, 2, row.area);
        DBFWriteLogicalAttribute(peer, n, 3, row.open);
        QByteArray since(row.since);
        // The date is written directly so that the blank "        " reaches the file unchanged.
        DBFWriteAttributeDirectly(peer, n, 4, since.data());
        DBFWriteDoubleAttribute(peer, n, 5, row.big);
        ++n;
    }
    // A fifth record with every field NULL.
    for (int field = 0; field < 6; ++field)
        DBFWriteNULLAttribute(peer, n, field);
    // Marks the second record deleted.
    DBFMarkRecordDeleted(peer, 1, 1);
    DBFClose(peer);

    int compared = 0;
    EXPECT_EQ(dbfPeer::compareWithShapelib(file, &compared), QString());
    // Four rows plus the all-NULL record make 5 compared records.
    EXPECT_EQ(compared, 5);
}

TEST_F(DbfTest, ShapelibReadsWhatTheEngineWrites) {
    gdrDbfFile table;
    const QByteArray file = path(u"engine.dbf"_s);
    ASSERT_TRUE(table.create(file.constData()));
    ASSERT_TRUE(table.addTextColumn("NAME", 12));
    ASSERT_TRUE(table.addInt32Column("POP", 9));
    ASSERT_TRUE(table.addFractionColumn("AREA", 8, 3));
    ASSERT_TRUE(table.addLogicalColumn("OPEN"));
    ASSERT_TRUE(table.addDateColumn("SINCE"));
    // 414.625 is exact in binary, so its three decimals read back exactly.
    ASSERT_TRUE(table.putRecord({gdrDbfValue::text("Wien"), gdrDbfValue::integer(1897000),
                                 gdrDbfValue::real(414.625), gdrDbfValue::logical(true),
                                 gdrDbfValue::date(QDate(1995, 7, 26))}));
    ASSERT_TRUE(
        table.putRecord({gdrDbfValue::text("Graz"), gdrDbfValue::integer(-5),
                         gdrDbfValue::real(-0.5), gdrDbfValue::logical(false), gdrDbfValue()}));
    ASSERT_TRUE(table.closeFile());

    // compareWithShapelib returns an empty string when both readers agree.
    EXPECT_EQ(dbfPeer::compareWithShapelib(file), QString());
    DBFHandle peer = DBFOpen(gdrPathResolver::resolveLocal(file.constData()).constData(), "rb");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(DBFGetRecordCount(peer), 2);
    EXPECT_STREQ(DBFReadStringAttribute(peer, 0, 0), "Wien");
    EXPECT_EQ(DBFReadIntegerAttribute(peer, 0, 1), 1897000);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(peer, 0, 2), 414.625);
    // The false logical from the second record reads back through shapelib as "F".
    EXPECT_STREQ(DBFReadLogicalAttribute(peer, 1, 3), "F");
    EXPECT_STREQ(DBFReadStringAttribute(peer, 0, 4), "19950726");
    EXPECT_EQ(DBFReadIntegerAttribute(peer, 1, 1), -5);
    DBFClose(peer);
}

// The demo atlas's tables, when scripts/build-demo has made them.
TEST_F(DbfTest, ReadsTheDemoAtlasTablesAsShapelibDoes) {
    // Skips the test when the demo atlas has not been built.
    DEMO_FILE_OR_SKIP(demoTree::workPath(u"places/orte.dbf"_s));
    const QDir work(demoTree::workPath(QString()));
    QStringList tables{work.filePath(u"places/orte.dbf"_s)};
    // Compares orte.dbf and every .dbf in the world directory.
    for (const QString& name : QDir(work.filePath(u"world"_s)).entryList({u"*.dbf"_s}))
        tables << work.filePath(u"world/"_s + name);
    for (const QString& table : tables) {
        int compared = 0;
        EXPECT_EQ(dbfPeer::compareWithShapelib(gdrCodec::fromUnicode(table), &compared), QString())
            << table.toStdString();
        // Each table must have had at least one record compared.
        EXPECT_GT(compared, 0) << table.toStdString();
    }
}

} // namespace
