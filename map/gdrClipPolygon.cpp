/*
 * Holds a polygon of double-vertex contours whose arrays are either its own or lent from the three
 * packed vectors that setContours fills; m_packed tells which. Paths that free or append (clear,
 * addContour through ownPacked, the destructor, a move) first call forgetPacked or ownPacked, so
 * the polygon's own freeing and growing code does not act on the vectors' arrays. Point, span and
 * box tests cast a horizontal line and count edge crossings under the half-open rule of crosses.
 * boxInside goes through EdgeHeights, which caches the y range of each edge of contour 0 and can
 * sort edges into bands, and RowCrossings, which sorts the crossing x values for binary search.
 */
#include "map/gdrClipPolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Truncates towards zero into the int32 range (NaN gives 0).
int32_t toBound(double v) {
    // NaN is tested first because converting NaN to an integer is undefined behaviour.
    if (std::isnan(v))
        return 0;
    // Clamping before the cast keeps the conversion defined: 3e9 gives INT32_MAX, while -2.7
    // truncates to -2.
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

bool crosses(const gdrVertex& p, const gdrVertex& c, double t) {
    // Half-open in y: horizontal edges never cross, and at a vertex where the outline keeps rising
    // (edges 0..5 and 5..10, t = 5) only the upper edge counts, so the line meets the outline once
    // there.
    return std::min(p.y, c.y) <= t && t < std::max(p.y, c.y);
}

double crossingX(const gdrVertex& p, double cx, double cy, double t) {
    // Interpolates from (cx, cy) towards p; crosses has already rejected horizontal edges, so p.y
    // != cy. Example: p = (0,0), c = (10,10), t = 5 gives 10 + (-10)(-5)/(-10) = 5.
    return cx + (p.x - cx) * (t - cy) / (p.y - cy);
}

// Walks the edges (predecessor P to vertex C) of a contour that cross the
// line at height t; f gets P, C and the line.
template <class F> void forEachCrossing(const gdrContour& contour, double t, F f) {
    const int32_t n = contour.vertexCount;
    for (int32_t i = 0; i < n; ++i) {
        const gdrVertex& c = contour.vertices[i];
        // Vertex 0 pairs with the last vertex, so every contour is closed implicitly.
        const gdrVertex& p = contour.vertices[i == 0 ? n - 1 : i - 1];
        if (crosses(p, c, t))
            f(p, c);
    }
}

// The crossings at or right of hi of the line at t, or -1 when a crossing
// lies strictly between lo and hi.
int32_t crossingsRightOfSpan(const gdrContour& contour, double lo, double hi, double t) {
    int32_t count = 0;
    bool cut = false;
    forEachCrossing(contour, t, [&](const gdrVertex& p, const gdrVertex& c) {
        const double x = crossingX(p, c.x, c.y, t);
        // A crossing exactly at lo or hi does not cut; one exactly at hi counts as right of the
        // span, and one at or left of lo is ignored.
        if (lo < x && x < hi)
            cut = true;
        else if (x >= hi)
            ++count;
    });
    return cut ? -1 : count;
}

// Frees storage far larger than the next contents need: a polygon filled
// again with smaller shapes does not hold on to the largest it ever had.
template <class T> void keepBoundedStorage(std::vector<T>& storage, size_t needed) {
    constexpr size_t kSlack = 64;
    // Example: needed 10 frees a capacity of 100 (more than 84) but keeps 80; swapping with an
    // empty vector releases the buffer, and the caller's assign or resize allocates again.
    if (storage.capacity() > 2 * needed + kSlack)
        std::vector<T>().swap(storage);
}

} // namespace

// The base is moved first; the members are still default-initialised, with m_packed false, so the
// delegated assignment's forgetPacked does nothing.
gdrClipPolygon::gdrClipPolygon(gdrClipPolygon&& other) noexcept : gdrGeometry(std::move(other)) {
    *this = std::move(other);
}

gdrClipPolygon& gdrClipPolygon::operator=(gdrClipPolygon&& other) noexcept {
    if (this == &other)
        return *this;
    forgetPacked();
    m_bounds = other.m_bounds;
    // Moved vectors keep their buffers, which the moved polygon points into.
    m_polygon = std::move(other.m_polygon);
    m_open = std::move(other.m_open);
    // Clearing other's flag stops other from treating its polygon as lent.
    m_packed = std::exchange(other.m_packed, false);
    m_packedVertices = std::move(other.m_packedVertices);
    m_packedContours = std::move(other.m_packedContours);
    m_packedHoles = std::move(other.m_packedHoles);
    return *this;
}

