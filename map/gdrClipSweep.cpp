#include "map/gdrClipSweep.h"

#include <algorithm>
#include <cmath>

namespace {

// A total order on doubles with NaN above everything, so that sorting never
// sees an inconsistent comparison.
bool orderedBefore(double a, double b) {
    if (std::isnan(b))
        return !std::isnan(a);
    return a < b;
}

struct Box {
    double minX, maxX, minY, maxY;
    bool overlaps(const Box& o) const {
        return !(maxX < o.minX || minX > o.maxX || maxY < o.minY || minY > o.maxY);
    }
};

// False for a contour without vertices or with a coordinate that is not a
// finite number: such a contour bounds no area the sweep can follow.
bool contourBox(const gdrContour& contour, Box& box) {
    if (contour.vertexCount <= 0 || !contour.vertices)
        return false;
    box = {contour.vertices[0].x, contour.vertices[0].x, contour.vertices[0].y,
           contour.vertices[0].y};
    for (int32_t i = 0; i < contour.vertexCount; ++i) {
        const gdrVertex& v = contour.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return false;
        box.minX = std::min(box.minX, v.x);
        box.maxX = std::max(box.maxX, v.x);
        box.minY = std::min(box.minY, v.y);
        box.maxY = std::max(box.maxY, v.y);
    }
    return true;
}

struct ContourBoxes {
    std::vector<Box> boxes;
    std::vector<bool> valid;

    explicit ContourBoxes(const gdrPolygon& polygon)
        : boxes(polygon.contours ? size_t(std::max(polygon.contourCount, 0)) : 0),
          valid(boxes.size()) {
        for (size_t i = 0; i < boxes.size(); ++i)
            valid[i] = contourBox(polygon.contours[i], boxes[i]);
    }
    bool anyOverlaps(const Box& box) const {
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (valid[i] && boxes[i].overlaps(box))
                return true;
        }
        return false;
    }
};

size_t vertexTotal(const gdrPolygon& polygon, const std::vector<bool>& takes) {
    size_t total = 0;
    for (size_t i = 0; i < takes.size(); ++i) {
        if (takes[i])
            total += size_t(polygon.contours[i].vertexCount);
    }
    return total;
}

} // namespace

gdrClipSweep::gdrClipSweep(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip)
    : m_difference(op == gdrClipOp::Difference) {
    std::vector<bool> subjectTakes;
    std::vector<bool> clipTakes;
    selectContours(subject, clip, subjectTakes, clipTakes);
    // Every edge of a bound is one contour edge, so the vertex total bounds
    // the edge count and the array never moves while bounds link into it.
    m_edges.reserve(vertexTotal(subject, subjectTakes) + vertexTotal(clip, clipTakes));
    buildBounds(subject, subjectTakes, kSubject);
    buildBounds(clip, clipTakes, kClip);

    std::stable_sort(m_bounds.begin(), m_bounds.end(), [](const Bound& a, const Bound& b) {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return orderedBefore(a.dx, b.dx);
    });
    std::sort(m_beams.begin(), m_beams.end());
    m_beams.erase(std::unique(m_beams.begin(), m_beams.end()), m_beams.end());
}

// Contours whose box meets no contour of the other operand cannot change the
// result of an intersection and are left out before any edge is built. A
// difference keeps every subject contour: the part of it that meets no clip
// contour is part of the result.
void gdrClipSweep::selectContours(const gdrPolygon& subject, const gdrPolygon& clip,
                                  std::vector<bool>& subjectTakes,
                                  std::vector<bool>& clipTakes) const {
    const ContourBoxes subjectBoxes(subject);
    const ContourBoxes clipBoxes(clip);
    subjectTakes.assign(subjectBoxes.boxes.size(), false);
    clipTakes.assign(clipBoxes.boxes.size(), false);
    for (size_t i = 0; i < subjectTakes.size(); ++i) {
        subjectTakes[i] =
            subjectBoxes.valid[i] && (m_difference || clipBoxes.anyOverlaps(subjectBoxes.boxes[i]));
    }
    for (size_t i = 0; i < clipTakes.size(); ++i)
        clipTakes[i] = clipBoxes.valid[i] && subjectBoxes.anyOverlaps(clipBoxes.boxes[i]);
}

