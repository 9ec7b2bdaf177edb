/*
 * Tests the clip polygon: collecting and closing contours vertex by vertex, adding or setting
 * whole contours, moving, bounds, point and span containment, and intersection. Each test builds
 * polygons through addContour, setRect or setContours and reads them back through contourOf and
 * the query methods, so those helpers underlie every assertion. Bounds are separate state that
 * only setBounds and updateBounds change, while intersect and translate leave them as they were,
 * and several tests rely on this. Containment cases sit on edges and vertices to pin down which
 * crossings count.
 */
#include "map/gdrClipPolygon.h"

#include "map/gdrDrawItem.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// A failed ASSERT_TRUE returns only from this helper, so the calling test goes on with whatever
// was added.
void addContour(gdrClipPolygon& p, const std::vector<gdrVertex>& vertices) {
    for (const gdrVertex& v : vertices)
        p.addVertex(v.x, v.y);
    ASSERT_TRUE(p.closeContour());
}

// An invalid index makes vertexCount answer -1, so the vector comes back empty.
std::vector<gdrVertex> contourOf(const gdrClipPolygon& p, int32_t i) {
    std::vector<gdrVertex> out;
    for (int32_t j = 0; j < p.vertexCount(i); ++j)
        out.push_back(*p.vertices(i, j));
    return out;
}

gdrRect rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    gdrRect out;
    out.setCorners(l, t, r, b);
    return out;
}

void expectBounds(const gdrClipPolygon& p, int32_t l, int32_t t, int32_t r, int32_t b) {
    EXPECT_EQ(p.bounds().left(), l);
    EXPECT_EQ(p.bounds().top(), t);
    EXPECT_EQ(p.bounds().right(), r);
    EXPECT_EQ(p.bounds().bottom(), b);
}

// With no contours, every index is out of range: counts answer -1, pointers are null, tests are
// false and containment answers -1. contourBounds leaves its outputs alone (minX stays 7), and
// updateBounds keeps the bounds that were set.
TEST(gdrClipPolygon, WithoutContoursEveryQueryAnswersNone) {
    gdrClipPolygon p;
    p.setBounds(rect(1, 2, 3, 4));
    p.updateBounds();
    expectBounds(p, 1, 2, 3, 4);
    double minX = 7, maxX = 7, minY = 7, maxY = 7;
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.vertexCount(0), -1);
    EXPECT_EQ(p.vertices(0, 0), nullptr);
    EXPECT_FALSE(p.contourBounds(0, minX, maxX, minY, maxY));
    EXPECT_EQ(minX, 7);
    EXPECT_FALSE(p.translate(1, 1));
    EXPECT_EQ(p.contourAt(0, 0), -1);
    EXPECT_EQ(p.spanInside(0, 0, 1), -1);
    EXPECT_EQ(p.boxInside(0, 0, 1, 1), -1);
    EXPECT_FALSE(p.hasVertex(0, 0));
}

TEST(gdrClipPolygon, ContoursAreCollectedAndClosed) {
    gdrClipPolygon p;
    EXPECT_TRUE(p.closeContour()); // nothing open: nothing added
    EXPECT_TRUE(p.isEmpty());
    addContour(p, {{0, 0}, {4, 0}, {0, 3}});
    // A discarded open contour leaves no trace, so 9,9 is never found below.
    p.addVertex(9, 9);
    p.discardOpenContour();
    // A single vertex is accepted as a whole contour.
    addContour(p, {{5, 5}});
    ASSERT_EQ(p.contourCount(), 2);
    EXPECT_EQ(p.vertexCount(0), 3);
    EXPECT_EQ(p.vertexCount(1), 1);
    EXPECT_EQ(p.vertexCount(2), -1);
    EXPECT_EQ(p.vertexCount(-1), -1);
    EXPECT_EQ(p.vertices(0, 3), nullptr);
    EXPECT_EQ(p.vertices(0, 1)->x, 4);
    EXPECT_EQ(p.polygon().holeFlags[1], 0);
    EXPECT_TRUE(p.hasVertex(4, 0));
    // hasVertex matches exact coordinates; an offset of 1e-7 already misses.
    EXPECT_FALSE(p.hasVertex(4, 0.0000001));
    EXPECT_FALSE(p.hasVertex(9, 9));

    // setRect replaces all contours with one, corners in the order left-top, right-top,
    // right-bottom, left-bottom.
    ASSERT_TRUE(p.setRect(1, 2, 3, 4));
    ASSERT_EQ(p.contourCount(), 1);
    const std::vector<gdrVertex> corners = contourOf(p, 0);
    const gdrVertex expected[] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(corners[i].x == expected[i].x && corners[i].y == expected[i].y) << i;

    // clear drops the open contour too, so the close that follows adds nothing.
    p.addVertex(1, 1);
    EXPECT_TRUE(p.clear());
    EXPECT_TRUE(p.closeContour());
    EXPECT_TRUE(p.isEmpty());
}

