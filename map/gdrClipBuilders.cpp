/*
 * Two outputs for the clip sweep that build the intersection of the clip and subject operands,
 * where a point is inside when its clip and subject parities are both set. gdrContourBuilder walks
 * the active edges at each beam bottom and at each edge crossing. It classifies the vertex there
 * by which surrounding quadrants are inside, then starts, extends or merges polygons kept as
 * linked point lists in m_points, with chain heads in m_chains. gdrStripBuilder ignores single
 * crossings. At each event it recomputes per-position parity, finds inside spans and keeps one
 * strip per pair of left and right bounds. contours() and strips() read the results after the
 * sweep.
 */
#include "map/gdrClipBuilders.h"

#include <algorithm>

using Edge = gdrClipSweep::Edge;

namespace {

constexpr int32_t kClip = gdrClipSweep::kClip;
constexpr int32_t kSubject = gdrClipSweep::kSubject;
constexpr int32_t kAbove = gdrClipSweep::kAbove;
constexpr int32_t kBelow = gdrClipSweep::kBelow;

// Where a vertex lies in the result, from which of the four quadrants around
// it are inside: top right 1, top left 2, bottom right 4, bottom left 8.
enum VertexClass : int32_t {
    kExternalMaximum = 1,
    kExternalLeftIntermediate = 2,
    kExternalRightIntermediate = 4,
    kRightEdge = 5,
    kInternalMaximumAndMinimum = 6,
    kInternalMinimum = 7,
    kExternalMinimum = 8,
    kExternalMaximumAndMinimum = 9,
    kLeftEdge = 10,
    kInternalLeftIntermediate = 11,
    kInternalRightIntermediate = 13,
    kInternalMaximum = 14,
};

// The quadrant flags become a four-bit code, for example tr and br inside with tl and bl outside
// gives 1 + 4 = 5, kRightEdge.
int32_t vertexClass(bool tr, bool tl, bool br, bool bl) {
    return int32_t(tr) + 2 * int32_t(tl) + 4 * int32_t(br) + 8 * int32_t(bl);
}

// Horizontal edge state (0 none, 1 bottom, 2 top) after an edge, by the old
// state and the column (exists - 1) * 2 + new parity.
constexpr int32_t kNextHorizontal[3][6] = {
    {1, 2, 2, 1, 0, 0},
    {0, 0, 0, 0, 2, 2},
    {0, 0, 0, 0, 1, 1},
};

} // namespace

// ---------------------------------------------------------------- contours

void gdrContourBuilder::beamBottom(double yb, const std::vector<Edge*>& active) {
    // The parities left of every edge: clip starts at m_clipParityStart, subject starts outside.
    bool parity[2] = {m_clipParityStart, false};
    int32_t horizontal[2] = {0, 0};
    // The lowest finite double, so the first vertex of a walk is never taken for a repeat.
    double px = -1.7976931348623157e308; // the x of the last vertex written
    for (Edge* e : active)
        classify(*e, yb, parity, horizontal, px);
}