void gdrClipSweep::buildBounds(const gdrPolygon& polygon, const std::vector<bool>& takes,
                               int32_t type) {
    std::vector<gdrVertex> kept;
    for (size_t c = 0; c < takes.size(); ++c) {
        if (!takes[c])
            continue;
        const gdrContour& contour = polygon.contours[c];
        const int32_t n = contour.vertexCount;
        // The middle vertices of horizontal runs bound nothing.
        kept.clear();
        for (int32_t i = 0; i < n; ++i) {
            const double y = contour.vertices[i].y;
            const double prevY = contour.vertices[(i + n - 1) % n].y;
            const double nextY = contour.vertices[(i + 1) % n].y;
            if (!(prevY == y && nextY == y))
                kept.push_back(contour.vertices[i]);
        }
        const int32_t m = int32_t(kept.size());
        for (const gdrVertex& v : kept)
            m_beams.push_back(v.y);
        for (int32_t i = 0; i < m; ++i) {
            const double y = kept[i].y;
            if (kept[(i + m - 1) % m].y >= y && kept[(i + 1) % m].y > y)
                addBound(kept, i, 1, type);
        }
        for (int32_t i = 0; i < m; ++i) {
            const double y = kept[i].y;
            if (kept[(i + m - 1) % m].y > y && kept[(i + 1) % m].y >= y)
                addBound(kept, i, -1, type);
        }
    }
}

// The chain of strictly rising edges from a local minimum, walking the
// contour forwards (step 1) or backwards (step -1).
void gdrClipSweep::addBound(const std::vector<gdrVertex>& kept, int32_t start, int32_t step,
                            int32_t type) {
    const int32_t m = int32_t(kept.size());
    const int32_t id = int32_t(m_bounds.size());
    Edge* first = nullptr;
    Edge* last = nullptr;
    int32_t j = start;
    for (int32_t steps = 0; steps < m && m_edges.size() < m_edges.capacity(); ++steps) {
        const int32_t k = (j + step + m) % m;
        if (!(kept[k].y > kept[j].y))
            break;
        Edge& e = m_edges.emplace_back();
        e.bottom = kept[j];
        e.top = kept[k];
        e.xb = e.bottom.x;
        e.dx = (e.top.x - e.bottom.x) / (e.top.y - e.bottom.y);
        e.type = type;
        e.bound = id;
        e.side[kClip] = m_difference;
        if (last)
            last->successor = &e;
        else
            first = &e;
        last = &e;
        j = k;
    }
    if (first)
        m_bounds.push_back({first->bottom.y, first->bottom.x, first->dx, first});
}

bool gdrClipSweep::run(Output& output) {
    for (size_t i = 0; i < m_beams.size(); ++i) {
        const double yb = m_beams[i];
        const bool lastBeam = i + 1 == m_beams.size();
        const double yt = lastBeam ? yb : m_beams[i + 1];
        insertMinima(yb);
        bundleAbove(yb);
        output.beamBottom(yb, m_active);
        removeEndingEdges(yb, lastBeam, yt);
        if (lastBeam)
            break;
        if (!collectCrossings(yt - yb))
            return false;
        processCrossings(yb, yt, output);
        prepareNextBeam(yt);
    }
    return true;
}