// addContour keeps a copy: changing collected[0] to 9,9 afterwards never reaches the polygon, and
// the move carries both the contours and the bounds.
TEST(gdrClipPolygon, AddedContoursAreCopiesAndSurviveAMove) {
    gdrClipPolygon p;
    std::vector<gdrVertex> collected;
    EXPECT_TRUE(p.addContour(collected)); // nothing collected: nothing added
    EXPECT_TRUE(p.isEmpty());
    collected = {{0, 0}, {4, 0}, {0, 3}};
    ASSERT_TRUE(p.addContour(collected));
    collected = {{7, 7}};
    ASSERT_TRUE(p.addContour(collected));
    collected[0] = {9, 9};
    p.setBounds(rect(0, 0, 7, 7));

    const gdrClipPolygon moved(std::move(p));
    ASSERT_EQ(moved.contourCount(), 2);
    EXPECT_EQ(moved.vertexCount(0), 3);
    EXPECT_EQ(moved.vertices(0, 1)->x, 4);
    EXPECT_TRUE(moved.hasVertex(7, 7));
    EXPECT_FALSE(moved.hasVertex(9, 9));
    expectBounds(moved, 0, 0, 7, 7);
}

// Contours set together, in storage the polygon keeps, answer as added ones
// do, and stay right through everything else a polygon goes through: more
// contours added, moves, an intersection into itself, a second set.
TEST(gdrClipPolygon, ContoursSetTogetherActAsAddedOnes) {
    // Two contours in one array: ends holds exclusive end indices, so 0..4 is the rectangle and
    // 4..7 the triangle.
    const std::vector<gdrVertex> vertices = {{0, 0},   {10, 0},  {10, 8}, {0, 8},
                                             {20, 20}, {30, 20}, {25, 30}};
    const std::vector<int32_t> ends = {4, 7};
    gdrClipPolygon added;
    addContour(added, {vertices.begin(), vertices.begin() + 4});
    addContour(added, {vertices.begin() + 4, vertices.end()});
    gdrClipPolygon addedTwo;
    addContour(addedTwo, {vertices.begin(), vertices.begin() + 4});
    addContour(addedTwo, {vertices.begin() + 4, vertices.end()});
    gdrClipPolygon set;
    addContour(set, {{99, 99}, {98, 98}}); // replaced
    set.setContours(vertices, ends);
    // Probes lie inside the rectangle, inside the triangle and in neither.
    const auto expectSame = [](const gdrClipPolygon& a, const gdrClipPolygon& b) {
        ASSERT_EQ(a.contourCount(), b.contourCount());
        for (int32_t c = 0; c < a.contourCount(); ++c) {
            const std::vector<gdrVertex> va = contourOf(a, c);
            const std::vector<gdrVertex> vb = contourOf(b, c);
            ASSERT_EQ(va.size(), vb.size()) << c;
            for (size_t v = 0; v < va.size(); ++v)
                EXPECT_TRUE(va[v].x == vb[v].x && va[v].y == vb[v].y) << c << " " << v;
            EXPECT_EQ(a.polygon().holeFlags[c], b.polygon().holeFlags[c]);
        }
        for (const gdrVertex& probe : {gdrVertex{5, 4}, gdrVertex{25, 24}, gdrVertex{15, 15}})
            EXPECT_EQ(a.contourAt(probe.x, probe.y), b.contourAt(probe.x, probe.y));
    };
    expectSame(set, added);

    // Adding after setContours must extend the set contours just as it extends added ones.
    addContour(added, {{40, 40}, {50, 40}, {45, 50}});
    addContour(set, {{40, 40}, {50, 40}, {45, 50}});
    expectSame(set, added);

    gdrClipPolygon packed;
    packed.setContours(vertices, ends);
    gdrClipPolygon moved(std::move(packed));
    gdrClipPolygon assigned;
    assigned.setContours({{1, 1}, {2, 2}, {1, 2}}, {3});
    // Move-assigning over a polygon with its own set contours must leave only the moved-in ones.
    assigned = std::move(moved);
    expectSame(assigned, addedTwo);

    gdrClipPolygon tile;
    ASSERT_TRUE(tile.setRect(0, 0, 5, 5));
    // The polygon serves as operand and result at once: the rectangle is cut to the 5 by 5 tile
    // and the triangle, wholly outside it, is dropped, the same as cutting the rectangle alone.
    ASSERT_EQ(assigned.intersect(tile, assigned), gdrClipPolygon::Overlap::Some);
    gdrClipPolygon expected;
    addContour(expected, {{0, 0}, {10, 0}, {10, 8}, {0, 8}});
    ASSERT_EQ(expected.intersect(tile, expected), gdrClipPolygon::Overlap::Some);
    expectSame(assigned, expected);

    // A second set into the same storage, smaller and then larger.
    gdrClipPolygon again;
    again.setContours(vertices, ends);
    again.setContours({{3, 3}, {6, 3}, {3, 6}}, {3});
    gdrClipPolygon triangle;
    addContour(triangle, {{3, 3}, {6, 3}, {3, 6}});
    expectSame(again, triangle);
    again.setContours(vertices, ends);
    expectSame(again, addedTwo);
}