void gdrContourBuilder::classify(Edge& e, double yb, bool parity[2], int32_t horizontal[2],
                                 double& px) {
    const bool(&above)[2] = e.bundle[kAbove];
    const bool(&below)[2] = e.bundle[kBelow];
    // Per operand, 1 means the edge bundles it above only, 2 below only, 3 both, 0 not at all.
    const int32_t exists[2] = {int32_t(above[kClip]) + 2 * int32_t(below[kClip]),
                               int32_t(above[kSubject]) + 2 * int32_t(below[kSubject])};
    // An edge of neither operand changes no parity and emits nothing.
    if (!exists[kClip] && !exists[kSubject])
        return;
    // The parity left of the edge is kept for crossing(), which derives the inside flags of a
    // crossing from it.
    e.side[kClip] = parity[kClip];
    e.side[kSubject] = parity[kSubject];

    const bool hc = horizontal[kClip] != 0;
    const bool hs = horizontal[kSubject] != 0;
    const bool contributing =
        (exists[kClip] && (parity[kSubject] || hs)) ||
        (exists[kSubject] && (parity[kClip] || hc)) ||
        (exists[kClip] && exists[kSubject] && parity[kClip] == parity[kSubject]);
    // The quadrant flags come from the parity before the edge, flipped by the edge's above and
    // below bundles and by any open horizontal run of that operand.
    const bool br = parity[kClip] && parity[kSubject];
    const bool bl = (parity[kClip] != above[kClip]) && (parity[kSubject] != above[kSubject]);
    const bool tr = (parity[kClip] != hc) && (parity[kSubject] != hs);
    const bool tl =
        (parity[kClip] != (hc != below[kClip])) && (parity[kSubject] != (hs != below[kSubject]));

    for (int32_t k = kClip; k <= kSubject; ++k) {
        // Parity flips only for operands the edge bundles above; the horizontal state advances
        // through kNextHorizontal, for example state 0 with an above-only edge and new parity 1
        // gives column 1, state 2.
        parity[k] = parity[k] != above[k];
        if (exists[k])
            horizontal[k] =
                kNextHorizontal[horizontal[k]][(exists[k] - 1) * 2 + int32_t(parity[k])];
    }
    // Non-contributing edges still updated parity and horizontal state above, which later edges of
    // the walk rely on.
    if (!contributing)
        return;

    const double xb = e.xb;
    // Adds to the current polygon unless the vertex repeats the last one.
    const auto addToCurrent = [&](bool left) {
        // A second vertex at the same x on this beam bottom would repeat the previous one and is
        // skipped.
        if (xb == px)
            return;
        if (left)
            addLeft(m_current, xb, yb);
        else
            addRight(m_current, xb, yb);
        px = xb;
    };
    // out is the polygon the edge carries upward, in the one that reached it from below.
    int32_t& out = e.output[kAbove];
    int32_t& in = e.output[kBelow];
    switch (vertexClass(tr, tl, br, bl)) {
    // A minimum opens a new polygon that the following edges of this walk extend.
    case kInternalMinimum:
    case kExternalMinimum:
        m_current = start(e, xb, yb);
        px = xb;
        break;
    // The current polygon gets its right vertex here and leaves the walk upward along this edge.
    case kExternalRightIntermediate:
        addToCurrent(false);
        out = m_current;
        m_current = -1;
        break;
    // The polygon arriving from below gets a left vertex and becomes current for the edges to the
    // right.
    case kExternalLeftIntermediate:
        addLeft(in, xb, yb);
        px = xb;
        m_current = in;
        break;
    // A maximum closes the current polygon into the one arriving from below, which becomes an
    // outer contour.
    case kExternalMaximum:
        addToCurrent(true);
        mergeRight(m_current, in);
        m_current = -1;
        break;
    case kInternalLeftIntermediate:
        addToCurrent(true);
        out = m_current;
        m_current = -1;
        break;
    case kInternalRightIntermediate:
        addRight(in, xb, yb);
        px = xb;
        m_current = in;
        in = -1;
        break;
    // mergeLeft marks the receiving polygon as a hole.
    case kInternalMaximum:
        addToCurrent(false);
        mergeLeft(m_current, in);
        m_current = -1;
        in = -1;
        break;
    case kInternalMaximumAndMinimum:
        addToCurrent(false);
        mergeLeft(m_current, in);
        in = -1;
        m_current = start(e, xb, yb);
        break;
    case kExternalMaximumAndMinimum:
        addToCurrent(true);
        mergeRight(m_current, in);
        in = -1;
        m_current = start(e, xb, yb);
        break;
    // The edge just passes the polygon upward; a vertex is written only where the edge starts at
    // this beam bottom.
    case kLeftEdge:
        if (e.bottom.y == yb)
            addLeft(in, xb, yb);
        out = in;
        px = xb;
        break;
    case kRightEdge:
        if (e.bottom.y == yb)
            addRight(in, xb, yb);
        out = in;
        px = xb;
        break;
    default:
        break;
    }
}

