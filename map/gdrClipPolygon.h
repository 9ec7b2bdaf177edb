#pragma once

#include "map/gdrGeometry.h"
#include "map/gdrPolygonClipper.h"

#include <cstdint>
#include <vector>

// The engine's polygon: contours of double vertices with integer bounds. A
// contour is collected vertex by vertex in the open contour and added when it
// is closed, or added whole. Point, span and box tests use the even-odd rule
// on edges that cross a horizontal line half-open (min y <= t < max y).
class gdrClipPolygon : public gdrGeometry {
public:
    gdrClipPolygon() = default;
    gdrClipPolygon(gdrClipPolygon&& other) noexcept;
    gdrClipPolygon& operator=(gdrClipPolygon&& other) noexcept;
    ~gdrClipPolygon() override;

    bool isEmpty() const override { return m_polygon.contourCount == 0; }
    // Frees every contour and empties the open contour; the bounds stay.
    bool clear() override;
    // Bounds over every vertex, truncated (and limited) to integers;
    // unchanged without a vertex.
    void updateBounds() override;

    // One outer contour (x1, y1), (x2, y1), (x2, y2), (x1, y2) in place of
    // all others.
    bool setRect(double x1, double y1, double x2, double y2);
    void discardOpenContour() { m_open.clear(); }
    void addVertex(double x, double y) { m_open.push_back({x, y}); }
    // Adds the open contour (if it holds a vertex) as an outer contour and
    // empties it; false only when memory runs out.
    bool closeContour();
    // Adds a copy of the vertices (if there is one) as an outer contour;
    // false only when memory runs out.
    bool addContour(const std::vector<gdrVertex>& vertices);
    // In place of all contours: the outer contours vertices[0 .. ends[0]),
    // vertices[ends[0] .. ends[1]), ...; ends rise and the last is at most
    // vertices.size(). The polygon keeps this storage for the next call, so
    // that a polygon filled again frame after frame allocates nothing.
    void setContours(const std::vector<gdrVertex>& vertices, const std::vector<int32_t>& ends);

    // What an intersection found: GaveUp when the edges cross too often for
    // the clipper, the result then being empty but telling nothing.
    enum class Overlap { None, Some, GaveUp };
    // result := the intersection of this and other; result may be this or
    // other. The result's bounds are not updated.
    Overlap intersect(const gdrClipPolygon& other, gdrClipPolygon& result) const;

    int32_t contourCount() const { return m_polygon.contourCount; }
    // -1 for a contour that does not exist.
    int32_t vertexCount(int32_t contour) const;
    // Null for a vertex that does not exist.
    const gdrVertex* vertices(int32_t contour, int32_t vertex) const;
    // The extent of one contour's vertices; false (nothing set) for a contour
    // that does not exist.
    bool contourBounds(int32_t contour, double& minX, double& maxX, double& minY,
                       double& maxY) const;
    // Moves every contour (not the open one, not the bounds); false without
    // contours.
    bool translate(double dx, double dy);
    bool hasVertex(double x, double y) const;

    // The first contour that holds the point, -1 when none does.
    int32_t contourAt(double x, double y) const;
    // 0 when the span from x1 to x2 at height y lies inside contour 0 (no
    // edge cuts it and the crossings right of it are odd), else -1.
    int32_t spanInside(double x1, double y, double x2) const;
    // 0 when the box's top and bottom edges both lie inside contour 0, else
    // -1. Contour x values are limited to the bounds for this test; the
    // box's vertical sides are not tested.
    int32_t boxInside(double x1, double y1, double x2, double y2) const;

    class RowCrossings;

    // The height range of each edge of contour 0, in one array, so that
    // the crossings at many heights test each edge in a few instructions;
    // with bands, a height tests only the edges that reach its band.
    class EdgeHeights {
    public:
        // Of polygon, which must outlive them and stay unchanged.
        explicit EdgeHeights(const gdrClipPolygon& polygon);
        // Sorts the edges into bands of bandHeight rows from firstRow on,
        // bandCount of them (at most kMaxBands); heights outside them test
        // every edge.
        static constexpr int32_t kMaxBands = 1 << 12;
        void band(int32_t firstRow, int32_t bandHeight, int32_t bandCount);

    private:
        friend class RowCrossings;
        // The band of height t, -1 outside the bands.
        int32_t bandOf(double t) const;

        const gdrClipPolygon* m_polygon;
        // Of the edge that ends in vertex i: its lower and upper y.
        std::vector<double> m_low;
        std::vector<double> m_high;
        int32_t m_firstRow = 0;
        int32_t m_bandHeight = 1;
        std::vector<int32_t> m_bandStart; // into m_bandEdges; empty without bands
        std::vector<int32_t> m_bandEdges;
    };

    // Where contour 0 crosses the line at one height, sorted, with vertex x
    // held to the bounds as the box test holds it: a label search tests many
    // spans at one height, each then in logarithmic time.
    class RowCrossings {
    public:
        // Takes the crossings at height t of the contour the edges are of.
        void take(const EdgeHeights& edges, double t);
        // Whether the span from lo to hi (lo <= hi) lies inside: no
        // crossing between them and an odd number at or right of hi.
        bool holdsSpan(double lo, double hi) const;

    private:
        void add(const gdrClipPolygon& polygon, const gdrVertex& p, const gdrVertex& c, double t);

        std::vector<double> m_xs;
    };

    const gdrPolygon& polygon() const { return m_polygon; }

private:
    // The polygon lends the arrays of setContours' storage: they leave it
    // before anything frees or grows its own.
    void forgetPacked();
    void ownPacked();

    gdrPolygon m_polygon;
    std::vector<gdrVertex> m_open;
    // setContours' storage, which m_polygon shows while packed is set.
    bool m_packed = false;
    std::vector<gdrVertex> m_packedVertices;
    std::vector<gdrContour> m_packedContours;
    std::vector<int32_t> m_packedHoles;
};
