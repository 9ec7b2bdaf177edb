/*
 * Reads and writes dBase tables through the gdrFile stream, keeping one table's header values, its
 * column list and a record buffer as shared state. Reading opens the file, checks and reads the
 * 32-byte header and the column descriptors, then hands out records one at a time from the buffer
 * for the column accessors to parse. Writing starts with create, takes every column definition
 * before the first record, writes the header lazily before the first record and puts records
 * either whole through gdrDbfValue::format or value by value. closeFile completes the table with
 * its end byte and record count, then renames the temporary file onto the target.
 */
#include "map/gdrDbfFile.h"

#include "core/gdrPathResolver.h"
#include "core/gdrUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Fraction digits asked of gdrUtil::doubleToDecimal; fitNumber then cuts them to the column width,
// so the column's own decimals count does not set how many are kept.
constexpr int32_t kFractionDigits = 14;
constexpr int32_t kMaxWidth = 255;
// Also bounds the header, which must fit kDescriptorSize bytes per column plus 33.
constexpr int32_t kMaxLength = 65535; // header and record lengths are 16-bit
// Byte offset of the 32-bit record count in the header, rewritten by writeEnd after every flush or
// close.
constexpr int32_t kCountOffset = 4;
// 2^63: the first double that does not truncate to an int64_t.
constexpr double kTwoPow63 = 9223372036854775808.0;

// All header integers are little-endian.
uint16_t readUInt16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t readUInt32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putUInt16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putUInt32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Chosen from the width alone when there are no decimals: a 10-digit column still fits any int32
// text, while a wider one is written and read as int64.
uint8_t numberKindFor(int32_t width, int32_t decimals) {
    if (decimals > 0)
        return gdrDbfColumn::kFraction;
    return width <= 10 ? gdrDbfColumn::kInt32 : gdrDbfColumn::kInt64;
}

// A number's text cut to the width: fraction digits that do not fit are
// dropped; false when the sign and whole part do not fit.
bool fitNumber(std::string_view& text, int32_t width) {
    // Worked example for "123.456": width 5 keeps "123.4", width 4 keeps "123" because the dot
    // would be the last byte, and width 2 fails because the whole part needs 3 bytes.
    if (int32_t(text.size()) <= width)
        return true;
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || int32_t(dot) > width)
        return false;
    text = text.substr(0, int32_t(dot) == width - 1 ? dot : size_t(width));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// gdrDbfValue

bool gdrDbfValue::format(const gdrDbfColumn& column, char* out) const {
    const int32_t width = column.width;
    // Every path fills the whole width first, so a value shorter than the column ends up
    // right-aligned behind blanks and an empty value is all blanks.
    std::memset(out, ' ', size_t(width));
    if (std::holds_alternative<std::monostate>(m_payload))
        return true;

    // Large enough for the digits of an int64 or a double written with 14 fraction digits.
    char buffer[gdrUtil::kDecimalBufferSize + kFractionDigits];
    std::string_view text;
    switch (column.type) {
    case 'N':
    case 'F':
        if (!numberText(column, buffer))
            return false;
        text = buffer;
        if (!fitNumber(text, width))
            return false;
        break;
    case 'L': {
        const bool* logical = std::get_if<bool>(&m_payload);
        if (!logical)
            return false;
        // A logical is a single 'T' or 'F'; a column of width 1 holds it exactly.
        text = *logical ? "T" : "F";
        break;
    }
    case 'D': {
        const QDate* date = std::get_if<QDate>(&m_payload);
        // The year must fit the 4 digits of the YYYYMMDD text, which is 8 bytes wide.
        if (!date || !date->isValid() || date->year() < 0 || date->year() > 9999)
            return false;
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date->year(), date->month(),
                      date->day());
        text = buffer;
        break;
    }
    // Any other column type ('C' and unknown ones) takes only a text value, cut to the width
    // rather than failing.
    default: {
        const gdrString* string = std::get_if<gdrString>(&m_payload);
        if (!string)
            return false;
        text = std::string_view(string->text(), size_t(string->length()));
        text = text.substr(0, size_t(width));
        break;
    }
    }
    // A logical or date in a column copied at a smaller width.
    if (int32_t(text.size()) > width)
        return false;
    std::memcpy(out + width - int32_t(text.size()), text.data(), text.size());
    return true;
}