void gdrContourBuilder::crossing(Edge& e0, Edge& e1, double x, double y) {
    // A crossing is handled only when both edges bundle some operand above.
    if (!e0.hasBundleAbove() || !e1.hasBundleAbove())
        return;
    const bool(&b0)[2] = e0.bundle[kAbove];
    const bool(&b1)[2] = e1.bundle[kAbove];
    bool in[2];
    // Per operand, whether the region just above the crossing, between the two edges, is inside,
    // from the sides recorded in classify() and the edges' bundles.
    for (int32_t k = kClip; k <= kSubject; ++k) {
        in[k] = (b0[k] && !e0.side[k]) || (b1[k] && e1.side[k]) ||
                (!b0[k] && !b1[k] && e0.side[k] && e1.side[k]);
    }
    const bool tr = in[kClip] && in[kSubject];
    const bool tl = (in[kClip] != b1[kClip]) && (in[kSubject] != b1[kSubject]);
    const bool br = (in[kClip] != b0[kClip]) && (in[kSubject] != b0[kSubject]);
    const bool bl =
        (in[kClip] != (b1[kClip] != b0[kClip])) && (in[kSubject] != (b1[kSubject] != b0[kSubject]));

    // Both outputs are read before any case reassigns them, because several cases move a polygon
    // from one edge to the other.
    const int32_t p = e0.output[kAbove];
    const int32_t q = e1.output[kAbove];
    switch (vertexClass(tr, tl, br, bl)) {
    case kInternalMinimum:
    case kExternalMinimum:
        // start() also gives e0 the new chain, so both edges carry the polygon that begins here.
        e1.output[kAbove] = start(e0, x, y);
        break;
    case kExternalRightIntermediate:
        // A negative output means that edge carries no polygon; the vertex is then dropped.
        if (p >= 0) {
            addRight(p, x, y);
            e1.output[kAbove] = p;
            e0.output[kAbove] = -1;
        }
        break;
    case kExternalLeftIntermediate:
        if (q >= 0) {
            addLeft(q, x, y);
            e0.output[kAbove] = q;
            e1.output[kAbove] = -1;
        }
        break;
    case kExternalMaximum:
        if (p >= 0 && q >= 0) {
            addLeft(p, x, y);
            mergeRight(p, q);
            e0.output[kAbove] = -1;
            e1.output[kAbove] = -1;
        }
        break;
    case kInternalLeftIntermediate:
        if (p >= 0) {
            addLeft(p, x, y);
            e1.output[kAbove] = p;
            e0.output[kAbove] = -1;
        }
        break;
    case kInternalRightIntermediate:
        if (q >= 0) {
            addRight(q, x, y);
            e0.output[kAbove] = q;
            e1.output[kAbove] = -1;
        }
        break;
    case kInternalMaximum:
        if (p >= 0 && q >= 0) {
            addRight(p, x, y);
            mergeLeft(p, q);
            e0.output[kAbove] = -1;
            e1.output[kAbove] = -1;
        }
        break;
    case kInternalMaximumAndMinimum:
        if (p >= 0 && q >= 0) {
            addRight(p, x, y);
            mergeLeft(p, q);
            e1.output[kAbove] = start(e0, x, y);
        }
        break;
    case kExternalMaximumAndMinimum:
        if (p >= 0 && q >= 0) {
            addLeft(p, x, y);
            mergeRight(p, q);
            e1.output[kAbove] = start(e0, x, y);
        }
        break;
    default:
        break;
    }
}

// A new chain is one point that is both its left and right end, its own proxy. For example, with 3
// chains and 10 points, chain 3 gets left = right = 10.
int32_t gdrContourBuilder::start(Edge& e, double x, double y) {
    const int32_t chain = int32_t(m_chains.size());
    const int64_t point = int64_t(m_points.size());
    m_points.push_back({x, y, -1});
    m_chains.push_back({point, point, chain, false});
    e.output[kAbove] = chain;
    return chain;
}

// The chain that holds the polygon's vertices now (merges redirect).
int32_t gdrContourBuilder::owner(int32_t chain) {
    int32_t root = chain;
    // The first loop finds the root. The second points every chain on the path straight at it, so
    // for 2 -> 1 -> 0 both 2 and 1 end up at 0.
    while (m_chains[size_t(root)].proxy != root)
        root = m_chains[size_t(root)].proxy;
    while (m_chains[size_t(chain)].proxy != root) {
        const int32_t next = m_chains[size_t(chain)].proxy;
        m_chains[size_t(chain)].proxy = root;
        chain = next;
    }
    return root;
}

// Degenerate input can leave a vertex without a polygon to take it: such a
// vertex is dropped.
void gdrContourBuilder::addLeft(int32_t chain, double x, double y) {
    if (chain < 0)
        return;
    Chain& c = m_chains[size_t(owner(chain))];
    // Prepending: the new point links to the old left end and becomes the left end.
    m_points.push_back({x, y, c.left});
    c.left = int64_t(m_points.size()) - 1;
}

void gdrContourBuilder::addRight(int32_t chain, double x, double y) {
    if (chain < 0)
        return;
    Chain& c = m_chains[size_t(owner(chain))];
    m_points.push_back({x, y, -1});
    // Appending: the old right end links to the new point.
    m_points[size_t(c.right)].next = int64_t(m_points.size()) - 1;
    c.right = int64_t(m_points.size()) - 1;
}