// The apex at y 20 lies outside the 10 by 10 tile, so the cut replaces it with two vertices on y
// 10, which makes four vertices.
TEST(gdrClipPolygon, IntersectCutsATriangleAtTheTileEdge) {
    gdrClipPolygon tile;
    ASSERT_TRUE(tile.setRect(0, 0, 10, 10));
    gdrClipPolygon triangle;
    addContour(triangle, {{2, 2}, {8, 2}, {5, 20}});
    gdrClipPolygon result;
    ASSERT_EQ(tile.intersect(triangle, result), gdrClipPolygon::Overlap::Some);
    ASSERT_EQ(result.contourCount(), 1);
    ASSERT_EQ(result.vertexCount(0), 4);
    int32_t onEdge = 0;
    for (const gdrVertex& v : contourOf(result, 0))
        onEdge += v.y == 10;
    EXPECT_EQ(onEdge, 2);
    EXPECT_TRUE(result.hasVertex(2, 2) && result.hasVertex(8, 2));
    expectBounds(result, 0, 0, 0, 0); // not updated by intersect
    result.updateBounds();
    expectBounds(result, 2, 2, 8, 10);
    // The operands are unchanged.
    EXPECT_EQ(tile.vertexCount(0), 4);
    EXPECT_EQ(triangle.vertexCount(0), 3);
}

TEST(gdrClipPolygon, IntersectWithoutOverlapIsEmptyAndMayReuseAnOperand) {
    gdrClipPolygon a;
    gdrClipPolygon far;
    ASSERT_TRUE(a.setRect(0, 0, 10, 10));
    ASSERT_TRUE(far.setRect(20, 20, 30, 30));
    gdrClipPolygon result;
    ASSERT_TRUE(result.setRect(0, 0, 1, 1));
    // A result that held a rectangle is emptied when the operands do not overlap.
    EXPECT_EQ(a.intersect(far, result), gdrClipPolygon::Overlap::None);
    EXPECT_TRUE(result.isEmpty());

    gdrClipPolygon b;
    ASSERT_TRUE(b.setRect(5, -5, 15, 5));
    // Here a is both operand and result and is overwritten with its overlap with b, which is 5,0
    // to 10,5.
    EXPECT_EQ(a.intersect(b, a), gdrClipPolygon::Overlap::Some);
    a.updateBounds();
    expectBounds(a, 5, 0, 10, 5);
}

// Edges crossing more often than the clipper allows are a give-up, not
// "no overlap".
TEST(gdrClipPolygon, IntersectTellsAGiveUpFromNoOverlap) {
    gdrClipPolygon zigzag;
    // The vertices alternate between y 0 and y 1 with x running in opposite directions, so the
    // contour's diagonals cross one another many times.
    const int32_t k = 900;
    for (int32_t i = 0; i < k; ++i) {
        zigzag.addVertex(i, 0);
        zigzag.addVertex(k - 0.5 - i, 1);
    }
    ASSERT_TRUE(zigzag.closeContour());
    gdrClipPolygon box;
    ASSERT_TRUE(box.setRect(-1, -1, 5000, 2));
    gdrClipPolygon result;
    EXPECT_EQ(zigzag.intersect(box, result), gdrClipPolygon::Overlap::GaveUp);
    // A give-up also leaves the result empty.
    EXPECT_TRUE(result.isEmpty());
}

