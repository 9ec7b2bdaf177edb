/*
 * Tests the polygon clipper: building polygons with appendContour, intersection and difference
 * through clipPolygons, triangle-strip output, and reading and writing polygons as text. Small
 * helpers measure results independently: ringArea uses the shoelace formula, areaOf subtracts
 * holes, Extent bounds the finite vertices, and sameCycle compares rings regardless of starting
 * vertex or direction. Fixed cases check known areas and degenerate shapes. Seeded random cases
 * check that the areas add up and that points sampled away from the edges agree with insideEvenOdd
 * from polygonProbes.h. The text fixture writes and reads files in a temporary directory through
 * gdrFile and compares the bytes with QFile.
 */
#include "map/gdrPolygonClipper.h"
#include "tests/map/polygonProbes.h"

#include "core/gdrCodec.h"
#include "core/gdrFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Ring = std::vector<gdrVertex>;

// Short aliases for the two operations every test uses.
constexpr gdrClipOp kDiff = gdrClipOp::Difference;
constexpr gdrClipOp kAnd = gdrClipOp::Intersection;

// Ring i becomes a hole when holes[i] is non-zero; rings past the end of holes are outer contours.
gdrPolygon polygonOf(const std::vector<Ring>& rings, const std::vector<int32_t>& holes = {}) {
    gdrPolygon p;
    for (size_t i = 0; i < rings.size(); ++i) {
        // A local copy, so the non-const data() pointer handed to appendContour does not come from
        // the caller's const rings.
        Ring r = rings[i];
        EXPECT_TRUE(
            appendContour(p, {int32_t(r.size()), r.data()}, i < holes.size() ? holes[i] : 0));
    }
    return p;
}

