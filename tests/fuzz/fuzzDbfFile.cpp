// Opens hostile bytes as a dBase table: every column lies inside the record,
// every record of the walk is read column by column, and the table imports
// and compiles as a record table whose records fit their length.
#include "fuzzTileWalk.h"

#include "core/gdrFile.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrTableLayer.h"

#include <algorithm>

using fuzzTileWalk::check;

namespace {

// Checks every column of one record against the table's layout, then runs each conversion so its
// parsing runs on hostile field bytes; the converted values are ignored. The walk and all four
// indexed reads use it.
void readEveryColumn(gdrDbfFile& table, const uint8_t* record) {
    char buffer[300];
    for (int32_t i = 0; i < table.columnCount(); ++i) {
        const gdrDbfColumn* column = table.columnAt(i);
        // The range counts one byte ahead of offset zero: with offset 0 and width 10, a record
        // length of 11 passes and 10 aborts.
        check(1 + column->offset + column->width <= table.recordLength());
        check(table.findColumn(column->name.text()) != nullptr);
        // copyColumn is given the whole 300-byte buffer but may write no more than the column's
        // width.
        check(table.copyColumn(record, column, buffer, sizeof buffer) <= column->width);
        table.columnText(record, column);
        table.columnDouble(record, column);
        table.columnInt(record, column);
        table.columnInt64(record, column);
    }
}

void walk(const char* path) {
    gdrDbfFile table;
    if (!table.open(path)) {
        // A refused file must leave the table closed with no columns left over.
        check(!table.isOpen() && table.columnCount() == 0);
        return;
    }
    // This is negative when the header claims more bytes than the file has, so the bound is
    // clamped to zero. With size 1000, header 200 and record length 30, at most 26 records may be
    // claimed.
    const int64_t records = table.size() - table.headerLength();
    check(table.recordCount() >= 0 &&
          table.recordCount() <= std::max<int64_t>(0, records) / table.recordLength());
    for (const uint8_t* r = table.firstRecord(); r; r = table.nextRecord())
        readEveryColumn(table, r);
    // The indices one before the first record and one past the last probe the bounds; on an empty
    // table n-1 is -1 again.
    for (int32_t n : {-1, 0, table.recordCount() - 1, table.recordCount()}) {
        if (const uint8_t* r = table.readRecord(n))
            readEveryColumn(table, r);
    }
}

void compile(const char* path) {
    static const fuzzMemoryFile output("dbf-output");
    // The output file outlives each input, so its contents from the last run are cleared first.
    output.replace(nullptr, 0);
    gdrTableLayer layer;
    if (!layer.import(path))
        return;
    gdrBinFile stream;
    check(stream.openWrite(output.path));
    if (!layer.beginCompile(stream))
        return;
    const bool built = layer.compile(stream);
    // endCompile must report the same success as compile, even when the build failed.
    check(layer.endCompile(stream) == built);
    if (!built)
        return;
    check(layer.recordLength() >= 1 && layer.recordLength() <= gdrTableLayer::kMaxRecordLength);
    // The product is taken in 64 bits so that a large record count cannot overflow it.
    check(stream.tell() == int64_t(layer.recordCount()) * layer.recordLength());
    for (int32_t i = 0; i < layer.fieldCount(); ++i) {
        const gdrField* field = layer.fieldAt(i);
        check(field->rowOffset + field->size + 1 <= layer.recordLength());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("dbf-input");
    input.replace(data, size);
    walk(input.path);
    compile(input.path);
    return 0;
}
