/*
 * Clips polylines against rings: the constructor keeps each ring's bounding box, inside toggles
 * one even-odd flag over every ring's ray crossings, crossings finds where a segment cuts ring
 * edges, and outside splits each segment there and keeps pieces whose midpoints lie outside. The
 * boxes skip rings far from a point or segment.
 */
#include "tools/demo/demoLineClipper.h"

#include <algorithm>

demoLineClipper::demoLineClipper(std::vector<demoPath> rings) : m_rings(std::move(rings)) {
    m_boxes.reserve(m_rings.size());
    for (const demoPath& ring : m_rings)
        m_boxes.push_back(boxOf(ring));
}

demoLineClipper::Box demoLineClipper::boxOf(const demoPath& path) {
    // An empty ring keeps a zero box; it has no edges, so overlapping it adds nothing.
    Box box{0, 0, 0, 0};
    if (path.empty())
        return box;
    box = {path.front().lon, path.front().lon, path.front().lat, path.front().lat};
    for (const demoLonLat& p : path) {
        box.west = std::min(box.west, p.lon);
        box.east = std::max(box.east, p.lon);
        box.south = std::min(box.south, p.lat);
        box.north = std::max(box.north, p.lat);
    }
    return box;
}

bool demoLineClipper::inside(const demoLonLat& point) const {
    const Box at{point.lon, point.lon, point.lat, point.lat};
    bool in = false;
    for (size_t r = 0; r < m_rings.size(); ++r) {
        if (!m_boxes[r].overlaps(at))
            continue;
        const demoPath& ring = m_rings[r];
        // Crossings of a ray to the east (the closing edge implied).
        for (size_t i = 0, n = ring.size(); i < n; ++i) {
            const demoLonLat& a = ring[i];
            const demoLonLat& b = ring[(i + 1) % n];
            // The half-open height test counts a vertex on the ray once and passes over level
            // edges, so the division never divides by zero.
            if ((a.lat > point.lat) != (b.lat > point.lat) &&
                point.lon < a.lon + (point.lat - a.lat) / (b.lat - a.lat) * (b.lon - a.lon))
                in = !in;
        }
    }
    return in;
}

std::vector<double> demoLineClipper::crossings(const demoLonLat& a, const demoLonLat& b) const {
    std::vector<double> at;
    const Box segment = boxOf({a, b});
    const double dx = b.lon - a.lon;
    const double dy = b.lat - a.lat;
    for (size_t r = 0; r < m_rings.size(); ++r) {
        if (!m_boxes[r].overlaps(segment))
            continue;
        const demoPath& ring = m_rings[r];
        for (size_t i = 0, n = ring.size(); i < n; ++i) {
            const demoLonLat& c = ring[i];
            const demoLonLat& d = ring[(i + 1) % n];
            const double ex = d.lon - c.lon;
            const double ey = d.lat - c.lat;
            const double denominator = dx * ey - dy * ex;
            if (denominator == 0) // parallel: touching along an edge cuts nothing
                continue;
            // Solves a + t(b − a) = c + u(d − c) by cross products; t runs along the segment, u
            // along the edge.
            const double t = ((c.lon - a.lon) * ey - (c.lat - a.lat) * ex) / denominator;
            const double u = ((c.lon - a.lon) * dy - (c.lat - a.lat) * dx) / denominator;
            // Crossings at the segment's own ends are left out, and u < 1 counts a crossing
            // through a ring vertex only for the edge that starts there.
            if (t > 0 && t < 1 && u >= 0 && u < 1)
                at.push_back(t);
        }
    }
    std::sort(at.begin(), at.end());
    return at;
}

std::vector<demoPath> demoLineClipper::outside(const demoPath& line) const {
    std::vector<demoPath> parts;
    demoPath part;
    const auto finish = [&] {
        // A part of one point is dropped; clear resets part after the move.
        if (part.size() >= 2)
            parts.push_back(std::move(part));
        part.clear();
    };
    const auto append = [&](const demoLonLat& p) {
        if (part.empty() || !(part.back() == p))
            part.push_back(p);
    };
    for (size_t i = 1; i < line.size(); ++i) {
        const demoLonLat& a = line[i - 1];
        const demoLonLat& b = line[i];
        const auto pointAt = [&](double t) {
            // Returning a and b exactly lets append drop the shared point where two segments meet.
            if (t <= 0)
                return a;
            if (t >= 1)
                return b;
            return demoLonLat{a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat)};
        };
        // The pieces between crossings lie wholly on one side: their middles
        // tell which.
        std::vector<double> cuts = crossings(a, b);
        // With one crossing at 0.4 the pieces are tested at 0.2 and 0.7; an outside first piece
        // adds a and the shore point, an inside second piece ends the part.
        cuts.insert(cuts.begin(), 0.0);
        cuts.push_back(1.0);
        for (size_t k = 1; k < cuts.size(); ++k) {
            // Two edges crossed at one point give equal cuts and an empty piece.
            if (cuts[k] == cuts[k - 1])
                continue;
            if (inside(pointAt((cuts[k - 1] + cuts[k]) / 2))) {
                finish();
                continue;
            }
            append(pointAt(cuts[k - 1]));
            append(pointAt(cuts[k]));
        }
    }
    finish();
    return parts;
}
