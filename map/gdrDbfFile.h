#pragma once

#include "core/gdrFile.h"
#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <QDate>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// One column of a dBase table.
struct gdrDbfColumn {
    // How a number column is written.
    enum NumberKind : uint8_t { kFraction = 0, kInt32 = 1, kInt64 = 2 };

    gdrString name;
    char type = 'C';
    uint8_t width = 0;
    uint8_t decimals = 0;
    // Where the value starts in a record, not counting the flag byte.
    int32_t offset = 0;
    uint8_t numberKind = kInt32;
};

// The table date of the header, as stored (no calendar check): the year byte
// counts from 1900 modulo 256 and reads back as 2000 + YY below 50.
struct gdrDbfDate {
    int32_t year = 1900;
    uint8_t month = 1;
    uint8_t day = 1;
    bool operator==(const gdrDbfDate&) const = default;
};

// A value for one column of a written record: a text, an integer, a double,
// a logical, a date, or nothing (the column is filled with blanks).
class gdrDbfValue {
public:
    gdrDbfValue() = default;
    static gdrDbfValue text(const char* text) { return gdrDbfValue(gdrString(text ? text : "")); }
    static gdrDbfValue integer(int64_t value) { return gdrDbfValue(value); }
    static gdrDbfValue real(double value) { return gdrDbfValue(value); }
    static gdrDbfValue logical(bool value) { return gdrDbfValue(value); }
    static gdrDbfValue date(const QDate& value) { return gdrDbfValue(value); }

    // The column's width bytes for this value, right-aligned with blanks in
    // front. Texts longer than the column are cut; a number that does not
    // fit (its whole part, or any of an integer column) fails, as does a
    // value of a kind the column does not take. The output holds at least
    // the column's width bytes.
    bool format(const gdrDbfColumn& column, char* out) const;

private:
    using Payload = std::variant<std::monostate, gdrString, int64_t, double, bool, QDate>;
    template <class T> explicit gdrDbfValue(T value) : m_payload(std::move(value)) {}

    // The decimal text of a number for the column into a buffer of
    // gdrUtil::kDecimalBufferSize + 14 bytes; false for another kind of
    // value or a double that is no finite number.
    bool numberText(const gdrDbfColumn& column, char* out) const;

    Payload m_payload;
};

// A dBase table read and written on the engine's file stream. Reading: the
// header and column descriptors, the records one at a time into a record
// buffer and the columns' values in them. Writing: column definitions, then
// records; the table is written under a temporary name and takes its real
// name when it is closed after every write succeeded.
class gdrDbfFile : public gdrFile {
public:
    static constexpr uint8_t kWrittenVersion = 139;
    static constexpr uint8_t kEndByte = 0x1A;
    static constexpr uint8_t kHeaderEnd = 0x0D;
    static constexpr int32_t kHeaderSize = 32;
    static constexpr int32_t kDescriptorSize = 32;
    static constexpr int32_t kMaxNameLength = 10;

    gdrDbfFile();
    ~gdrDbfFile() override;

    // --- reading ---
    // Reads the header and the column descriptors. False when the file does
    // not open, is shorter than its descriptors, or its columns do not lie
    // inside its record length.
    bool open(const char* path);
    // The record buffer holding the first, the next or the n-th record; none
    // when the read fails (past the end, a short last record) or the record
    // begins with the end byte. The walk does not skip deleted records.
    const uint8_t* firstRecord();
    const uint8_t* nextRecord();
    const uint8_t* readRecord(int32_t n);
    // True for no record or one whose flag byte is '*'.
    static bool isDeleted(const uint8_t* record);
    // The first column whose name equals the text byte for byte.
    const gdrDbfColumn* findColumn(const char* name) const;