gdrClipPolygon::~gdrClipPolygon() {
    forgetPacked();
}

void gdrClipPolygon::forgetPacked() {
    if (!m_packed)
        return;
    // Only the borrowed pointers go; the packed vectors keep their buffers for the next
    // setContours.
    m_polygon.contourCount = 0;
    m_polygon.contours = nullptr;
    m_polygon.holeFlags = nullptr;
    m_packed = false;
}

void gdrClipPolygon::ownPacked() {
    if (!m_packed)
        return;
    // Copies each lent contour with its hole flag into arrays the polygon owns, so later appends
    // grow its own storage and keep these contours.
    gdrPolygon own;
    for (int32_t i = 0; i < m_polygon.contourCount; ++i)
        appendContour(own, m_polygon.contours[i], m_polygon.holeFlags[i]);
    forgetPacked();
    m_polygon = std::move(own);
}

bool gdrClipPolygon::clear() {
    forgetPacked();
    freePolygon(m_polygon);
    m_open.clear();
    return true;
}

void gdrClipPolygon::setContours(const std::vector<gdrVertex>& vertices,
                                 const std::vector<int32_t>& ends) {
    // clear frees any owned contours and drops a previous lending before the vectors are refilled.
    clear();
    keepBoundedStorage(m_packedVertices, vertices.size());
    keepBoundedStorage(m_packedContours, ends.size());
    keepBoundedStorage(m_packedHoles, ends.size());
    m_packedVertices.assign(vertices.begin(), vertices.end());
    m_packedContours.resize(ends.size());
    // Every packed contour is an outer contour (hole flag 0).
    m_packedHoles.assign(ends.size(), 0);
    int32_t start = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        // Example: ends {3, 7} make contour 0 vertices 0..2 (3 of them) and contour 1 vertices
        // 3..6 (4). The pointers stay valid because m_packedVertices is not resized after this.
        m_packedContours[i] = {ends[i] - start, m_packedVertices.data() + start};
        start = ends[i];
    }
    m_polygon.contourCount = int32_t(ends.size());
    m_polygon.contours = m_packedContours.data();
    m_polygon.holeFlags = m_packedHoles.data();
    m_packed = true;
}

void gdrClipPolygon::updateBounds() {
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool any = false;
    for (int32_t i = 0; i < m_polygon.contourCount; ++i) {
        const gdrContour& c = m_polygon.contours[i];
        for (int32_t j = 0; j < c.vertexCount; ++j) {
            const gdrVertex& v = c.vertices[j];
            if (std::isnan(v.x) || std::isnan(v.y))
                continue;
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
            any = true;
        }
    }
    // Without a finite vertex the bounds keep their old value.
    if (any)
        m_bounds.setCorners(toBound(minX), toBound(minY), toBound(maxX), toBound(maxY));
}

bool gdrClipPolygon::setRect(double x1, double y1, double x2, double y2) {
    clear();
    // The corners live on the stack; appendContour stores a copy.
    gdrVertex corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    return appendContour(m_polygon, {4, corners}, 0);
}

bool gdrClipPolygon::closeContour() {
    // An empty open contour adds nothing and reports true.
    const bool ok = addContour(m_open);
    m_open.clear();
    return ok;
}

bool gdrClipPolygon::addContour(const std::vector<gdrVertex>& vertices) {
    if (vertices.empty())
        return true;
    // Lent contours are copied first so the appended one joins them instead of replacing them.
    ownPacked();
    // appendContour only reads the contour it copies.
    return vertices.size() <= size_t(std::numeric_limits<int32_t>::max()) &&
           appendContour(m_polygon,
                         {int32_t(vertices.size()), const_cast<gdrVertex*>(vertices.data())}, 0);
}

gdrClipPolygon::Overlap gdrClipPolygon::intersect(const gdrClipPolygon& other,
                                                  gdrClipPolygon& result) const {
    gdrPolygon clipped;
    // The operands are clipped into a local before result is cleared, which lets result be this or
    // other.
    const bool done = clipPolygons(gdrClipOp::Intersection, m_polygon, other.m_polygon, clipped);
    result.clear();
    result.m_polygon = std::move(clipped);
    if (!done)
        return Overlap::GaveUp;
    return result.m_polygon.contourCount > 0 ? Overlap::Some : Overlap::None;
}

int32_t gdrClipPolygon::vertexCount(int32_t contour) const {
    if (contour < 0 || contour >= m_polygon.contourCount)
        return -1;
    return m_polygon.contours[contour].vertexCount;
}

