#pragma once

#include <cstdint>

class gdrFile;

// Plain records of the polygon clipper. Every array they point to comes from
// the C heap and belongs to the record that holds it.

struct gdrVertex {
    double x;
    double y;
};

// A vertex list. Inside a gdrPolygon or gdrTriStrip its array belongs to that
// record; a contour handed to appendContour is only read.
struct gdrContour {
    int32_t vertexCount = 0;
    gdrVertex* vertices = nullptr;
};

// Contours with one hole flag each (1 hole, 0 outer contour). An empty
// polygon has no contours and no arrays. The destructor frees what the
// polygon holds, so a polygon is moved, never copied.
struct gdrPolygon {
    int32_t contourCount = 0;
    int32_t* holeFlags = nullptr;
    gdrContour* contours = nullptr;

    gdrPolygon() = default;
    gdrPolygon(const gdrPolygon&) = delete;
    gdrPolygon& operator=(const gdrPolygon&) = delete;
    gdrPolygon(gdrPolygon&& other) noexcept;
    gdrPolygon& operator=(gdrPolygon&& other) noexcept;
    ~gdrPolygon();
};

// Triangle strips: the vertices of each strip, taken three at a time with a
// step of one, form triangles.
struct gdrTriStrip {
    int32_t stripCount = 0;
    gdrContour* strips = nullptr;

    gdrTriStrip() = default;
    gdrTriStrip(const gdrTriStrip&) = delete;
    gdrTriStrip& operator=(const gdrTriStrip&) = delete;
    gdrTriStrip(gdrTriStrip&& other) noexcept;
    gdrTriStrip& operator=(gdrTriStrip&& other) noexcept;
    ~gdrTriStrip();
};

// Any code other than Difference clips as an intersection.
enum class gdrClipOp : int32_t {
    Difference = 0, // subject minus clip
    Intersection = 1,
};

// Both operands are read with the even-odd rule: holes, nested and
// self-intersecting contours are allowed. The result may be the subject or
// the clip itself. Contours with a vertex that is not a finite number take no
// part. A difference keeps the subject's contours that meet no clip contour
// (so subject minus an empty clip is the subject); an intersection with an
// empty operand is empty. False, with an empty result, only when the edges
// cross one another more often than one run allows (about a million times).
bool clipPolygons(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip,
                  gdrPolygon& result);

// The same sweep with triangle-strip output covering the clipped area.
bool clipTriStrip(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip,
                  gdrTriStrip& strips);
// The area of a polygon (even-odd) as triangle strips.
bool polygonToTriStrip(const gdrPolygon& polygon, gdrTriStrip& strips);

void freePolygon(gdrPolygon& polygon);
void freeTriStrip(gdrTriStrip& strips);

// Adds a copy of the contour as the last contour. False, the polygon
// unchanged, for a negative vertex count or when memory runs out.
bool appendContour(gdrPolygon& polygon, const gdrContour& contour, int32_t hole);

// Text form: the contour count; per contour the vertex count, the hole flag
// when withHoles, then one "x y" pair per vertex. Numbers use the C locale.
// readPolygon replaces the polygon and returns its contour count, or -1 (the
// polygon empty) when the text is malformed or ends early.
int32_t readPolygon(gdrFile& file, bool withHoles, gdrPolygon& polygon);
// Writes with 15 fraction digits; returns the contour count, -1 when a write
// fails.
int32_t writePolygon(gdrFile& file, bool withHoles, const gdrPolygon& polygon);
