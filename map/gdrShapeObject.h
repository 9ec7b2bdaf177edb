#pragma once

#include <cstdint>

class gdrField;
class gdrLayer;

// One run of a compiled polyline or contour of a compiled polygon: its
// vertex count, its world-grid bounds and its vertices (little-endian int32
// pairs x, y). Only gdrShapeParts hands out parts, after checking them.
class gdrShapePart {
public:
    static constexpr int32_t kHeaderSize = 20;

    int32_t vertexCount() const { return m_count; }
    uint32_t minX() const { return word(1); }
    uint32_t maxX() const { return word(2); }
    uint32_t minY() const { return word(3); }
    uint32_t maxY() const { return word(4); }
    // Vertex i of 0 .. vertexCount - 1, as the world grid takes it (unsigned).
    void vertex(int32_t i, uint32_t& x, uint32_t& y) const;
    // The vertexCount pairs x, y as stored (little-endian uint32).
    const uint8_t* vertexBytes() const { return m_bytes + kHeaderSize; }

private:
    friend class gdrShapeParts;
    uint32_t word(int32_t i) const;

    const uint8_t* m_bytes = nullptr;
    int32_t m_count = 0;
};

// The geometry of a compiled polyline or polygon: a part count, then per part
// its vertex count, bounds minX, maxX, minY, maxY and vertices. The bytes come
// from a tile of the data file: read() checks every count against the bytes
// the geometry may take, so that the walk never leaves them.
class gdrShapeParts {
public:
    // False (no parts) when a count is negative or a part does not fit into
    // size bytes.
    bool read(const uint8_t* bytes, int64_t size);
    int32_t partCount() const { return m_count; }
    // The bytes the geometry takes.
    int64_t byteSize() const { return m_size; }

    // Calls f(const gdrShapePart&) for each part in order while it returns true.
    template <class F> void forEachPart(F&& f) const {
        if (m_count <= 0)
            return;
        const uint8_t* p = m_bytes + 4;
        for (int32_t i = 0; i < m_count; ++i) {
            gdrShapePart part;
            part.m_bytes = p;
            part.m_count = readCount(p);
            if (!f(static_cast<const gdrShapePart&>(part)))
                return;
            p += gdrShapePart::kHeaderSize + 8 * int64_t(part.m_count);
        }
    }

private:
    static int32_t readCount(const uint8_t* p);

    const uint8_t* m_bytes = nullptr;
    int32_t m_count = 0;
    int64_t m_size = 0;
};

// Reading the objects of the shape layers in a loaded tile. For each field of
// the layer, in order, an object holds: a text field (DBType 2, Type 0) a
// 4-byte pool offset, the geometry "GEOM" (DBType 3) x, y for points or the
// parts of gdrShapeParts for polylines and polygons; a field sits at its
// RowOffset.
namespace gdrShapeObject {

// The bytes an object takes up to the end of its last field, or -1 when a
// field (or the geometry's parts) would reach past limit bytes.
int64_t checkedSize(const gdrLayer& layer, const uint8_t* object, int64_t limit);
// The point of a point geometry; false when it does not lie in size bytes.
bool point(const gdrField& geometry, const uint8_t* object, int64_t size, uint32_t& x, uint32_t& y);
// The parts of a polyline or polygon geometry; false when they do not lie
// in size bytes.
bool parts(const gdrField& geometry, const uint8_t* object, int64_t size, gdrShapeParts& out);
// The pool text of a text field of a checked object; none for any other
// field (the geometry's bytes are no text).
const char* text(const gdrLayer& layer, const gdrField* field, const uint8_t* object);

} // namespace gdrShapeObject