bool gdrDbfValue::numberText(const gdrDbfColumn& column, char* out) const {
    // An integer payload is written as plain digits even in a fraction column.
    if (const int64_t* integer = std::get_if<int64_t>(&m_payload)) {
        gdrUtil::int64ToDecimal(*integer, out);
        return true;
    }
    const double* real = std::get_if<double>(&m_payload);
    if (!real || !std::isfinite(*real))
        return false;
    if (column.decimals > 0) {
        gdrUtil::doubleToDecimal(*real, kFractionDigits, out);
        return true;
    }
    // Magnitudes from 2^63 upward would overflow the cast to int64_t, so an integer column refuses
    // them.
    if (!(std::fabs(*real) < kTwoPow63))
        return false;
    // The cast truncates toward zero: 2.9 is written as "2" and -2.9 as "-2".
    gdrUtil::int64ToDecimal(int64_t(*real), out);
    return true;
}

// ---------------------------------------------------------------------------
// gdrDbfFile

gdrDbfFile::gdrDbfFile() {
    reset();
}

gdrDbfFile::~gdrDbfFile() {
    // Qualified so the destructor finishes and renames a table still being written rather than
    // leaving only its temporary file.
    gdrDbfFile::closeFile();
}

void gdrDbfFile::reset() {
    const QDate today = QDate::currentDate();
    m_version = kWrittenVersion;
    // A written table is dated today unless setDate replaces the date before the header is
    // written.
    m_date = {today.year(), uint8_t(today.month()), uint8_t(today.day())};
    m_recordCount = 0;
    m_headerLength = kHeaderSize;
    m_recordLength = 0;
    m_headerByte28 = 0;
    m_columns.deleteAll();
    m_writing = false;
    m_headerWritten = false;
    m_writeFailed = false;
    m_targetPath.assign("");
    m_record.clear();
    // Frees the buffer; an empty buffer also makes readRecordAt refuse every read until open sizes
    // it again.
    m_record.shrink_to_fit();
    m_nextRecord = 0;
}

// ---------------------------------------------------------------- reading

bool gdrDbfFile::open(const char* path) {
    closeFile();
    if (!openRead(path))
        return false;
    if (!readHeader()) {
        closeFile();
        return false;
    }
    // Lets nextRecord without a preceding firstRecord start at the first record.
    m_nextRecord = m_headerLength;
    return true;
}

bool gdrDbfFile::readHeader() {
    uint8_t header[kHeaderSize];
    if (!readAt(0, header, kHeaderSize))
        return false;
    const int32_t headerLength = readUInt16(header + 8);
    const int32_t recordLength = readUInt16(header + 10);
    // The header holds at least the end-of-descriptors byte; a record at
    // least its flag byte.
    if (headerLength < kHeaderSize + 1 || recordLength < 1)
        return false;
    m_version = header[0];
    const int32_t yy = header[1];
    // Two-digit years below 50 read as 20YY, others as 19YY: 24 gives 2024, 99 gives 1999.
    m_date = {yy < 50 ? 2000 + yy : 1900 + yy, header[2], header[3]};
    m_headerLength = headerLength;
    m_recordLength = recordLength;
    m_headerByte28 = header[28];
    // The descriptors fill the header between its 32 fixed bytes and the terminating byte: a
    // header length of 97 gives 96 / 32 - 1 = 2 columns.
    if (!readColumns((headerLength - 1) / kDescriptorSize - 1))
        return false;

    // The count as far as the file holds records; a hostile count of 2^32 - 1
    // stays meaningful.
    const int64_t available = std::max<int64_t>(0, size() - headerLength) / recordLength;
    // Example: a 1000-byte file with a 97-byte header and 50-byte records holds (1000 - 97) / 50 =
    // 18 whole records, so a stored count of 20 reads as 18.
    m_recordCount = int32_t(std::min<int64_t>(
        {readUInt32(header + kCountOffset), available, std::numeric_limits<int32_t>::max()}));
    // One spare byte beyond a record.
    m_record.assign(size_t(recordLength) + 1, 0);
    return true;
}