// The first edges of the bounds starting at yb join the active list, ordered
// by x and then by slope; an edge equal to one already there goes behind it.
void gdrClipSweep::insertMinima(double yb) {
    const size_t from = m_nextBound;
    while (m_nextBound < m_bounds.size() && m_bounds[m_nextBound].y <= yb)
        ++m_nextBound;
    if (from == m_nextBound)
        return;
    std::vector<Edge*>& merged = m_sorted; // free until the crossings are collected
    merged.clear();
    size_t old = 0;
    for (size_t b = from; b < m_nextBound; ++b) {
        Edge* e = m_bounds[b].first;
        while (old < m_active.size() &&
               !(e->xb < m_active[old]->xb ||
                 (e->xb == m_active[old]->xb && e->dx < m_active[old]->dx)))
            merged.push_back(m_active[old++]);
        merged.push_back(e);
    }
    merged.insert(merged.end(), m_active.begin() + std::ptrdiff_t(old), m_active.end());
    m_active.swap(merged);
    renumber(0, m_active.size());
}

// Coinciding edges above yb form a bundle: the rightmost (the head) carries
// the combined crossing flags, the others (tails) carry none.
void gdrClipSweep::bundleAbove(double yb) {
    Edge* e0 = nullptr;
    for (Edge* e : m_active) {
        e->bundle[kAbove][e->type] = e->top.y != yb;
        e->bundle[kAbove][1 - e->type] = false;
        e->state[kAbove] = kUnbundled;
        if (!e0) {
            e0 = e;
            continue;
        }
        if (!e->bundle[kAbove][e->type])
            continue;
        if (std::fabs(e->xb - e0->xb) <= kEpsilon && std::fabs(e->dx - e0->dx) <= kEpsilon &&
            e0->top.y != yb) {
            e->bundle[kAbove][e->type] = e->bundle[kAbove][e->type] != e0->bundle[kAbove][e->type];
            e->bundle[kAbove][1 - e->type] = e0->bundle[kAbove][1 - e->type];
            e->state[kAbove] = kBundleHead;
            e0->bundle[kAbove][kClip] = false;
            e0->bundle[kAbove][kSubject] = false;
            e0->state[kAbove] = kBundleTail;
        }
        e0 = e;
    }
}

void gdrClipSweep::removeEndingEdges(double yb, bool lastBeam, double yt) {
    size_t kept = 0;
    for (Edge* e : m_active) {
        if (e->top.y == yb) {
            // A bundle head below that ends hands its output to the tail
            // before it, which becomes the head of what is left.
            Edge* prev = kept > 0 ? m_active[kept - 1] : nullptr;
            if (e->state[kBelow] == kBundleHead && prev && prev->state[kBelow] == kBundleTail) {
                prev->output[kBelow] = e->output[kBelow];
                prev->state[kBelow] = kUnbundled;
                if (kept > 1 && m_active[kept - 2]->state[kBelow] == kBundleTail)
                    prev->state[kBelow] = kBundleHead;
            }
            continue;
        }
        if (!lastBeam)
            e->xt = e->top.y == yt ? e->top.x : e->bottom.x + e->dx * (yt - e->bottom.y);
        m_active[kept++] = e;
    }
    m_active.resize(kept);
    renumber(0, kept);
}

// Edges whose order at the beam top differs from the order at its bottom
// cross inside the beam. Each contributing edge is sorted into a table by its
// top x from the right; every table edge it passes is a crossing.
bool gdrClipSweep::collectCrossings(double dy) {
    m_sorted.clear();
    m_crossings.clear();
    for (Edge* e : m_active) {
        if (e->state[kAbove] != kBundleHead && !e->hasBundleAbove())
            continue;
        size_t pos = m_sorted.size();
        while (pos > 0) {
            const Edge* t = m_sorted[pos - 1];
            const double den = (t->xt - t->xb) - (e->xt - e->xb);
            if (e->xt >= t->xt || e->dx == t->dx || std::fabs(den) <= kEpsilon)
                break;
            if (m_crossingsDone + m_crossings.size() >= kMaxCrossings)
                return false;
            const double r = (e->xb - t->xb) / den;
            m_crossings.push_back({m_sorted[pos - 1], e, t->xb + r * (t->xt - t->xb), r * dy});
            --pos;
        }
        m_sorted.insert(m_sorted.begin() + std::ptrdiff_t(pos), e);
    }
    std::stable_sort(m_crossings.begin(), m_crossings.end(),
                     [](const Crossing& a, const Crossing& b) { return orderedBefore(a.y, b.y); });
    m_crossingsDone += m_crossings.size();
    return true;
}

