/*
 * Reads, writes and builds one record field's description. The name goes through the text helper
 * and the eight integer keys through one table of member pointers, so reading and writing walk the
 * same keys in the same order. fromDbfColumn and makeGeom fill fields from dBase columns and shape
 * geometry, laid out by a running offset the caller carries from field to field.
 */
#include "map/gdrField.h"

#include "core/gdrDescFile.h"
#include "map/gdrDbfFile.h"
#include "map/gdrDescKeys.h"

namespace {

// Pairs a key with the gdrField member it fills, so a row added here is both read and written.
struct IntKey {
    const char16_t* key;
    int32_t gdrField::*member;
};

// The integer keys, in the order they are written.
const IntKey kIntKeys[] = {
    {u"Size", &gdrField::size},
    {u"Type", &gdrField::type},
    {u"OrigType", &gdrField::origType},
    {u"DBType", &gdrField::dbType},
    {u"RowOffset", &gdrField::rowOffset},
    {u"SearchMode", &gdrField::searchMode},
    {u"StrLUT_FPOS", &gdrField::strLutFpos},
    {u"SearchIndexEntryLength", &gdrField::searchIndexEntryLength},
};

} // namespace

bool gdrField::readDescription(const gdrDescFile& desc) {
    gdrDescKeys::readText(desc, QStringLiteral("Name"), name);
    for (const IntKey& k : kIntKeys)
        desc.readInt(QString::fromUtf16(k.key), this->*k.member);
    return true;
}

bool gdrField::writeDescription(gdrDescFile& desc) const {
    gdrDescKeys::writeText(desc, QStringLiteral("Name"), name);
    for (const IntKey& k : kIntKeys)
        desc.writeInt(QString::fromUtf16(k.key), this->*k.member);
    return true;
}

void gdrField::fromDbfColumn(const gdrDbfColumn& column, int32_t& runningOffset) {
    name = column.name;
    dbType = kColumn;
    origType = kColumn; // the source is a dBase column
    size = column.width;
    rowOffset = runningOffset;
    // For example, widths 10 and 4 from offset 0 give offsets 0 and 11 and leave the running
    // offset at 16.
    runningOffset += size + 1;
    type = kText; // whatever the column's type
    strLutFpos = -1;
    searchMode = 0;
}

void gdrField::makeGeom(int32_t shapeType, int32_t runningOffset) {
    name.assign("GEOM");
    dbType = kGeometry;
    origType = shapeType;
    switch (shapeType) {
    case 1:
        type = kPoint;
        break;
    case 3:
        type = kPolyline;
        break;
    case 5:
        type = kPolygon;
        break;
    default:
        // Any other shape type leaves Type as it was.
        break;
    }
    // Size is 0 and the running offset is not advanced, so the next field may start at the same
    // offset.
    size = 0;
    rowOffset = runningOffset;
    strLutFpos = -1;
    searchMode = 0;
}