// q's polygon becomes a hole and p's chain goes in front of it. A polygon
// merged with itself is only closed.
void gdrContourBuilder::mergeLeft(int32_t p, int32_t q) {
    if (p < 0 || q < 0)
        return;
    const int32_t from = owner(p);
    const int32_t into = owner(q);
    // The hole flag is set before the self check, so closing a polygon on itself still marks it.
    m_chains[size_t(into)].hole = true;
    if (from == into)
        return;
    Chain& a = m_chains[size_t(from)];
    Chain& b = m_chains[size_t(into)];
    // a's right end links to b's left end, putting a's vertices in front; a then redirects to b.
    m_points[size_t(a.right)].next = b.left;
    b.left = a.left;
    a.proxy = into;
}

// q's polygon becomes an outer contour and p's chain goes behind it.
void gdrContourBuilder::mergeRight(int32_t p, int32_t q) {
    if (p < 0 || q < 0)
        return;
    const int32_t from = owner(p);
    const int32_t into = owner(q);
    m_chains[size_t(into)].hole = false;
    if (from == into)
        return;
    Chain& a = m_chains[size_t(from)];
    Chain& b = m_chains[size_t(into)];
    // b's right end links to a's left end, so a's vertices follow b's.
    m_points[size_t(b.right)].next = a.left;
    b.right = a.right;
    a.proxy = into;
}

std::vector<gdrClipContour> gdrContourBuilder::contours() const {
    std::vector<gdrClipContour> result;
    // Walking backwards lists the most recently started chains first; chains merged away are
    // skipped.
    for (size_t i = m_chains.size(); i-- > 0;) {
        const Chain& c = m_chains[i];
        if (c.proxy != int32_t(i))
            continue;
        std::vector<gdrVertex> chain;
        // The walk stops after as many vertices as there are points, even if the links never reach
        // -1.
        for (int64_t p = c.left; p >= 0 && chain.size() < m_points.size();
             p = m_points[size_t(p)].next)
            chain.push_back({m_points[size_t(p)].x, m_points[size_t(p)].y});
        if (chain.size() <= 2)
            continue;
        // The chain runs left to right, so reversing gives right end to left end.
        result.push_back({{chain.rbegin(), chain.rend()}, c.hole});
    }
    return result;
}

// ---------------------------------------------------------------- strips

double gdrStripBuilder::startEvent(double y) {
    // The negated test also catches NaN. Event heights never go below the previous one, and each
    // call counts one event.
    if (!(y >= m_lastY))
        y = m_lastY;
    m_lastY = y;
    ++m_event;
    return y;
}

gdrStripBuilder::Parity gdrStripBuilder::parityBefore(size_t position) const {
    // Left of every edge only the clip parity can be set, from m_clipParityStart.
    return position == 0 ? Parity(m_clipParityStart ? 1 : 0) : m_parity[position - 1];
}

void gdrStripBuilder::updateParity(const std::vector<Edge*>& active, size_t from, size_t to) {
    Parity parity = parityBefore(from);
    for (size_t i = from; i <= to; ++i) {
        // A running prefix: bit 0 flips with each clip edge, bit 1 with each subject edge.
        parity ^= Parity(active[i]->bundle[kAbove][kClip] ? 1 : 0);
        parity ^= Parity(active[i]->bundle[kAbove][kSubject] ? 2 : 0);
        m_parity[i] = parity;
    }
}

void gdrStripBuilder::walkSpans(double y, const std::vector<Edge*>& active, size_t from,
                                size_t to) {
    // Inside means both bits set, 3.
    bool inside = parityBefore(from) == 3;
    const Edge* left = nullptr;
    for (size_t i = from; i <= to; ++i) {
        const bool now = insideAfter(i);
        // A span runs from the edge where the result turns inside to the edge where it turns
        // outside.
        if (now && !inside)
            left = active[i];
        else if (inside && !now && left)
            span(y, left, active[i]);
        inside = now;
    }
}

