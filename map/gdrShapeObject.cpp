/*
 * Reads the objects that the shape layers compiled into a loaded tile, where every count and
 * offset is outside input. checkedSize walks the layer's fields in order and measures each stored
 * field (text offset, point or parts), returning the furthest end or -1. point, parts and text
 * then read single fields of an object, each checking again against the bytes given.
 * gdrShapeParts::read validates a whole polyline or polygon geometry before forEachPart walks it
 * unchecked.
 */
#include "map/gdrShapeObject.h"

#include "map/gdrField.h"
#include "map/gdrLayer.h"

#include <QtEndian>

#include <algorithm>

namespace {

// A text field stores a 4-byte pool offset; a point stores x and y as two little-endian uint32.
constexpr int64_t kTextBytes = 4;
constexpr int64_t kPointBytes = 8;

// The start of a field's value when size bytes from there lie in limit.
bool fits(int32_t rowOffset, int64_t size, int64_t limit) {
    // The sum is taken in int64 so a large rowOffset cannot wrap: rowOffset 10 with size 8 fits a
    // limit of 18 but not 17.
    return rowOffset >= 0 && size >= 0 && int64_t(rowOffset) + size <= limit;
}

bool isShapeGeometry(const gdrField& field) {
    return field.type == gdrField::kPolyline || field.type == gdrField::kPolygon;
}

} // namespace

// ---------------------------------------------------------------- parts

uint32_t gdrShapePart::word(int32_t i) const {
    // Word 0 is the vertex count; words 1 to 4 are minX, maxX, minY and maxY.
    return qFromLittleEndian<uint32_t>(m_bytes + 4 * i);
}

void gdrShapePart::vertex(int32_t i, uint32_t& x, uint32_t& y) const {
    const uint8_t* p = m_bytes + kHeaderSize + 8 * int64_t(i);
    x = qFromLittleEndian<uint32_t>(p);
    y = qFromLittleEndian<uint32_t>(p + 4);
}

int32_t gdrShapeParts::readCount(const uint8_t* p) {
    return qFromLittleEndian<int32_t>(p);
}

// Clearing first means a failed read leaves an empty set of parts.
bool gdrShapeParts::read(const uint8_t* bytes, int64_t size) {
    m_bytes = nullptr;
    m_count = 0;
    m_size = 0;
    if (!bytes || size < 4)
        return false;
    const int32_t count = readCount(bytes);
    if (count < 0)
        return false;
    // Each part takes at least its header, so the walk ends within size.
    int64_t used = 4;
    for (int32_t i = 0; i < count; ++i) {
        if (used + gdrShapePart::kHeaderSize > size)
            return false;
        const int32_t vertices = readCount(bytes + used);
        if (vertices < 0)
            return false;
        // A part of 3 vertices takes 20 + 24 = 44 bytes.
        used += gdrShapePart::kHeaderSize + 8 * int64_t(vertices);
        if (used > size)
            return false;
    }
    m_bytes = bytes;
    m_count = count;
    m_size = used;
    return true;
}

// ---------------------------------------------------------------- objects

int64_t gdrShapeObject::checkedSize(const gdrLayer& layer, const uint8_t* object, int64_t limit) {
    if (!object || limit < 0)
        return -1;
    // The end is the maximum over fields, not their sum, since each field sits at its own
    // RowOffset.
    int64_t end = 0;
    for (int32_t i = 0; i < layer.fieldCount(); ++i) {
        const gdrField& field = *layer.fieldAt(i);
        int64_t size = 0;
        if (field.dbType == gdrField::kColumn && field.type == gdrField::kText) {
            size = kTextBytes;
        } else if (field.dbType == gdrField::kGeometry && field.type == gdrField::kPoint) {
            size = kPointBytes;
        } else if (field.dbType == gdrField::kGeometry && isShapeGeometry(field)) {
            gdrShapeParts parts;
            if (!gdrShapeObject::parts(field, object, limit, parts))
                return -1;
            // The parts are measured from the field's RowOffset, so fits below bounds offset plus
            // parts together.
            size = parts.byteSize();
        } else {
            continue; // stores nothing
        }
        if (!fits(field.rowOffset, size, limit))
            return -1;
        end = std::max(end, int64_t(field.rowOffset) + size);
    }
    return end;
}

bool gdrShapeObject::point(const gdrField& geometry, const uint8_t* object, int64_t size,
                           uint32_t& x, uint32_t& y) {
    if (!object || geometry.type != gdrField::kPoint ||
        !fits(geometry.rowOffset, kPointBytes, size))
        return false;
    x = qFromLittleEndian<uint32_t>(object + geometry.rowOffset);
    y = qFromLittleEndian<uint32_t>(object + geometry.rowOffset + 4);
    return true;
}

bool gdrShapeObject::parts(const gdrField& geometry, const uint8_t* object, int64_t size,
                           gdrShapeParts& out) {
    if (!object || !isShapeGeometry(geometry) || geometry.rowOffset < 0 ||
        geometry.rowOffset > size)
        return out.read(nullptr, 0);
    return out.read(object + geometry.rowOffset, size - geometry.rowOffset);
}

const char* gdrShapeObject::text(const gdrLayer& layer, const gdrField* field,
                                 const uint8_t* object) {
    if (!field || !object || field->dbType != gdrField::kColumn || field->type != gdrField::kText)
        return nullptr;
    return layer.fieldValue(field, object);
}
