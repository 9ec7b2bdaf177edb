// Decodes two polygons from hostile bytes (or reads the bytes as polygon
// text) and runs every clipping operation and every clip polygon query on
// them. Every run must finish; with small grid coordinates the results must
// also be right: each sample point away from the edges lies inside the
// result exactly when the operation of its insides says so, the triangle
// strips cover the same area as the contours, and every result vertex lies
// in the operands' extent.
#include "fuzzMemoryFile.h"

#include "core/gdrFile.h"
#include "map/gdrClipPolygon.h"
#include "map/gdrPolygonClipper.h"
#include "tests/map/polygonProbes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Reads the input front to back and yields zero once it is used up, so every decode succeeds and
// short inputs give zero counts and coordinates.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    double coordinate(uint8_t mode) {
        switch (mode) {
        case 0: // a coarse grid: coincident edges, collinear runs, equal heights
            // Integer division truncates toward zero, so byte values -128..127 map to -8..7 (0xF1,
            // which is -15, gives 0), and many vertices share a line.
            return double(int8_t(byte()) / 16);
        case 1:
            return double(int8_t(byte()));
        // Two bytes in host byte order read as an int16 and scaled to steps of 1/64, from -512 to
        // just under 512.
        case 2: {
            int16_t v;
            const uint8_t b[2] = {byte(), byte()};
            std::memcpy(&v, b, 2);
            return v / 64.0;
        }
        default: { // any double: NaN, infinities, huge and tiny values
            uint8_t b[8];
            for (uint8_t& x : b)
                x = byte();
            double v;
            std::memcpy(&v, b, 8);
            return v;
        }
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Gives up to five contours of 0 to 39 vertices, with each odd-numbered contour flagged as a hole;
// appendContour must accept every one, even an empty or degenerate one.
gdrPolygon decodePolygon(Bytes& in, uint8_t mode) {
    gdrPolygon p;
    const int32_t contours = in.byte() % 6;
    std::vector<gdrVertex> v;
    for (int32_t c = 0; c < contours; ++c) {
        v.resize(in.byte() % 40);
        for (gdrVertex& vertex : v) {
            vertex.x = in.coordinate(mode);
            vertex.y = in.coordinate(mode);
        }
        check(appendContour(p, {int32_t(v.size()), v.data()}, c % 2));
    }
    return p;
}

// Shoelace formula, unsigned. For the unit square (0,0),(1,0),(1,1),(0,1) the sum is 2, which
// gives an area of 1.
double ringArea(const gdrVertex* v, int32_t n) {
    double twice = 0;
    for (int32_t i = 0; i < n; ++i)
        twice += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
    return std::fabs(twice) / 2;
}

// The sign comes from the hole flag, not from the winding of the ring.
double holeFlagArea(const gdrPolygon& p) {
    double area = 0;
    for (int32_t i = 0; i < p.contourCount; ++i)
        area +=
            (p.holeFlags[i] ? -1 : 1) * ringArea(p.contours[i].vertices, p.contours[i].vertexCount);
    return area;
}

// Each run of three consecutive vertices is one triangle, so a strip of n vertices adds n-2
// triangles.
double stripArea(const gdrTriStrip& s) {
    double area = 0;
    for (int32_t i = 0; i < s.stripCount; ++i) {
        for (int32_t j = 0; j + 2 < s.strips[i].vertexCount; ++j)
            area += ringArea(s.strips[i].vertices + j, 3);
    }
    return area;
}

// Starts inverted, so an empty polygon leaves min above max and no vertex fits.
struct Extent {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    void add(const gdrPolygon& p) {
        for (int32_t i = 0; i < p.contourCount; ++i) {
            for (int32_t j = 0; j < p.contours[i].vertexCount; ++j) {
                const gdrVertex& v = p.contours[i].vertices[j];
                minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
            }
        }
    }
    bool holds(const gdrContour& c) const {
        for (int32_t j = 0; j < c.vertexCount; ++j) {
            const gdrVertex& v = c.vertices[j];
            // The comparisons are negated so that a NaN coordinate fails the test.
            if (!(v.x >= minX - 1e-9 && v.x <= maxX + 1e-9 && v.y >= minY - 1e-9 &&
                  v.y <= maxY + 1e-9))
                return false;
        }
        return true;
    }
};

void checkShape(const gdrPolygon& r, const Extent* extent) {
    for (int32_t i = 0; i < r.contourCount; ++i) {
        // Every result contour needs at least three vertices and a hole flag of exactly 0 or 1.
        check(r.contours[i].vertexCount > 2 && (r.holeFlags[i] == 0 || r.holeFlags[i] == 1));
        check(!extent || extent->holds(r.contours[i]));
    }
}

void checkShape(const gdrTriStrip& s, const Extent* extent) {
    for (int32_t i = 0; i < s.stripCount; ++i)
        check(s.strips[i].vertexCount > 2 && (!extent || extent->holds(s.strips[i])));
}

// Exact checks for the grid modes, whose coordinates are small and finite.
void checkGrid(const gdrPolygon& a, const gdrPolygon& b, Bytes& in) {
    gdrPolygon both, aOnly;
    check(clipPolygons(gdrClipOp::Intersection, a, b, both));
    check(clipPolygons(gdrClipOp::Difference, a, b, aOnly));
    gdrTriStrip strips;
    check(clipTriStrip(gdrClipOp::Intersection, a, b, strips));
    const double area = holeFlagArea(both);
    check(std::fabs(stripArea(strips) - area) <= 1e-6 * (1 + area));
    for (int32_t k = 0; k < 8; ++k) {
        // The small offsets keep the sample points off the vertical and horizontal lines of every
        // grid mode; points near a slanted edge are skipped below, since the result there is
        // undecided.
        const double x = int8_t(in.byte()) / 8.0 + 0.0123;
        const double y = int8_t(in.byte()) / 8.0 + 0.0321;
        if (edgeDistance(a, x, y) < 1e-6 || edgeDistance(b, x, y) < 1e-6)
            continue;
        const bool inA = insideEvenOdd(a, x, y), inB = insideEvenOdd(b, x, y);
        check(insideEvenOdd(both, x, y) == (inA && inB));
        check(insideEvenOdd(aOnly, x, y) == (inA && !inB));
    }
}

// Copies both operands vertex by vertex into clip polygons, closing every contour, then exercises
// the query calls on the intersection.
void queryClipPolygon(const gdrPolygon& a, const gdrPolygon& b) {
    gdrClipPolygon pa, pb, result;
    for (const auto& [from, to] : {std::pair{&a, &pa}, std::pair{&b, &pb}}) {
        for (int32_t i = 0; i < from->contourCount; ++i) {
            for (int32_t j = 0; j < from->contours[i].vertexCount; ++j)
                to->addVertex(from->contours[i].vertices[j].x, from->contours[i].vertices[j].y);
            check(to->closeContour());
        }
    }
    pa.intersect(pb, result);
    result.updateBounds();
    pa.updateBounds();
    double minX, maxX, minY, maxY;
    // The indices -1 and contourCount lie just outside the contours; contourBounds must succeed
    // exactly when vertexCount gives a count of zero or more.
    for (int32_t i = -1; i <= result.contourCount(); ++i) {
        const int32_t n = result.vertexCount(i);
        check(result.contourBounds(i, minX, maxX, minY, maxY) == (n >= 0));
        for (int32_t j = 0; j < n; ++j) {
            const gdrVertex* v = result.vertices(i, j);
            // Every vertex returned must be found again by hasVertex unless it has a NaN
            // coordinate.
            check(v && (std::isnan(v->x) || std::isnan(v->y) || result.hasVertex(v->x, v->y)));
            result.contourAt(v->x, v->y);
            pa.spanInside(v->x, v->y, v->x + 3);
            pa.boxInside(v->x, v->y, v->x - 2, v->y + 5);
        }
    }
    pb.intersect(pa, pb); // the result may be an operand
    // Shifting by huge offsets pushes the coordinates toward overflow before the bounds are
    // computed again.
    pa.translate(1e300, -1e300);
    pa.updateBounds();
}

// Writes the polygon as text and reads it back; only the contour count and the vertex counts must
// survive, not the coordinates.
void roundTripText(const gdrPolygon& p, bool withHoles) {
    static const fuzzMemoryFile text("polygon-text");
    text.replace(nullptr, 0);
    gdrFile out;
    check(out.openWrite(text.path));
    check(writePolygon(out, withHoles, p) == p.contourCount && out.closeFile());
    gdrFile in;
    check(in.openRead(text.path));
    gdrPolygon back;
    check(readPolygon(in, withHoles, back) == p.contourCount);
    for (int32_t i = 0; i < p.contourCount; ++i)
        check(back.contours[i].vertexCount == p.contours[i].vertexCount);
}

void readHostileText(const uint8_t* data, size_t size, bool withHoles) {
    static const fuzzMemoryFile text("hostile-text");
    text.replace(data, size);
    gdrFile in;
    check(in.openRead(text.path));
    gdrPolygon p;
    const int32_t n = readPolygon(in, withHoles, p);
    // A result of -1 means failure and must leave no contours; any other result must equal the
    // contour count.
    check(n == -1 ? p.contourCount == 0 : n == p.contourCount);
    gdrTriStrip strips;
    polygonToTriStrip(p, strips);
    checkShape(strips, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Bit 7 chooses the text reader, with bit 0 as its hole flag; otherwise the low two bits pick
    // the coordinate mode and bit 2 the hole flag of the text round trip.
    const uint8_t flags = data[0];
    if (flags & 0x80) {
        readHostileText(data + 1, size - 1, flags & 1);
        return 0;
    }
    Bytes in(data + 1, size - 1);
    const uint8_t mode = flags & 3;
    const gdrPolygon a = decodePolygon(in, mode);
    const gdrPolygon b = decodePolygon(in, mode);
    // Modes 0 to 2 give small finite coordinates, so the exact checks only apply to them.
    const bool grid = mode != 3;

    Extent ea, eb, both;
    ea.add(a);
    eb.add(b);
    both = ea;
    // The intersection must stay in the overlap of the two boxes; when the boxes are disjoint the
    // overlap is inverted, and any vertex in the result aborts.
    both.minX = std::max(ea.minX, eb.minX), both.maxX = std::min(ea.maxX, eb.maxX);
    both.minY = std::max(ea.minY, eb.minY), both.maxY = std::min(ea.maxY, eb.maxY);

    for (const gdrClipOp op : {gdrClipOp::Intersection, gdrClipOp::Difference}) {
        // A difference stays within a's box; mode 3 has no box check because it may produce NaN or
        // infinite values.
        const Extent* extent = grid ? (op == gdrClipOp::Intersection ? &both : &ea) : nullptr;
        gdrPolygon r;
        clipPolygons(op, a, b, r);
        checkShape(r, extent);
        gdrTriStrip s;
        clipTriStrip(op, a, b, s);
        checkShape(s, extent);
        // The third polygon comes from the bytes still unread and also serves as the output, so
        // the clipper must handle a result that is its own operand.
        gdrPolygon alias = decodePolygon(in, mode);
        clipPolygons(op, alias, b, alias);
        checkShape(alias, nullptr);
    }
    gdrTriStrip whole;
    polygonToTriStrip(a, whole);
    checkShape(whole, grid ? &ea : nullptr);

    // checkGrid reads its sample points from whatever bytes the alias polygons left.
    if (grid)
        checkGrid(a, b, in);
    queryClipPolygon(a, b);
    roundTripText(a, flags & 4);
    return 0;
}