void gdrStripBuilder::beamBottom(double yb, const std::vector<Edge*>& active) {
    const double y = startEvent(yb);
    m_parity.resize(active.size());
    // Edges ending at this beam bottom leave the active list afterwards, so the next crossing
    // event must recompute every position.
    m_parityStale = true;
    if (!active.empty()) {
        updateParity(active, 0, active.size() - 1);
        walkSpans(y, active, 0, active.size() - 1);
    }
    size_t kept = 0;
    // Strips closed since they were listed are dropped; open ones not found again at this event
    // end here.
    for (size_t i = 0; i < m_open.size(); ++i) {
        const int32_t index = m_open[i];
        const Strip& strip = m_strips[size_t(index)];
        if (!strip.open)
            continue;
        if (strip.seenAt != m_event)
            close(index, y);
        else
            m_open[kept++] = index;
    }
    m_open.resize(kept);
}

void gdrStripBuilder::crossingsDone(double y, const std::vector<Edge*>& active, size_t first,
                                    size_t last) {
    y = startEvent(y);
    // A window outside the active list still counts as an event but changes nothing.
    if (first > last || last >= active.size())
        return;
    // Edges that ended at the beam bottom left the list after it was seen.
    if (m_parity.size() != active.size() || m_parityStale) {
        m_parity.resize(active.size());
        updateParity(active, 0, active.size() - 1);
        m_parityStale = false;
    } else {
        updateParity(active, first, last);
    }
    // Whole spans: the window ends where the result is outside.
    size_t from = first;
    // Widening to whole spans: while the position left of the window is inside, the span starts
    // further left; the right end extends the same way.
    while (from > 0 && insideAfter(from - 1))
        --from;
    size_t to = last;
    while (to + 1 < active.size() && insideAfter(to))
        ++to;
    m_candidates.clear();
    for (size_t i = from; i <= to; ++i) {
        // Strips led by a bound in the window are remembered so that those not found again by
        // walkSpans() can be closed.
        const int32_t index = m_openByLeftBound[size_t(active[i]->bound)];
        if (index >= 0 && m_strips[size_t(index)].open)
            m_candidates.push_back(index);
    }
    walkSpans(y, active, from, to);
    for (int32_t index : m_candidates) {
        if (m_strips[size_t(index)].open && m_strips[size_t(index)].seenAt != m_event)
            close(index, y);
    }
}

void gdrStripBuilder::span(double y, const Edge* left, const Edge* right) {
    int32_t& lead = m_openByLeftBound[size_t(left->bound)];
    if (lead >= 0) {
        Strip& strip = m_strips[size_t(lead)];
        // A strip continues only while open, not yet extended in this event, and with the same
        // right bound.
        if (strip.open && strip.seenAt != m_event && strip.rightEdge->bound == right->bound) {
            // The same pair of bounds: a vertex only where an edge bends.
            if (strip.leftEdge != left || strip.rightEdge != right) {
                strip.leftEdge = left;
                strip.rightEdge = right;
                addPair(strip, y);
            }
            strip.seenAt = m_event;
            return;
        }
    }
    // A new strip takes over the bound's lead; any older strip it displaces stays listed in m_open
    // and is closed at a later beam bottom when not seen.
    lead = int32_t(m_strips.size());
    m_strips.push_back({{}, {}, left, right, m_event, true});
    addPair(m_strips.back(), y);
    m_open.push_back(lead);
}

// The pair ends: its last vertices where its edges are now.
void gdrStripBuilder::close(int32_t index, double y) {
    Strip& strip = m_strips[size_t(index)];
    addPair(strip, y);
    strip.open = false;
    int32_t& lead = m_openByLeftBound[size_t(strip.leftEdge->bound)];
    // The lead is cleared only if a newer strip has not taken it over.
    if (lead == index)
        lead = -1;
}

void gdrStripBuilder::addPair(Strip& strip, double y) {
    // The vertices lie on the strip's current edges at height y.
    strip.left.push_back({strip.leftEdge->xAt(y), y});
    strip.right.push_back({strip.rightEdge->xAt(y), y});
}

std::vector<gdrClipContour> gdrStripBuilder::strips() const {
    std::vector<gdrClipContour> result;
    for (const Strip& strip : m_strips) {
        // A strip of one left and one right vertex has no area and is left out.
        if (strip.left.size() + strip.right.size() <= 2)
            continue;
        gdrClipContour& out = result.emplace_back();
        out.vertices.reserve(strip.left.size() + strip.right.size());
        // Alternating left[i] and right[i] turns the two sides into a triangle strip order.
        for (size_t i = 0; i < std::max(strip.left.size(), strip.right.size()); ++i) {
            if (i < strip.left.size())
                out.vertices.push_back(strip.left[i]);
            if (i < strip.right.size())
                out.vertices.push_back(strip.right[i]);
        }
    }
    return result;
}