bool gdrDbfFile::readColumns(int32_t count) {
    std::vector<uint8_t> descriptors(size_t(count) * kDescriptorSize);
    if (!readAt(kHeaderSize, descriptors.data(), int32_t(descriptors.size())))
        return false;
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* d = descriptors.data() + size_t(i) * kDescriptorSize;
        auto* column = new gdrDbfColumn();
        // The column is adopted before its fields are set so that the vector owns it even if a
        // later step returns early.
        if (!m_columns.adopt(column))
            return false;
        const char* name = reinterpret_cast<const char*>(d);
        column->name.assign(name, gdrUtil::boundedLength(name, 11));
        column->type = char(d[11]);
        column->width = d[16];
        column->decimals = d[17];
        column->offset = offset;
        column->numberKind = numberKindFor(column->width, column->decimals);
        // Offsets accumulate widths in descriptor order; the first column starts at 0, right
        // behind the flag byte.
        offset += column->width;
    }
    // Every column lies inside the record behind its flag byte.
    return offset + 1 <= m_recordLength;
}

const uint8_t* gdrDbfFile::readRecordAt(int64_t position) {
    // Reading is refused while a table is being written, because the buffer then holds write data.
    if (m_writing || m_record.empty() || !readAt(position, m_record.data(), m_recordLength))
        return nullptr;
    if (m_record[0] == kEndByte)
        return nullptr;
    // The walk advances only on a successful read, so a failed nextRecord can be repeated at the
    // same position.
    m_nextRecord = position + m_recordLength;
    return m_record.data();
}

const uint8_t* gdrDbfFile::firstRecord() {
    return readRecordAt(m_headerLength);
}

const uint8_t* gdrDbfFile::nextRecord() {
    return readRecordAt(m_nextRecord);
}

const uint8_t* gdrDbfFile::readRecord(int32_t n) {
    if (n < 0)
        return nullptr;
    // Computed in 64 bits so that a large n times the record length cannot overflow before the
    // read fails.
    return readRecordAt(int64_t(m_headerLength) + int64_t(n) * m_recordLength);
}

bool gdrDbfFile::isDeleted(const uint8_t* record) {
    return !record || record[0] == '*';
}

const gdrDbfColumn* gdrDbfFile::findColumn(const char* name) const {
    for (const gdrDbfColumn* column : m_columns)
        if (column->name.equals(name ? name : ""))
            return column;
    return nullptr;
}

const uint8_t* gdrDbfFile::columnBytes(const uint8_t* record, const gdrDbfColumn* column) const {
    // The offset skips the record's leading flag byte.
    return record && column ? record + 1 + column->offset : nullptr;
}