TEST(gdrClipPolygon, BoundsTruncateAndStayInRange) {
    gdrClipPolygon p;
    addContour(p, {{-1.5, 2.7}, {3.9, -0.2}, {0, 1}});
    addContour(p, {{std::numeric_limits<double>::quiet_NaN(), 1}, {2, 2}});
    p.updateBounds();
    // Bounds truncate toward zero: -1.5 gives -1, 3.9 gives 3, -0.2 gives 0 and 2.7 gives 2. The
    // NaN x leaves them unchanged, and width is right minus left.
    expectBounds(p, -1, 0, 3, 2);
    EXPECT_EQ(p.bounds().width(), 4);

    double minX, maxX, minY, maxY;
    // contourBounds reports one contour's raw doubles, without truncation.
    ASSERT_TRUE(p.contourBounds(0, minX, maxX, minY, maxY));
    EXPECT_EQ(minX, -1.5);
    EXPECT_EQ(maxX, 3.9);
    EXPECT_EQ(minY, -0.2);
    EXPECT_EQ(maxY, 2.7);

    ASSERT_TRUE(p.translate(1e12, -1e12));
    expectBounds(p, -1, 0, 3, 2); // translate leaves the bounds
    p.updateBounds();
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int32_t small = std::numeric_limits<int32_t>::min();
    // After the shift, every x lies past int32's maximum and every y past its minimum, so each
    // bound is held there and left equals right, top equals bottom.
    expectBounds(p, big, small, big, small);
}