const gdrVertex* gdrClipPolygon::vertices(int32_t contour, int32_t vertex) const {
    // An invalid contour gives n = -1, so every vertex index fails and null is returned.
    const int32_t n = vertexCount(contour);
    if (vertex < 0 || vertex >= n)
        return nullptr;
    return m_polygon.contours[contour].vertices + vertex;
}

bool gdrClipPolygon::contourBounds(int32_t contour, double& minX, double& maxX, double& minY,
                                   double& maxY) const {
    const int32_t n = vertexCount(contour);
    if (n < 0)
        return false;
    // With zero vertices this still returns true, leaving min above max.
    minX = minY = 1e308;
    maxX = maxY = -1e308;
    const gdrVertex* v = m_polygon.contours[contour].vertices;
    for (int32_t j = 0; j < n; ++j) {
        minX = std::min(minX, v[j].x);
        maxX = std::max(maxX, v[j].x);
        minY = std::min(minY, v[j].y);
        maxY = std::max(maxY, v[j].y);
    }
    return true;
}

bool gdrClipPolygon::translate(double dx, double dy) {
    if (m_polygon.contourCount == 0)
        return false;
    for (int32_t i = 0; i < m_polygon.contourCount; ++i) {
        gdrContour& c = m_polygon.contours[i];
        for (int32_t j = 0; j < c.vertexCount; ++j) {
            c.vertices[j].x += dx;
            c.vertices[j].y += dy;
        }
    }
    return true;
}

bool gdrClipPolygon::hasVertex(double x, double y) const {
    for (int32_t i = 0; i < m_polygon.contourCount; ++i) {
        const gdrContour& c = m_polygon.contours[i];
        for (int32_t j = 0; j < c.vertexCount; ++j) {
            // Exact floating-point equality; a nearby vertex does not match.
            if (c.vertices[j].x == x && c.vertices[j].y == y)
                return true;
        }
    }
    return false;
}

// Each contour is tested on its own by counting crossings strictly right of x. Example: square
// 0..10 and point (5,5) give one crossing at x = 10, odd, so inside.
int32_t gdrClipPolygon::contourAt(double x, double y) const {
    for (int32_t i = 0; i < m_polygon.contourCount; ++i) {
        int32_t right = 0;
        forEachCrossing(m_polygon.contours[i], y, [&](const gdrVertex& p, const gdrVertex& c) {
            if (crossingX(p, c.x, c.y, y) > x)
                ++right;
        });
        if (right % 2 == 1)
            return i;
    }
    return -1;
}

int32_t gdrClipPolygon::spanInside(double x1, double y, double x2) const {
    if (m_polygon.contourCount == 0)
        return -1;
    const int32_t count =
        crossingsRightOfSpan(m_polygon.contours[0], std::min(x1, x2), std::max(x1, x2), y);
    // A cut returns -1, and -1 % 2 is -1 in C++, so a cut span fails the odd test.
    return count > 0 && count % 2 == 1 ? 0 : -1;
}

int32_t gdrClipPolygon::boxInside(double x1, double y1, double x2, double y2) const {
    const double lo = std::min(x1, x2);
    const double hi = std::max(x1, x2);
    // No bands are set here, so each take scans every edge of contour 0.
    const EdgeHeights edges(*this);
    RowCrossings row;
    // The lower-y side is tested first, and a failure returns before the second take.
    row.take(edges, y1);
    if (!row.holdsSpan(lo, hi))
        return -1;
    row.take(edges, y2);
    return row.holdsSpan(lo, hi) ? 0 : -1;
}

gdrClipPolygon::EdgeHeights::EdgeHeights(const gdrClipPolygon& polygon) : m_polygon(&polygon) {
    if (polygon.m_polygon.contourCount == 0)
        return;
    const gdrContour& contour = polygon.m_polygon.contours[0];
    m_low.resize(size_t(contour.vertexCount));
    m_high.resize(size_t(contour.vertexCount));
    for (int32_t i = 0; i < contour.vertexCount; ++i) {
        const gdrVertex& c = contour.vertices[i];
        const gdrVertex& p = contour.vertices[i == 0 ? contour.vertexCount - 1 : i - 1];
        m_low[size_t(i)] = std::min(p.y, c.y);
        m_high[size_t(i)] = std::max(p.y, c.y);
    }
}