int32_t gdrDbfFile::copyColumn(const uint8_t* record, const gdrDbfColumn* column, char* buffer,
                               int32_t capacity) const {
    if (!buffer || capacity <= 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(columnBytes(record, column));
    const int32_t n =
        bytes ? gdrUtil::copyText(buffer, bytes, std::min<int32_t>(column->width, capacity - 1))
              : 0;
    buffer[n] = 0;
    return n;
}

gdrString gdrDbfFile::columnText(const uint8_t* record, const gdrDbfColumn* column) const {
    gdrString text("");
    if (const uint8_t* bytes = columnBytes(record, column)) {
        const char* chars = reinterpret_cast<const char*>(bytes);
        text.assign(chars, gdrUtil::boundedLength(chars, column->width));
        text.trim(' ');
    }
    return text;
}

double gdrDbfFile::columnDouble(const uint8_t* record, const gdrDbfColumn* column) const {
    const uint8_t* bytes = columnBytes(record, column);
    // The text is parsed in place, bounded by the column width, so the trailing blanks of the next
    // column are never read.
    return bytes ? gdrUtil::parseDoubleN(reinterpret_cast<const char*>(bytes), column->width, '.')
                 : 0;
}

int32_t gdrDbfFile::columnInt(const uint8_t* record, const gdrDbfColumn* column) const {
    const uint8_t* bytes = columnBytes(record, column);
    if (!bytes)
        return 0;
    const int64_t value =
        gdrUtil::parseIntegerN(reinterpret_cast<const char*>(bytes), column->width);
    // Parsed as 64 bits first so that a wide column reads as the nearest 32-bit limit instead of
    // wrapping.
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int64_t gdrDbfFile::columnInt64(const uint8_t* record, const gdrDbfColumn* column) const {
    const uint8_t* bytes = columnBytes(record, column);
    return bytes ? gdrUtil::parseInt64N(reinterpret_cast<const char*>(bytes), column->width) : 0;
}

// ---------------------------------------------------------------- writing

bool gdrDbfFile::create(const char* path) {
    closeFile();
    if (!path || !*path)
        return false;
    gdrString temporary(path);
    temporary.append(".new");
    // The data goes to "<path>.new"; the target name is touched only by the rename in closeFile.
    if (!openWrite(temporary.text()))
        return false;
    m_writing = true;
    m_targetPath.assign(path);
    // The record starts with its one-byte deleted flag, so columns begin after it.
    m_recordLength = 1;
    return true;
}

bool gdrDbfFile::canAddColumn(int32_t width) const {
    // The header size if this column were added: 32 per descriptor, 32 fixed bytes and the
    // terminator, so at most 2046 columns fit.
    const int64_t headerLength = int64_t(kDescriptorSize) * (m_columns.count() + 1) + 33;
    return m_writing && !m_headerWritten && width >= 1 && width <= kMaxWidth &&
           m_recordLength + width <= kMaxLength && headerLength <= kMaxLength;
}

bool gdrDbfFile::addColumn(const char* name, char type, int32_t width, int32_t decimals,
                           uint8_t numberKind) {
    if (!canAddColumn(width))
        return false;
    auto* column = new gdrDbfColumn();
    column->name.assign(name ? name : "", kMaxNameLength);
    column->type = type;
    column->width = uint8_t(width);
    column->decimals = uint8_t(decimals);
    // The offset excludes the flag byte, so with m_recordLength at 1 after create the first column
    // starts at 0.
    column->offset = m_recordLength - 1;
    column->numberKind = numberKind;
    if (!m_columns.adopt(column))
        return false;
    m_recordLength += width;
    return true;
}

bool gdrDbfFile::addTextColumn(const char* name, int32_t width) {
    return addColumn(name, 'C', width, 0, numberKindFor(width, 0));
}

bool gdrDbfFile::addDateColumn(const char* name) {
    return addColumn(name, 'D', 8, 0, numberKindFor(8, 0));
}

bool gdrDbfFile::addLogicalColumn(const char* name) {
    return addColumn(name, 'L', 1, 0, numberKindFor(1, 0));
}

bool gdrDbfFile::addInt32Column(const char* name, int32_t width) {
    return addColumn(name, 'N', width, 0, gdrDbfColumn::kInt32);
}

bool gdrDbfFile::addInt64Column(const char* name, int32_t width) {
    return addColumn(name, 'N', width, 0, gdrDbfColumn::kInt64);
}

bool gdrDbfFile::addFractionColumn(const char* name, int32_t width, int32_t decimals) {
    if (width < 0 || decimals < 0 || decimals > kMaxWidth)
        return false;
    // Example: width 8 with 2 decimals takes 8 + 2 + 1 = 11 bytes, the 1 being the dot.
    const int32_t bytes = decimals > 0 ? width + decimals + 1 : width;
    return addColumn(name, 'N', bytes, decimals, gdrDbfColumn::kFraction);
}

bool gdrDbfFile::addColumnCopy(const gdrDbfColumn& column) {
    return addColumn(column.name.text(), column.type, column.width, column.decimals,
                     column.numberKind);
}

bool gdrDbfFile::writeChecked(const void* bytes, int32_t n) {
    // The failure flag sticks: once one write fails, every later checked write reports failure
    // even if it succeeds itself.
    if (!write(bytes, n))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool gdrDbfFile::writeChecked(int64_t position, const void* bytes, int32_t n) {
    if (!seek(position))
        m_writeFailed = true;
    return writeChecked(bytes, n);
}

bool gdrDbfFile::writeHeader() {
    if (!m_writing)
        return false;
    // Before the first record the records start behind the header; later the
    // position stays where the next record goes.
    const int64_t resume = m_headerWritten ? tell() : -1;
    m_headerLength = kDescriptorSize * m_columns.count() + 33;

    std::vector<uint8_t> header(size_t(m_headerLength), 0);
    header[0] = m_version;
    // Only the low byte of the years since 1900 is stored, so 2024 is written as 124.
    header[1] = uint8_t(m_date.year - 1900);
    header[2] = m_date.month;
    header[3] = m_date.day;
    putUInt32(&header[kCountOffset], uint32_t(m_recordCount));
    putUInt16(&header[8], uint32_t(m_headerLength));
    putUInt16(&header[10], uint32_t(m_recordLength));
    uint8_t* d = header.data() + kHeaderSize;
    for (const gdrDbfColumn* column : m_columns) {
        // Descriptor bytes are zero-filled beforehand, so names shorter than 11 bytes are
        // NUL-padded.
        std::memcpy(d, column->name.text(), size_t(column->name.length()));
        d[11] = uint8_t(column->type);
        d[16] = column->width;
        d[17] = column->decimals;
        d += kDescriptorSize;
    }
    *d = kHeaderEnd;
    if (!writeChecked(0, header.data(), m_headerLength))
        return false;
    m_headerWritten = true;
    if (resume >= 0 && !seek(resume))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool gdrDbfFile::beginRecord() {
    if (!m_writing || (!m_headerWritten && !writeHeader()))
        return false;
    // A blank flag marks the record as not deleted; the column values follow through writeValue in
    // column order, which nothing here checks.
    const uint8_t flag = ' ';
    if (!writeChecked(&flag, 1))
        return false;
    ++m_recordCount;
    return true;
}

bool gdrDbfFile::putRecord(const std::vector<gdrDbfValue>& values) {
    if (!m_writing || int64_t(values.size()) != m_columns.count())
        return false;
    // The buffer is filled with blanks, so the flag byte at index 0 is already the not-deleted
    // mark.
    m_record.assign(size_t(m_recordLength), uint8_t(' '));
    for (int32_t i = 0; i < m_columns.count(); ++i) {
        const gdrDbfColumn& column = *m_columns.at(i);
        if (!values[size_t(i)].format(column,
                                      reinterpret_cast<char*>(&m_record[1] + column.offset)))
            return false;
    }
    // The header is written only after every value is formatted, so a failing value leaves the
    // file unchanged.
    if (!m_headerWritten && !writeHeader())
        return false;
    if (!writeChecked(m_record.data(), m_recordLength))
        return false;
    ++m_recordCount;
    return true;
}

bool gdrDbfFile::writeValue(const gdrDbfColumn& column, const gdrDbfValue& value) {
    // The widest column is 255 bytes, which this buffer holds.
    char bytes[kMaxWidth];
    return m_writing && value.format(column, bytes) && writeChecked(bytes, column.width);
}

bool gdrDbfFile::writeText(const gdrDbfColumn& column, const char* text) {
    return writeValue(column, gdrDbfValue::text(text));
}

bool gdrDbfFile::writeInt32(const gdrDbfColumn& column, int32_t value) {
    return writeValue(column, gdrDbfValue::integer(value));
}

bool gdrDbfFile::writeInt64(const gdrDbfColumn& column, int64_t value) {
    return writeValue(column, gdrDbfValue::integer(value));
}

bool gdrDbfFile::writeDouble(const gdrDbfColumn& column, double value) {
    return writeValue(column, gdrDbfValue::real(value));
}

bool gdrDbfFile::writeLogical(const gdrDbfColumn& column, bool value) {
    return writeValue(column, gdrDbfValue::logical(value));
}

bool gdrDbfFile::writeEnd() {
    if (!m_headerWritten && !writeHeader())
        return false;
    // The end byte goes where the next record would; after writing it and the count at offset 4
    // the position returns here.
    const int64_t end = tell();
    uint8_t count[4];
    putUInt32(count, uint32_t(m_recordCount));
    if (end < 0 || !writeChecked(&kEndByte, 1) || !writeChecked(kCountOffset, count, 4))
        return false;
    // The next record overwrites the end byte.
    if (!seek(end))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool gdrDbfFile::flush() {
    return m_writing && writeEnd();
}

bool gdrDbfFile::closeFile() {
    bool ok = true;
    if (m_writing) {
        // The temporary path and target are taken before the stream is closed and the table reset.
        gdrString temporary(path());
        const gdrString target = m_targetPath;
        ok = writeEnd();
        ok = gdrFile::closeFile() && ok;
        if (ok) {
            // Renaming only after every write and the close succeeded leaves the target untouched
            // by a failed write.
            ok = std::rename(gdrPathResolver::resolveLocal(temporary.text()).constData(),
                             gdrPathResolver::resolveLocal(target.text()).constData()) == 0;
        }
        if (!ok)
            gdrUtil::removeFile(temporary.text());
    } else {
        gdrFile::closeFile();
    }
    // The reset runs on both paths, so the object is ready for another open or create either way.
    reset();
    return ok;
}