TEST(gdrClipPolygon, ContourAtTakesTheFirstContourHoldingThePoint) {
    gdrClipPolygon p;
    addContour(p, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    addContour(p, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}); // an inner ring drawn as outer
    addContour(p, {{20, 0}, {30, 0}, {25, 10}});
    struct Case {
        double x, y;
        int32_t contour;
    };
    // Point 5,5 lies in contours 0 and 1, and the lower index wins; -1,5 sees two crossings to its
    // right, an even count, so it is outside.
    const Case cases[] = {
        {5, 5, 0},   {1, 1, 0},   {25, 2, 2},
        {15, 5, -1}, {-1, 5, -1}, {5, 0, 0}, // the line through an edge's smaller y crosses it
        {5, 10, -1},                         // the line through its larger y does not
        {10, 5, -1},                         // crossings strictly right of the point count
        {0, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.contourAt(c.x, c.y), c.contour) << c.x << "," << c.y;
}

// Only contour 0 is consulted: 0 means wholly inside it and -1 anything else, as the case inside
// contour 1 shows.
TEST(gdrClipPolygon, SpansAndBoxesInsideContourZero) {
    gdrClipPolygon p;
    addContour(p, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    addContour(p, {{20, 0}, {30, 0}, {30, 10}}); // never tested
    p.updateBounds();
    struct Case {
        double x1, y1, x2, y2;
        int32_t span; // of (x1, y1) to (x2, y1)
        int32_t box;
    };
    const Case cases[] = {
        {2, 2, 8, 8, 0, 0},     // wholly inside
        {8, 2, 2, 8, 0, 0},     // corners in any order
        {5, 2, 15, 8, -1, -1},  // straddles the right edge
        {-5, 2, 5, 8, -1, -1},  // straddles the left edge
        {12, 2, 15, 8, -1, -1}, // right of the contour
        {-5, 2, -2, 8, -1, -1}, // left of it: two crossings right
        {2, 5, 8, 12, 0, -1},   // the bottom line leaves it
        {22, 2, 24, 3, -1, -1}, // inside contour 1 only
        {2, 0, 8, 10, 0, -1},   // bottom line on the upper edge: no crossing
    };
    for (const Case& c : cases) {
        // The span runs from x1 to x2 at height y1, while the box spans both corners.
        EXPECT_EQ(p.spanInside(c.x1, c.y1, c.x2), c.span) << c.x1 << "," << c.y1;
        EXPECT_EQ(p.boxInside(c.x1, c.y1, c.x2, c.y2), c.box) << c.x1 << "," << c.y1;
    }
}

// Projected polygons keep vertices beyond their screen-clamped bounds; the
// box test measures those edges with x held to the bounds.
TEST(gdrClipPolygon, BoxTestHoldsVertexXToTheBounds) {
    gdrClipPolygon p;
    addContour(p, {{0, 0}, {100, 0}, {100, 10}, {0, 10}});
    p.setBounds(rect(0, 0, 50, 10));
    // The span test uses the true vertices out to x 100, but the box test holds edges at x 50, so
    // 80..90 is outside and 20..30 stays inside.
    EXPECT_EQ(p.spanInside(80, 4, 90), 0);
    EXPECT_EQ(p.boxInside(80, 4, 90, 6), -1);
    EXPECT_EQ(p.boxInside(20, 4, 30, 6), 0);
}

// A label search tests many spans at one height against the crossings taken
// once: every answer must be the one-span test's.
TEST(gdrClipPolygon, RowCrossingsAnswerEverySpanAsTheSpanTestDoes) {
    gdrClipPolygon comb;
    std::vector<gdrVertex> teeth = {{0, 0}, {40, 0}};
    // Each pass cuts a wedge 2 wide at the top whose tip reaches down to y 6.5, giving five wedges
    // between x 40 and x 3, so heights between 6.5 and 19.5 cross slanted edges.
    for (double x = 40; x > 0; x -= 8)
        teeth.insert(teeth.end(), {{x, 19.5}, {x - 3, 19.5}, {x - 4, 6.5}, {x - 5, 19.5}});
    addContour(comb, teeth);
    comb.setBounds(rect(0, 0, 40, 20));
    // Without bands, with bands of one and of three rows from row 2 on
    // (heights outside them test every edge).
    const struct {
        int32_t firstRow, bandHeight, bandCount;
    } bandings[] = {{0, 0, 0}, {2, 1, 18}, {2, 3, 6}};
    for (const auto& banding : bandings) {
        gdrClipPolygon::EdgeHeights edges(comb);
        // Both bandings span 18 rows from row 2, so heights -1 and 0 fall outside the bands.
        edges.band(banding.firstRow, banding.bandHeight, banding.bandCount);
        gdrClipPolygon::RowCrossings row;
        int32_t inside = 0;
        // The heights include the wedge tips at 6.5, the top at 19.5 and the body edges at 0 and
        // 20, where the edge-end rules decide.
        for (double y : {-1.0, 0.0, 2.0, 3.0, 6.0, 6.5, 6.75, 10.5, 19.0, 19.25, 19.5, 20.0}) {
            // Crossings are gathered once per height, and holdsSpan then answers every lo..hi pair
            // from them.
            row.take(edges, y);
            for (double lo = -2; lo <= 42; lo += 0.5)
                for (double hi = lo; hi <= 42; hi += 1.5) {
                    const bool span = comb.spanInside(lo, y, hi) == 0;
                    ASSERT_EQ(row.holdsSpan(lo, hi), span)
                        << lo << ".." << hi << " at " << y << ", bands of " << banding.bandHeight;
                    inside += span ? 1 : 0;
                }
        }
        EXPECT_GT(inside, 100); // the table reaches inside and outside
    }
}

TEST(gdrClipPolygon, DrawItemsCompareTheirPolygonsByBoundsArea) {
    gdrDrawItem big, small;
    auto a = std::make_unique<gdrClipPolygon>();
    ASSERT_TRUE(a->setRect(0, 0, 100000, 100000));
    a->updateBounds();
    auto b = std::make_unique<gdrClipPolygon>();
    ASSERT_TRUE(b->setRect(0, 0, 3, 3));
    b->updateBounds();
    big.geometry = std::move(a);
    small.geometry = std::move(b);
    // Both comparisons answer -1 when the first polygon has the larger bounds area, which is why
    // both polygons are given updated bounds.
    EXPECT_EQ(compareDrawItemsByArea(&big, &small), -1);
    EXPECT_EQ(big.geometry->compareGeometryArea(*small.geometry), -1);
    EXPECT_FALSE(big.geometry->isEmpty());
    // clear returns true and empties a polygon that setRect built.
    EXPECT_TRUE(big.geometry->clear());
    EXPECT_TRUE(big.geometry->isEmpty());
}

} // namespace