// Corners listed counter-clockwise when x1 < x2 and y1 < y2 with y pointing up.
Ring box(double x1, double y1, double x2, double y2) {
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// Copies the contour's vertices out, so later changes to the polygon do not affect the ring.
Ring ringOf(const gdrPolygon& p, int32_t i) {
    const gdrContour& c = p.contours[i];
    return Ring(c.vertices, c.vertices + c.vertexCount);
}

// Shoelace formula: for box(0, 0, 10, 10) the cross terms are 0, 100, 100 and 0, so twice the area
// is 200 and the result is 100.
double ringArea(const Ring& r) {
    double twice = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const gdrVertex& a = r[i];
        const gdrVertex& b = r[(i + 1) % r.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    // The absolute value makes the result independent of winding direction.
    return std::fabs(twice) / 2;
}

// Outer contours count positive, holes negative.
double areaOf(const gdrPolygon& p) {
    // Each contour's unsigned area counts with its hole flag's sign: a 10 by 10 frame with a 4 by
    // 4 hole gives 100 - 16 = 84.
    double area = 0;
    for (int32_t i = 0; i < p.contourCount; ++i)
        area += (p.holeFlags[i] ? -1 : 1) * ringArea(ringOf(p, i));
    return area;
}

// Axis-aligned bounds of a polygon's finite vertices, used to check that clipping creates no
// vertex outside the region it could come from.
struct Extent {
    // Bounds start inverted at plus and minus infinity, so the first vertex sets them. With no
    // finite vertex they stay inverted and holds() is false for every point.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    explicit Extent(const gdrPolygon& p) {
        for (int32_t i = 0; i < p.contourCount; ++i) {
            for (const gdrVertex& v : ringOf(p, i)) {
                // Skipping NaN and infinite vertices keeps one bad input vertex from widening the
                // bounds to infinity.
                if (!std::isfinite(v.x) || !std::isfinite(v.y))
                    continue;
                minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
                minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
            }
        }
    }
    // Inclusive on every side, widened by tolerance to allow rounding at computed crossings.
    bool holds(const gdrVertex& v, double tolerance) const {
        return v.x >= minX - tolerance && v.x <= maxX + tolerance && v.y >= minY - tolerance &&
               v.y <= maxY + tolerance;
    }
};

// True when b lists the vertices of a in the same cyclic order, starting
// anywhere and running either way.
bool sameCycle(const Ring& a, const Ring& b) {
    // Rings of different lengths can never match; two empty rings also give false, because the
    // loop below never runs.
    if (a.size() != b.size())
        return false;
    const auto same = [](const gdrVertex& u, const gdrVertex& v) {
        return u.x == v.x && u.y == v.y;
    };
    const size_t n = a.size();
    // Tries each offset of b, comparing forwards and backwards at once; the cost is quadratic in
    // the ring length. Vertices must match exactly, so this suits only results whose vertices are
    // copied from the input.
    for (size_t start = 0; start < n; ++start) {
        bool forward = true, backward = true;
        for (size_t i = 0; i < n; ++i) {
            forward = forward && same(a[i], b[(start + i) % n]);
            // Walks b backwards from start: with n = 4 and start = 1, i = 0..3 visits 1, 0, 3, 2.
            backward = backward && same(a[i], b[(start + n - i) % n]);
        }
        if (forward || backward)
            return true;
    }
    return false;
}

// The result is returned even when clipPolygons fails, so a later area check can still report what
// came back.
gdrPolygon clipped(gdrClipOp op, const gdrPolygon& a, const gdrPolygon& b) {
    gdrPolygon r;
    EXPECT_TRUE(clipPolygons(op, a, b, r));
    return r;
}

// Even-odd inside of the triangles of every strip.
double stripArea(const gdrTriStrip& s) {
    // Each run of three consecutive strip vertices is one triangle, and its unsigned area is
    // added. Overlapping triangles would count twice, so matching areaOf also shows that the
    // strips do not overlap.
    double area = 0;
    for (int32_t i = 0; i < s.stripCount; ++i) {
        const gdrContour& c = s.strips[i];
        // A strip of n vertices holds n - 2 triangles; strips shorter than 3 add nothing.
        for (int32_t j = 0; j + 2 < c.vertexCount; ++j)
            area += ringArea({c.vertices[j], c.vertices[j + 1], c.vertices[j + 2]});
    }
    return area;
}

// A point is inside when any single triangle of any strip holds it.
bool insideStrips(const gdrTriStrip& s, double x, double y) {
    for (int32_t i = 0; i < s.stripCount; ++i) {
        const gdrContour& c = s.strips[i];
        for (int32_t j = 0; j + 2 < c.vertexCount; ++j) {
            // Each triangle becomes a one-contour polygon, so the even-odd probe serves as a
            // point-in-triangle test.
            gdrPolygon tri = polygonOf({{c.vertices[j], c.vertices[j + 1], c.vertices[j + 2]}});
            if (insideEvenOdd(tri, x, y))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- records

TEST(gdrPolygonClipper, AppendContourCopiesAndFreeEmpties) {
    // The second append reuses the first three corners as a triangle flagged as a hole.
    Ring ring = box(0, 0, 1, 1);
    gdrPolygon p;
    ASSERT_TRUE(appendContour(p, {4, ring.data()}, 0));
    ASSERT_TRUE(appendContour(p, {3, ring.data()}, 1));
    // Changing the source after the appends must not affect the stored contour, which shows that
    // appendContour copies vertices.
    ring[0].x = 99;
    ASSERT_EQ(p.contourCount, 2);
    EXPECT_EQ(p.contours[0].vertices[0].x, 0);
    EXPECT_EQ(p.contours[1].vertexCount, 3);
    EXPECT_EQ(p.holeFlags[1], 1);
    EXPECT_NE(p.contours[0].vertices, ring.data());

    // A negative vertex count or a null vertex pointer is rejected, and the polygon keeps its two
    // contours.
    EXPECT_FALSE(appendContour(p, {-1, ring.data()}, 0));
    EXPECT_FALSE(appendContour(p, {2, nullptr}, 0));
    EXPECT_EQ(p.contourCount, 2);

    // Moving transfers the arrays and leaves the source with no contours.
    gdrPolygon moved(std::move(p));
    EXPECT_EQ(p.contourCount, 0);
    EXPECT_EQ(moved.contourCount, 2);
    // freePolygon releases the arrays and resets count and pointers, leaving an empty polygon.
    freePolygon(moved);
    EXPECT_EQ(moved.contourCount, 0);
    EXPECT_EQ(moved.contours, nullptr);
    EXPECT_EQ(moved.holeFlags, nullptr);
}

// ---------------------------------------------------------------- clipping

TEST(gdrPolygonClipper, EmptyAndDisjointOperands) {
    // A default-constructed polygon serves as the empty operand.
    const gdrPolygon none;
    const gdrPolygon square = polygonOf({box(0, 0, 10, 10)});
    const gdrPolygon far = polygonOf({box(20, 0, 30, 5)});
    const gdrPolygon twoParts = polygonOf({box(0, 0, 10, 10), box(100, 100, 110, 110)});
    struct Case {
        const char* name;
        gdrClipOp op;
        const gdrPolygon& subject;
        const gdrPolygon& clip;
        double area;
    };
    // Each case gives the expected area of the result; a zero area must also mean no contours at
    // all.
    const Case cases[] = {
        {"empty clip, intersection", kAnd, square, none, 0},
        {"empty subject, intersection", kAnd, none, square, 0},
        {"empty subject, difference", kDiff, none, square, 0},
        {"empty clip, difference keeps the subject", kDiff, square, none, 100},
        {"disjoint, intersection", kAnd, square, far, 0},
        {"disjoint, difference keeps the subject", kDiff, square, far, 100},
        {"far contour of the subject, intersection", kAnd, twoParts, square, 100},
        {"far contour of the subject, difference", kDiff, twoParts, square, 100},
        {"any other code intersects", gdrClipOp(7), square, far, 0},
    };
    for (const Case& c : cases) {
        const gdrPolygon r = clipped(c.op, c.subject, c.clip);
        EXPECT_NEAR(areaOf(r), c.area, 1e-9) << c.name;
        if (c.area == 0) {
            EXPECT_EQ(r.contourCount, 0) << c.name;
        }
    }
}

// Each pair of rings is checked for both intersection and difference, and for each case the two
// areas add up to the subject's area.
TEST(gdrPolygonClipper, KnownAreas) {
    struct Case {
        const char* name;
        std::vector<Ring> subject;
        std::vector<Ring> clip;
        double intersection;
        double difference;
    };
    // Square overlap: the shared part is 5 by 5 = 25, leaving 100 - 25 = 75.
    const Case cases[] = {
        {"offset squares", {box(0, 0, 10, 10)}, {box(5, 5, 15, 15)}, 25, 75},
        {"clip inside subject", {box(0, 0, 10, 10)}, {box(2, 2, 4, 4)}, 4, 96},
        {"triangle cut by a rectangle",
         {{{2, 2}, {8, 2}, {5, 20}}},
         {box(0, 0, 10, 10)},
         112.0 / 3,
         50.0 / 3},
        {"bow tie: both lobes",
         {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
         {box(-1, -1, 11, 11)},
         50,
         0},
        {"overlapping contours of one operand cancel (even-odd)",
         {box(0, 0, 10, 10), box(5, 0, 15, 10)},
         {box(-1, -1, 20, 20)},
         100,
         0},
        {"shared edge", {box(0, 0, 10, 10)}, {box(10, 0, 20, 10)}, 0, 100},
        {"touching corner", {box(0, 0, 10, 10)}, {box(10, 10, 20, 20)}, 0, 100},
        {"identical", {box(0, 0, 10, 10)}, {box(0, 0, 10, 10)}, 100, 0},
        {"identical, reversed",
         {box(0, 0, 10, 10)},
         {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
         100,
         0},
        {"diamond in a square", {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}}, {box(0, 0, 10, 10)}, 50, 0},
        {"square minus a diamond",
         {box(0, 0, 10, 10)},
         {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}},
         50,
         50},
        {"comb against a bar",
         {{{0, 0}, {1, 10}, {2, 0}, {3, 10}, {4, 0}, {5, 10}, {6, 0}}},
         {box(-1, 4, 7, 6)},
         6,
         24},
    };
    // Both operations run on fresh copies, so the area checks need no cleanup between them.
    for (const Case& c : cases) {
        const gdrPolygon subject = polygonOf(c.subject);
        const gdrPolygon clip = polygonOf(c.clip);
        EXPECT_NEAR(areaOf(clipped(kAnd, subject, clip)), c.intersection, 1e-9) << c.name;
        EXPECT_NEAR(areaOf(clipped(kDiff, subject, clip)), c.difference, 1e-9) << c.name;
    }
}

// Operands that only touch along edges or at points must give no contour, not a zero-area one.
TEST(gdrPolygonClipper, DegenerateResultsLeaveNoContour) {
    const gdrPolygon square = polygonOf({box(0, 0, 10, 10)});
    const std::vector<Ring> touching[] = {
        {box(10, 0, 20, 10)},           // shared edge
        {box(10, 10, 20, 20)},          // shared corner
        {box(10, 5, 20, 20)},           // part of an edge
        {{{10, 5}, {20, 0}, {20, 10}}}, // a vertex on an edge
    };
    for (const auto& rings : touching) {
        const gdrPolygon r = clipped(kAnd, square, polygonOf(rings));
        EXPECT_EQ(r.contourCount, 0) << rings[0][0].x << "," << rings[0][0].y;
    }
    // A polygon minus itself also gives no contour.
    const gdrPolygon same = clipped(kDiff, square, square);
    EXPECT_EQ(same.contourCount, 0);
}

// A subject entirely inside the clip must come back with its own vertices, in the same cycle, as
// an outer contour.
TEST(gdrPolygonClipper, SubjectInsideTheClipComesBackWhole) {
    const Ring pentagon = {{3, 2}, {7, 2}, {8, 6}, {5, 9}, {2, 6}};
    const gdrPolygon r = clipped(kAnd, polygonOf({pentagon}), polygonOf({box(0, 0, 10, 10)}));
    ASSERT_EQ(r.contourCount, 1);
    EXPECT_EQ(r.holeFlags[0], 0);
    EXPECT_TRUE(sameCycle(pentagon, ringOf(r, 0)));
}

// Collinear vertices on horizontal edges, here (3, 0), (6, 0) and (5, 10), are expected to be
// gone, leaving the four corners.
TEST(gdrPolygonClipper, MiddleVerticesOfHorizontalRunsAreDropped) {
    const Ring withRuns = {{0, 0}, {3, 0}, {6, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}};
    const gdrPolygon r = clipped(kAnd, polygonOf({withRuns}), polygonOf({box(-1, -1, 11, 11)}));
    ASSERT_EQ(r.contourCount, 1);
    EXPECT_TRUE(sameCycle(box(0, 0, 10, 10), ringOf(r, 0)));
}

// Contour order in the result is not fixed, so the test finds the hole by its flag before
// comparing rings.
TEST(gdrPolygonClipper, HolesKeepTheirFlag) {
    const gdrPolygon framed = polygonOf({box(0, 0, 10, 10), box(3, 3, 7, 7)}, {0, 1});
    for (const gdrClipOp op : {kAnd, kDiff}) {
        // Intersection with a box around the frame, and difference with a box far away, both leave
        // the frame and its hole intact.
        const gdrPolygon clip = polygonOf({op == kAnd ? box(-5, -5, 15, 15) : box(20, 20, 30, 30)});
        const gdrPolygon r = clipped(op, framed, clip);
        ASSERT_EQ(r.contourCount, 2);
        // Expects exactly one of the two result contours to be flagged as a hole.
        const int32_t hole = r.holeFlags[0] ? 0 : 1;
        EXPECT_EQ(r.holeFlags[hole], 1);
        EXPECT_EQ(r.holeFlags[1 - hole], 0);
        EXPECT_TRUE(sameCycle(box(3, 3, 7, 7), ringOf(r, hole)));
        EXPECT_TRUE(sameCycle(box(0, 0, 10, 10), ringOf(r, 1 - hole)));
        EXPECT_NEAR(areaOf(r), 84, 1e-9);
    }
    // A hole opened by the clip: a ring around a square is cut off.
    const gdrPolygon ring =
        clipped(kDiff, polygonOf({box(0, 0, 10, 10)}), polygonOf({box(3, 3, 7, 7)}));
    // Cutting the inner square out of the outer one gives 100 - 16 = 84, whether the result keeps
    // a hole or splits into pieces.
    EXPECT_NEAR(areaOf(ring), 84, 1e-9);
}

// The result may alias an operand: here first the subject, then the clip.
TEST(gdrPolygonClipper, ResultMayBeAnOperand) {
    const gdrPolygon clip = polygonOf({box(5, 5, 15, 15)});
    gdrPolygon subject = polygonOf({box(0, 0, 10, 10)});
    // Intersection of the two offset squares gives 5 by 5 = 25.
    ASSERT_TRUE(clipPolygons(kAnd, subject, clip, subject));
    EXPECT_NEAR(areaOf(subject), 25, 1e-9);
    gdrPolygon other = polygonOf({box(0, 0, 10, 10)});
    // The aliased output is the clip operand, yet the difference comes out as the subject's 100
    // minus the overlap, 75.
    ASSERT_TRUE(clipPolygons(kDiff, clip, other, other));
    EXPECT_NEAR(areaOf(other), 75, 1e-9);
}

// Inputs that stress the sweep: every one must finish with a result whose
// vertices are finite, inside the subject's extent and of sane area.
TEST(gdrPolygonClipper, DegenerateInputTerminatesSoundly) {
    // Inputs that are not finite must be dropped from the clipping rather than spread into the
    // result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<Ring> subject;
        double area; // of the intersection with the clip square, -1: not checked
    };
    // Expected area of the intersection with the 10 by 10 clip; -1 skips the area check, as for
    // the self-crossing star.
    const Case cases[] = {
        {"collinear points", {{{0, 0}, {5, 5}, {10, 10}}}, 0},
        {"flat contour", {{{0, 3}, {4, 3}, {9, 3}}}, 0},
        {"single vertex", {{{1, 1}}}, 0},
        {"two vertices", {{{1, 1}, {4, 6}}}, 0},
        {"duplicate vertices", {{{1, 1}, {1, 1}, {6, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 6}}}, 25},
        {"spike", {{{1, 1}, {6, 1}, {6, 6}, {6, 9}, {6, 6}, {1, 6}}}, 25},
        {"vertical spike", {{{1, 1}, {6, 1}, {6, 6}, {3, 6}, {3, 20}, {3, 6}, {1, 6}}}, 25},
        {"coincident edges of two contours", {box(1, 1, 5, 5), box(5, 1, 9, 5)}, 32},
        {"same contour twice", {box(1, 1, 5, 5), box(1, 1, 5, 5)}, 0},
        {"contour on the clip's edges", {box(0, 0, 10, 10)}, 100},
        {"self-touching figure eight", {{{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}}, 50},
        {"star", {{{5, 0}, {7, 10}, {0, 3}, {10, 3}, {3, 10}}}, -1},
        {"NaN vertex: contour left out", {{{1, 1}, {nan, 4}, {6, 6}}, box(2, 2, 3, 3)}, 1},
        {"infinite vertex: contour left out", {{{1, 1}, {inf, 4}, {6, 6}}}, 0},
        {"huge coordinates",
         {{{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}},
         100},
        {"tiny contour", {{{1, 1}, {1 + 1e-300, 1}, {1, 1 + 1e-300}}}, 0},
        {"near-horizontal edge", {{{0, 0}, {10, 1e-310}, {10, 5}, {0, 5}}}, 50},
    };
    // Every subject runs through both operations against the same 10 by 10 square.
    const gdrPolygon clip = polygonOf({box(0, 0, 10, 10)});
    for (const Case& c : cases) {
        const gdrPolygon subject = polygonOf(c.subject);
        for (const gdrClipOp op : {kAnd, kDiff}) {
            const gdrPolygon r = clipped(op, subject, clip);
            // An intersection can only lie within the clip, and a difference only within the
            // subject.
            const Extent extent(op == kAnd ? clip : subject);
            for (int32_t i = 0; i < r.contourCount; ++i) {
                // A result contour needs at least three vertices.
                ASSERT_GT(r.contours[i].vertexCount, 2) << c.name;
                for (const gdrVertex& v : ringOf(r, i)) {
                    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.name;
                    EXPECT_TRUE(extent.holds(v, 1e-9)) << c.name;
                }
            }
            // Only intersection areas are compared; the expected difference areas are not known
            // for these shapes.
            if (op == kAnd && c.area >= 0) {
                EXPECT_NEAR(areaOf(r), c.area, 1e-9) << c.name;
            }
        }
    }
}

// A zigzag whose edges between two heights all cross one another inside one
// beam needs about 2 k * k crossings: past the run's limit the clipper gives
// up with an empty result instead of growing without bound.
TEST(gdrPolygonClipper, TooManyCrossingsGiveUpWithAnEmptyResult) {
    // A zigzag with 2k vertices alternating between y = 0 and y = 1, so each slanted edge crosses
    // many others inside the same band.
    const auto zigzag = [](int32_t k) {
        Ring r;
        for (int32_t i = 0; i < k; ++i) {
            r.push_back({double(i), 0});
            r.push_back({k - 0.5 - i, 1});
        }
        return polygonOf({r});
    };
    // The clip spans the whole zigzag, so every crossing has to be resolved.
    const gdrPolygon clip = polygonOf({box(-1, -1, 5000, 2)});
    // The result is filled beforehand, so the failing call below has to clear it.
    gdrPolygon result = polygonOf({box(0, 0, 1, 1)});
    EXPECT_TRUE(clipPolygons(kAnd, zigzag(100), clip, result));
    EXPECT_GT(result.contourCount, 0);
    // With k = 800 the crossing count passes the limit: the call returns false and leaves the
    // result empty.
    EXPECT_FALSE(clipPolygons(kAnd, zigzag(800), clip, result));
    EXPECT_EQ(result.contourCount, 0);
    gdrTriStrip strips;
    EXPECT_FALSE(clipTriStrip(kAnd, zigzag(800), clip, strips));
    EXPECT_EQ(strips.stripCount, 0);
}

// ---------------------------------------------------------------- random

class gdrPolygonClipperRandom : public ::testing::Test {
protected:
    // Maps the generator's output linearly onto the closed range [lo, hi].
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * (double(m_random()) / double(std::mt19937::max()));
    }
    // A simple polygon: a star around a centre.
    Ring star(int32_t n) {
        // The centre stays within ±5, so a star with radius up to 10 lies within ±15, the range
        // the point samples use.
        const double cx = uniform(-5, 5), cy = uniform(-5, 5);
        const double sector = 2 * M_PI / n; // one vertex per sector keeps it simple
        Ring r;
        for (int32_t i = 0; i < n; ++i) {
            // Each angle falls inside its own sector, so the angles increase around the centre and
            // the edges cannot cross.
            const double a = sector * (i + uniform(0, 1));
            const double radius = uniform(1, 10);
            r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
        }
        return r;
    }
    // Any vertex sequence: crossings, collinear runs and repeated heights on
    // a coarse grid.
    Ring scribble(int32_t n) {
        Ring r;
        // Floored coordinates on a 20 by 20 grid make shared vertices, collinear runs and equal
        // heights likely.
        for (int32_t i = 0; i < n; ++i)
            r.push_back({std::floor(uniform(-10, 10)), std::floor(uniform(-10, 10))});
        return r;
    }

    // A fixed seed makes every run draw the same shapes, so failures can be reproduced.
    std::mt19937 m_random{20240611};
};

// The two vertex counts vary independently over the rounds, from 3 to 22 and from 3 to 17.
TEST_F(gdrPolygonClipperRandom, AreasAddUpAndResultsStayInBothExtents) {
    for (int32_t round = 0; round < 300; ++round) {
        const Ring ra = star(3 + round % 20);
        const Ring rb = star(3 + (round * 7) % 15);
        const gdrPolygon a = polygonOf({ra});
        const gdrPolygon b = polygonOf({rb});
        const gdrPolygon both = clipped(kAnd, a, b);
        const gdrPolygon aOnly = clipped(kDiff, a, b);
        const double areaA = ringArea(ra), areaB = ringArea(rb);
        // The tolerance grows with the operands' size, since rounding error grows with coordinate
        // magnitude.
        const double tolerance = 1e-9 * (areaA + areaB);
        EXPECT_LE(areaOf(both), std::min(areaA, areaB) + tolerance) << round;
        EXPECT_GE(areaOf(both), -tolerance) << round;
        // Intersection and difference split A with no overlap and no gap, so their areas must add
        // up to A's area.
        EXPECT_NEAR(areaOf(both) + areaOf(aOnly), areaA, tolerance) << round;
        // Intersection vertices must lie within both operands' bounds; difference vertices only
        // within A's.
        const Extent ea(a), eb(b);
        for (int32_t i = 0; i < both.contourCount; ++i) {
            for (const gdrVertex& v : ringOf(both, i))
                ASSERT_TRUE(ea.holds(v, 1e-9) && eb.holds(v, 1e-9)) << round;
        }
        for (int32_t i = 0; i < aOnly.contourCount; ++i) {
            for (const gdrVertex& v : ringOf(aOnly, i))
                ASSERT_TRUE(ea.holds(v, 1e-9)) << round;
        }
    }
}

// Away from every edge, a point is inside the result exactly when the
// operation of its insides in the operands says so; also for operands with
// self-crossings, holes and coincident edges.
TEST_F(gdrPolygonClipperRandom, PointsInsideMatchTheOperation) {
    // Odd rounds use grid scribbles, which may cross themselves or share edges; even rounds use
    // simple stars.
    for (int32_t round = 0; round < 200; ++round) {
        const bool messy = round % 2 == 1;
        const gdrPolygon a = messy ? polygonOf({scribble(4 + round % 9), scribble(3 + round % 4)})
                                   : polygonOf({star(3 + round % 12), star(3 + round % 5)});
        const gdrPolygon b = messy ? polygonOf({scribble(3 + round % 7)}) : polygonOf({star(4)});
        const gdrPolygon both = clipped(kAnd, a, b);
        const gdrPolygon aOnly = clipped(kDiff, a, b);
        gdrTriStrip strips;
        ASSERT_TRUE(clipTriStrip(kAnd, a, b, strips));
        for (int32_t k = 0; k < 300; ++k) {
            const double x = uniform(-15, 15), y = uniform(-15, 15);
            // Points within 1e-6 of any edge are skipped, because there the inside test of
            // operands and result may disagree through rounding.
            if (edgeDistance(a, x, y) < 1e-6 || edgeDistance(b, x, y) < 1e-6)
                continue;
            const bool inA = insideEvenOdd(a, x, y), inB = insideEvenOdd(b, x, y);
            ASSERT_EQ(insideEvenOdd(both, x, y), inA && inB) << round << " " << x << "," << y;
            ASSERT_EQ(insideEvenOdd(aOnly, x, y), inA && !inB) << round << " " << x << "," << y;
            // The strips cover the same points as the polygon intersection.
            ASSERT_EQ(insideStrips(strips, x, y), inA && inB) << round << " " << x << "," << y;
        }
        // Hole flags and strips measure the same area.
        EXPECT_NEAR(stripArea(strips), areaOf(both), 1e-7) << round;
    }
}

// ---------------------------------------------------------------- strips

TEST(gdrPolygonClipper, TriStripsCoverTheArea) {
    // The framed square has a 4 by 4 hole, so the strips have to leave it uncovered.
    const gdrPolygon framed = polygonOf({box(0, 0, 10, 10), box(3, 3, 7, 7)}, {0, 1});
    gdrTriStrip strips;
    ASSERT_TRUE(polygonToTriStrip(framed, strips));
    EXPECT_GT(strips.stripCount, 0);
    // 100 - 16 = 84, the same as areaOf would give.
    EXPECT_NEAR(stripArea(strips), 84, 1e-9);
    for (int32_t i = 0; i < strips.stripCount; ++i)
        EXPECT_GT(strips.strips[i].vertexCount, 2);

    // Strips clipped against an empty clip, or taken from an empty subject, end up with no strips.
    const gdrPolygon none;
    ASSERT_TRUE(clipTriStrip(kAnd, framed, none, strips));
    EXPECT_EQ(strips.stripCount, 0);
    ASSERT_TRUE(clipTriStrip(kDiff, none, framed, strips));
    EXPECT_EQ(strips.stripCount, 0);
    // Removing x < 5 leaves a 5 by 10 part, 50, with the hole's 2 by 4 piece cut out, giving 42.
    ASSERT_TRUE(clipTriStrip(kDiff, framed, polygonOf({box(-1, -1, 5, 11)}), strips));
    EXPECT_NEAR(stripArea(strips), 42, 1e-9);
    // freeTriStrip releases the strips and resets count and pointer.
    freeTriStrip(strips);
    EXPECT_EQ(strips.stripCount, 0);
    EXPECT_EQ(strips.strips, nullptr);
}

// ---------------------------------------------------------------- text

class gdrPolygonClipperText : public ::testing::Test {
protected:
    // Paths are converted to bytes through gdrCodec for gdrFile's char-based open calls.
    QByteArray path(const char* name) const {
        return gdrCodec::fromUnicode(m_dir.filePath(QString::fromLatin1(name)));
    }
    // Writes the polygon through gdrFile, then reads the bytes back with QFile. writePolygon is
    // expected to return the number of contours written.
    QByteArray write(const gdrPolygon& p, bool withHoles) const {
        gdrFile file;
        EXPECT_TRUE(file.openWrite(path("out.txt").constData()));
        EXPECT_EQ(writePolygon(file, withHoles, p), p.contourCount);
        EXPECT_TRUE(file.closeFile());
        QFile back(m_dir.filePath(QStringLiteral("out.txt")));
        EXPECT_TRUE(back.open(QIODevice::ReadOnly));
        return back.readAll();
    }
    // Puts the given text into a file first, so readPolygon always reads from a real file; the
    // return value is its contour count, or -1.
    int32_t read(const QByteArray& text, bool withHoles, gdrPolygon& p) const {
        QFile file(m_dir.filePath(QStringLiteral("in.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        gdrFile in;
        EXPECT_TRUE(in.openRead(path("in.txt").constData()));
        return readPolygon(in, withHoles, p);
    }

    QTemporaryDir m_dir;
};

// Layout: contour count, vertex count, then one line per vertex with x and y, each printed with
// fifteen fraction digits and a leading space in place of a minus sign.
TEST_F(gdrPolygonClipperText, WritesFifteenFractionDigitsWithASignColumn) {
    const gdrPolygon triangle = polygonOf({{{0, 1.5}, {-2.25, 3}, {1e6, -0.125}}}, {1});
    // Large values keep all their integer digits rather than switching to exponent notation.
    EXPECT_EQ(write(triangle, false), QByteArray("1\n3\n"
                                                 " 0.000000000000000  1.500000000000000\n"
                                                 "-2.250000000000000  3.000000000000000\n"
                                                 " 1000000.000000000000000 -0.125000000000000\n"));
    // With hole flags requested, each contour's flag follows its vertex count.
    EXPECT_EQ(write(triangle, true).left(6), QByteArray("1\n3\n1\n"));
}

TEST_F(gdrPolygonClipperText, ReadsWhatItWrote) {
    const gdrPolygon framed = polygonOf({box(0, 0, 10, 10), box(3.5, 3, 7, 7.25)}, {0, 1});
    gdrPolygon back;
    // The written text, hole flags included, reads back as two contours with the inner box flagged
    // as a hole.
    ASSERT_EQ(read(write(framed, true), true, back), 2);
    EXPECT_EQ(back.holeFlags[1], 1);
    EXPECT_TRUE(sameCycle(ringOf(back, 1), box(3.5, 3, 7, 7.25)));

    // Any whitespace separates numbers, including tabs and CRLF; a leading plus sign and exponent
    // notation are accepted.
    ASSERT_EQ(read("1 3 +1 2\t-3e1 4\r\n5 6", false, back), 1);
    EXPECT_EQ(back.holeFlags[0], 0);
    EXPECT_TRUE(sameCycle(ringOf(back, 0), {{1, 2}, {-30, 4}, {5, 6}}));
    // A zero contour count succeeds with no contour array allocated.
    ASSERT_EQ(read("0\n", false, back), 0);
    EXPECT_EQ(back.contours, nullptr);
}

TEST_F(gdrPolygonClipperText, MalformedTextFailsAndLeavesThePolygonEmpty) {
    // Counts larger than the text can hold must be rejected before reading vertices, as must
    // values that do not fit and malformed numbers.
    const char* texts[] = {
        "",                           // nothing
        "x",                          // not a number
        "-1\n",                       // negative contour count
        "1\n-3\n",                    // negative vertex count
        "1\n3\n0 0\n1 1\n",           // ends early
        "2147483647\n3\n0 0 1 1 2 2", // a count the text does not hold
        "1\n2000000000\n0 0\n",       // the same for vertices
        "1\n2\n0 0\n1 1,5\n",         // a decimal comma
        "1\n2\n0 0\n1 ++1\n",         // a doubled sign
        "99999999999\n",              // out of range
    };
    for (const char* text : texts) {
        // Each polygon starts with one contour, so the test shows that a failed read clears it.
        gdrPolygon p = polygonOf({box(0, 0, 1, 1)});
        // Every malformed text gives -1 and leaves no contours.
        EXPECT_EQ(read(text, false, p), -1) << text;
        EXPECT_EQ(p.contourCount, 0) << text;
    }
}

} // namespace