// Crossings are taken by height. Rounding can order two crossings near one
// point differently from the edge order; a crossing whose edges are not
// neighbours yet waits for a nearby one that is, and one that finds none is
// dropped (its edges are then sorted again in the next beam).
void gdrClipSweep::processCrossings(double yb, double yt, Output& output) {
    constexpr size_t kLookAhead = 64;
    bool levelOpen = false;
    size_t first = 0;
    size_t last = 0;
    for (size_t k = 0; k < m_crossings.size(); ++k) {
        if (!adjacent(m_crossings[k])) {
            const size_t end = std::min(m_crossings.size(), k + 1 + kLookAhead);
            for (size_t j = k + 1; j < end; ++j) {
                if (adjacent(m_crossings[j])) {
                    std::swap(m_crossings[k], m_crossings[j]);
                    break;
                }
            }
        }
        const Crossing& c = m_crossings[k];
        if (adjacent(c)) {
            Edge& e0 = *c.e0;
            Edge& e1 = *c.e1;
            output.crossing(e0, e1, c.x, yb + c.y);
            for (int32_t t = kClip; t <= kSubject; ++t) {
                if (e0.bundle[kAbove][t])
                    e1.side[t] = !e1.side[t];
                if (e1.bundle[kAbove][t])
                    e0.side[t] = !e0.side[t];
            }
            const auto [from, to] = swapInList(e0, e1);
            first = levelOpen ? std::min(first, from) : from;
            last = levelOpen ? std::max(last, to) : to;
            levelOpen = true;
        }
        if (levelOpen && (k + 1 == m_crossings.size() || m_crossings[k + 1].y != c.y)) {
            double y = yb + c.y;
            if (!(y >= yb))
                y = yb;
            if (!(y <= yt))
                y = yt;
            output.crossingsDone(y, m_active, first, last);
            levelOpen = false;
        }
    }
}

// Neighbours in the active list, apart from the bundle tails of e1.
bool gdrClipSweep::adjacent(const Crossing& c) const {
    if (c.e0->position >= c.e1->position)
        return false;
    for (int32_t i = c.e0->position + 1; i < c.e1->position; ++i) {
        if (m_active[size_t(i)]->state[kAbove] != kBundleTail)
            return false;
    }
    return true;
}

// e0, with the bundle tails right before it, moves behind e1.
std::pair<size_t, size_t> gdrClipSweep::swapInList(Edge& e0, Edge& e1) {
    size_t start = size_t(e0.position);
    if (e0.state[kAbove] == kBundleHead) {
        while (start > 0 && m_active[start - 1]->state[kAbove] == kBundleTail)
            --start;
    }
    const size_t end = size_t(e1.position) + 1;
    std::rotate(m_active.begin() + std::ptrdiff_t(start),
                m_active.begin() + std::ptrdiff_t(e0.position) + 1,
                m_active.begin() + std::ptrdiff_t(end));
    renumber(start, end);
    return {start, end - 1};
}

// Edges ending at the beam top hand their state to the next edge of their
// bound; the others carry their values above into below.
void gdrClipSweep::prepareNextBeam(double yt) {
    for (size_t i = 0; i < m_active.size(); ++i) {
        Edge* e = m_active[i];
        Edge* next = e;
        if (e->top.y == yt && e->successor) {
            next = e->successor;
            m_active[i] = next;
            next->position = int32_t(i);
        } else {
            e->xb = e->xt;
        }
        next->output[kBelow] = e->output[kAbove];
        next->state[kBelow] = e->state[kAbove];
        next->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
        next->bundle[kBelow][kSubject] = e->bundle[kAbove][kSubject];
        e->output[kAbove] = -1;
    }
}

void gdrClipSweep::renumber(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        m_active[i]->position = int32_t(i);
}