    // Values of a column of this table in one of its records. Null columns
    // or records give empty values.
    const uint8_t* columnBytes(const uint8_t* record, const gdrDbfColumn* column) const;
    // At most width bytes, stopping at a NUL, into a buffer of capacity bytes;
    // always NUL-terminated (a full buffer keeps capacity - 1 bytes). The
    // bytes copied.
    int32_t copyColumn(const uint8_t* record, const gdrDbfColumn* column, char* buffer,
                       int32_t capacity) const;
    // The bytes up to a NUL without leading and trailing blanks.
    gdrString columnText(const uint8_t* record, const gdrDbfColumn* column) const;
    double columnDouble(const uint8_t* record, const gdrDbfColumn* column) const;
    // Saturated at the 32-bit limits.
    int32_t columnInt(const uint8_t* record, const gdrDbfColumn* column) const;
    int64_t columnInt64(const uint8_t* record, const gdrDbfColumn* column) const;

    // --- writing ---
    // Closes the table and starts a new one to be written at path.
    bool create(const char* path);
    // Column definitions, appended behind the existing ones; false when not
    // writing, once records or the header are written, for a width that does
    // not lie in 1 .. 255 or when the record or header would grow past what
    // their 16-bit lengths hold. Names keep their first 10 bytes.
    bool addTextColumn(const char* name, int32_t width);
    bool addDateColumn(const char* name);
    bool addLogicalColumn(const char* name);
    bool addInt32Column(const char* name, int32_t width);
    bool addInt64Column(const char* name, int32_t width);
    // Width + decimals + 1 bytes when there are decimals, else width.
    bool addFractionColumn(const char* name, int32_t width, int32_t decimals);
    bool addColumnCopy(const gdrDbfColumn& column);
    // The table date of a written table (today's after create).
    void setDate(const gdrDbfDate& date) { m_date = date; }
    // Writes the header and the column descriptors at the start of the
    // file; the write position stays behind the records.
    bool writeHeader();
    // One record of one value per column; nothing is written when a value
    // does not fit its column or the count differs from the column count.
    bool putRecord(const std::vector<gdrDbfValue>& values);
    // A record written value by value: beginRecord writes the flag byte (and
    // the header before the first record), then each column's value follows
    // in column order through writeValue or the typed writers.
    bool beginRecord();
    bool writeValue(const gdrDbfColumn& column, const gdrDbfValue& value);
    bool writeText(const gdrDbfColumn& column, const char* text);
    bool writeInt32(const gdrDbfColumn& column, int32_t value);
    bool writeInt64(const gdrDbfColumn& column, int64_t value);
    bool writeDouble(const gdrDbfColumn& column, double value);
    bool writeLogical(const gdrDbfColumn& column, bool value);
    // Makes the file a complete table as far as written (header, end byte
    // and record count) without closing it; later records overwrite the end
    // byte.
    bool flush();
    // Finishes a written table (also one without records) and gives it its
    // name; false when any write failed, leaving an older file of that name
    // as it was. Then the table is reset and the file closed.
    bool closeFile() override;

    // --- the table ---
    uint8_t version() const { return m_version; }
    const gdrDbfDate& date() const { return m_date; }
    int32_t recordCount() const { return m_recordCount; }
    int32_t headerLength() const { return m_headerLength; }
    int32_t recordLength() const { return m_recordLength; }
    int32_t columnCount() const { return m_columns.count(); }
    const gdrDbfColumn* columnAt(int32_t index) const {
        return index >= 0 && index < m_columns.count() ? m_columns.at(index) : nullptr;
    }

private:
    void reset();
    bool readHeader();
    bool readColumns(int32_t count);
    const uint8_t* readRecordAt(int64_t position);
    bool addColumn(const char* name, char type, int32_t width, int32_t decimals,
                   uint8_t numberKind);
    bool canAddColumn(int32_t width) const;
    bool writeChecked(const void* bytes, int32_t n);
    bool writeChecked(int64_t position, const void* bytes, int32_t n);
    bool writeEnd();

    uint8_t m_version = kWrittenVersion;
    gdrDbfDate m_date;
    int32_t m_recordCount = 0;
    int32_t m_headerLength = kHeaderSize;
    int32_t m_recordLength = 0;
    uint8_t m_headerByte28 = 0;
    gdrOwningPtrVector<gdrDbfColumn> m_columns;
    bool m_writing = false;
    bool m_headerWritten = false;
    bool m_writeFailed = false;
    gdrString m_targetPath;
    std::vector<uint8_t> m_record;
    int64_t m_nextRecord = 0;
};