void gdrClipPolygon::EdgeHeights::band(int32_t firstRow, int32_t bandHeight, int32_t bandCount) {
    m_bandStart.clear();
    m_bandEdges.clear();
    // Invalid arguments leave no bands, and bandOf then returns -1 for every height.
    if (bandHeight < 1 || bandCount < 1 || bandCount > kMaxBands)
        return;
    m_firstRow = firstRow;
    m_bandHeight = bandHeight;
    // The bands an edge reaches: from its lower end's to its upper end's.
    const auto bandsOf = [&](size_t edge, int64_t& first, int64_t& last) {
        // Example: firstRow 100, bandHeight 10 and an edge spanning y 105..127 give low 0 and high
        // 2, so bands 0 to 2.
        const double low = std::floor((m_low[edge] - firstRow) / bandHeight);
        const double high = std::floor((m_high[edge] - firstRow) / bandHeight);
        if (!(low <= high) || high < 0 || low >= bandCount) // NaN reaches none
            return false;
        first = low < 0 ? 0 : int64_t(low);
        last = high >= bandCount ? bandCount - 1 : int64_t(high);
        return true;
    };
    // Counting sort: counts[b + 1] counts the edges of band b, and the prefix sums then make
    // counts[b] the start of band b in m_bandEdges.
    std::vector<int32_t> counts(size_t(bandCount) + 1, 0);
    for (size_t edge = 0; edge < m_low.size(); ++edge) {
        int64_t first = 0;
        int64_t last = 0;
        if (bandsOf(edge, first, last))
            for (int64_t b = first; b <= last; ++b)
                ++counts[size_t(b) + 1];
    }
    for (size_t b = 1; b < counts.size(); ++b)
        counts[b] += counts[b - 1];
    m_bandStart = counts;
    m_bandEdges.resize(size_t(counts.back()));
    for (size_t edge = 0; edge < m_low.size(); ++edge) {
        int64_t first = 0;
        int64_t last = 0;
        if (bandsOf(edge, first, last))
            for (int64_t b = first; b <= last; ++b)
                m_bandEdges[size_t(counts[size_t(b)]++)] = int32_t(edge);
    }
}

int32_t gdrClipPolygon::EdgeHeights::bandOf(double t) const {
    if (m_bandStart.empty())
        return -1;
    const double b = std::floor((t - m_firstRow) / m_bandHeight);
    // m_bandStart holds bandCount + 1 entries, so this bound is bandCount.
    return b >= 0 && b < double(m_bandStart.size() - 1) ? int32_t(b) : -1;
}

void gdrClipPolygon::RowCrossings::add(const gdrClipPolygon& polygon, const gdrVertex& p,
                                       const gdrVertex& c, double t) {
    const gdrRect& limits = polygon.m_bounds;
    double cx = c.x < limits.left() ? limits.left() : c.x;
    cx = cx > limits.right() ? limits.right() : cx;
    const double x = crossingX(p, cx, c.y, t);
    if (!std::isnan(x)) // a crossing nowhere cuts no span and counts nowhere
        m_xs.push_back(x);
}

void gdrClipPolygon::RowCrossings::take(const EdgeHeights& edges, double t) {
    m_xs.clear();
    const gdrClipPolygon& polygon = *edges.m_polygon;
    const auto n = int32_t(edges.m_low.size());
    // The test of crosses, on the heights taken once.
    const auto test = [&](int32_t i) {
        if (edges.m_low[size_t(i)] <= t && t < edges.m_high[size_t(i)]) {
            const gdrVertex* vertices = polygon.m_polygon.contours[0].vertices;
            add(polygon, vertices[i == 0 ? n - 1 : i - 1], vertices[i], t);
        }
    };
    // A band lists every edge whose y range reaches it, so scanning only its edges finds the same
    // crossings as the full scan.
    if (const int32_t band = edges.bandOf(t); band >= 0) {
        for (int32_t e = edges.m_bandStart[size_t(band)]; e < edges.m_bandStart[size_t(band) + 1];
             ++e)
            test(edges.m_bandEdges[size_t(e)]);
    } else {
        for (int32_t i = 0; i < n; ++i)
            test(i);
    }
    // Sorted so that holdsSpan can search it in logarithmic time.
    std::sort(m_xs.begin(), m_xs.end());
}

bool gdrClipPolygon::RowCrossings::holdsSpan(double lo, double hi) const {
    // The first crossing strictly right of lo cuts the span if it lies left of hi, which matches
    // crossingsRightOfSpan.
    const auto firstRightOfLo = std::upper_bound(m_xs.begin(), m_xs.end(), lo);
    if (firstRightOfLo != m_xs.end() && *firstRightOfLo < hi)
        return false;
    // Counts the crossings at or right of hi. Example: xs {0, 10}, lo 3 and hi 5 give no cut and
    // one crossing to the right, so inside.
    const auto atOrRight = m_xs.end() - std::lower_bound(m_xs.begin(), m_xs.end(), hi);
    return atOrRight % 2 == 1;
}
