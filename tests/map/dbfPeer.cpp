/*
 * Compares the engine's dBase reader with shapelib's reader on one file and reports the first
 * disagreement as text. compareWithShapelib opens the file with both readers and checks the column
 * layout through compareColumns, then the record counts. It then walks the engine's records in
 * order alongside shapelib's record numbers, comparing deletion flags and, for each column,
 * compareField's text, double and integer readings. Every step returns early with a message naming
 * what differed, so an empty string means all checks passed. The unique_ptr with DbfCloser closes
 * the shapelib handle on every return.
 */
#include "dbfPeer.h"

#include "core/gdrCodec.h"
#include "core/gdrPathResolver.h"
#include "map/gdrDbfFile.h"

#include <shapefil.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace dbfPeer {

namespace {

struct DbfCloser {
    void operator()(DBFInfo* handle) const { DBFClose(handle); }
};

// Prefix for field messages, such as "record 3, column 1 (NAME): ".
QString where(int record, int column, const gdrDbfColumn& c) {
    return u"record %1, column %2 (%3): "_s.arg(record).arg(column).arg(c.name.toQString());
}

// n is shapelib's zero-based record number and c the column index, while record points at the
// engine's raw record bytes. Text is compared for every column; the numeric readers are compared
// only for N and F columns.
QString compareField(gdrDbfFile& table, DBFHandle peer, const uint8_t* record, int n, int c) {
    const gdrDbfColumn& column = *table.columnAt(c);
    const QByteArray text(table.columnText(record, &column).text());
    const QByteArray peerText(DBFReadStringAttribute(peer, n, c));
    if (text != peerText)
        return where(n, c, column) +
               u"text '%1' != '%2'"_s.arg(QString::fromLatin1(text), QString::fromLatin1(peerText));
    if (column.type != 'N' && column.type != 'F')
        return {};

    // The tolerance grows with magnitude and is never below 4 epsilon: for 1e6 it is about 4 *
    // 2.2e-16 * 1e6, roughly 8.9e-10.
    const double peerDouble = DBFReadDoubleAttribute(peer, n, c);
    const double value = table.columnDouble(record, &column);
    // Both parse decimal text; their roundings may differ in the last place.
    if (std::fabs(value - peerDouble) >
        4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(peerDouble)))
        return where(n, c, column) + u"double %1 != %2"_s.arg(value).arg(peerDouble);
    // Integer readers are compared only without decimals and below 2^53 (9007199254740992); above
    // that a double no longer holds every integer, so converting peerDouble to int64 could
    // disagree with an exact parse.
    if (column.decimals != 0 || std::fabs(peerDouble) >= 9007199254740992.0)
        return {};
    if (table.columnInt64(record, &column) != int64_t(peerDouble))
        return where(n, c, column) +
               u"int64 %1 != %2"_s.arg(table.columnInt64(record, &column)).arg(int64_t(peerDouble));
    // The 32-bit readers are compared only where the magnitude fits int32, that is within
    // -2147483647 .. 2147483647.
    if (std::fabs(peerDouble) <= std::numeric_limits<int32_t>::max() &&
        table.columnInt(record, &column) != DBFReadIntegerAttribute(peer, n, c))
        return where(n, c, column) + u"int %1 != %2"_s.arg(table.columnInt(record, &column))
                                         .arg(DBFReadIntegerAttribute(peer, n, c));
    return {};
}

QString compareColumns(const gdrDbfFile& table, DBFHandle peer) {
    if (table.columnCount() != DBFGetFieldCount(peer))
        return u"%1 columns, shapelib %2"_s.arg(table.columnCount()).arg(DBFGetFieldCount(peer));
    for (int c = 0; c < table.columnCount(); ++c) {
        const gdrDbfColumn& column = *table.columnAt(c);
        // Zero-filled and one longer than shapelib's read length, so the name is always
        // terminated.
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(peer, c, name, &width, &decimals);
        // The type is compared with the native type letter from the header, not with shapelib's
        // mapped field type.
        if (!column.name.equals(name) || column.width != width || column.decimals != decimals ||
            column.type != DBFGetNativeFieldType(peer, c))
            return u"column %1 differs: %2 %3 %4.%5"_s.arg(c)
                .arg(column.name.toQString())
                .arg(QLatin1Char(column.type))
                .arg(column.width)
                .arg(column.decimals);
    }
    return {};
}

} // namespace

QString compareWithShapelib(const QByteArray& enginePath, int* recordsCompared) {
    std::unique_ptr<DBFInfo, DbfCloser> peer(
        DBFOpen(gdrPathResolver::resolveLocal(enginePath.constData()).constData(), "rb"));
    gdrDbfFile table;
    if (!peer || !table.open(enginePath.constData()))
        return u"cannot open %1"_s.arg(gdrCodec::toUnicode(enginePath));
    if (QString difference = compareColumns(table, peer.get()); !difference.isEmpty())
        return difference;
    const int count = DBFGetRecordCount(peer.get());
    if (table.recordCount() != count)
        return u"%1 records, shapelib %2"_s.arg(table.recordCount()).arg(count);

    int n = 0;
    // n advances with nextRecord; the check below stops the walk before shapelib would be asked
    // for a record number past its count.
    for (const uint8_t* record = table.firstRecord(); record; record = table.nextRecord(), ++n) {
        if (n >= count)
            return u"more records than shapelib's %1"_s.arg(count);
        if (gdrDbfFile::isDeleted(record) != (DBFIsRecordDeleted(peer.get(), n) != 0))
            return u"record %1: deletion flag differs"_s.arg(n);
        for (int c = 0; c < table.columnCount(); ++c) {
            if (QString difference = compareField(table, peer.get(), record, n, c);
                !difference.isEmpty())
                return difference;
        }
    }
    // Written once the walk reaches its end, including when the walk ends short of shapelib's
    // count.
    if (recordsCompared)
        *recordsCompared = n;
    return n == count ? QString() : u"%1 records walked, shapelib %2"_s.arg(n).arg(count);
}

} // namespace dbfPeer
