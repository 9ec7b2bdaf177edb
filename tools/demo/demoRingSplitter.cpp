#include "tools/demo/demoRingSplitter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPoleEdge = 89.99;

// Drops the closing point and repeated points.
demoPath openRing(const demoPath& ring) {
    demoPath open;
    open.reserve(ring.size());
    for (const demoLonLat& p : ring)
        if (open.empty() || !(open.back() == p))
            open.push_back(p);
    while (open.size() > 1 && open.front() == open.back())
        open.pop_back();
    return open;
}

// Keeps a ring with at least three distinct points and some area, closed.
void appendIfProper(std::vector<demoPath>& out, demoPath ring) {
    ring = openRing(ring);
    if (ring.size() < 3 || std::fabs(demoSignedArea2(ring)) <= 2 * demoRingSplitter::kMinArea)
        return;
    ring.push_back(ring.front());
    out.push_back(std::move(ring));
}

} // namespace

std::vector<demoPath> demoRingSplitter::shapeRings(const demoPath& ring, bool exterior) {
    std::vector<demoPath> pieces = splitRing(ring);
    for (demoPath& piece : pieces) {
        const bool clockwise = demoSignedArea2(piece) < 0;
        if (clockwise != exterior)
            std::reverse(piece.begin(), piece.end());
    }
    return pieces;
}

std::vector<demoPath> demoRingSplitter::clipToSide(const demoPath& ring, double c, bool keepWest) {
    const demoPath open = openRing(ring);
    const size_t n = open.size();
    auto inside = [&](const demoLonLat& p) { return keepWest ? p.lon <= c : p.lon >= c; };
    size_t start = n;
    for (size_t i = 0; i < n; ++i)
        if (!inside(open[i])) {
            start = i;
            break;
        }
    if (start == n)
        return {open};

    // Chains of inside points from an entry on the line to an exit on it,
    // walked from an outside vertex so that no chain wraps around the start.
    auto crossing = [&](const demoLonLat& a, const demoLonLat& b) {
        if (a.lon == c)
            return a;
        if (b.lon == c)
            return b;
        const double t = (c - a.lon) / (b.lon - a.lon);
        return demoLonLat{c, a.lat + t * (b.lat - a.lat)};
    };
    std::vector<demoPath> chains;
    for (size_t k = 0; k < n; ++k) {
        const demoLonLat& a = open[(start + k) % n];
        const demoLonLat& b = open[(start + k + 1) % n];
        const bool aIn = inside(a);
        const bool bIn = inside(b);
        if (!aIn && bIn) {
            chains.push_back({crossing(a, b)});
            if (!(chains.back().back() == b))
                chains.back().push_back(b);
        } else if (aIn && bIn) {
            chains.back().push_back(b);
        } else if (aIn && !bIn) {
            const demoLonLat exit = crossing(a, b);
            if (!(chains.back().back() == exit))
                chains.back().push_back(exit);
        }
    }
    if (chains.empty())
        return {};

    // Sorted along the line, the crossings pair up as the ends of the line's
    // stretches inside the ring; each stretch leads from an exit to an entry.
    struct Crossing {
        double lat;
        size_t chain;
        bool entry;
    };
    std::vector<Crossing> crossings;
    for (size_t i = 0; i < chains.size(); ++i) {
        crossings.push_back({chains[i].front().lat, i, true});
        crossings.push_back({chains[i].back().lat, i, false});
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Crossing& a, const Crossing& b) { return a.lat < b.lat; });
    std::vector<size_t> next(chains.size());
    bool paired = true;
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const Crossing& a = crossings[i];
        const Crossing& b = crossings[i + 1];
        if (a.entry == b.entry) {
            paired = false;
            break;
        }
        const Crossing& exit = a.entry ? b : a;
        const Crossing& entry = a.entry ? a : b;
        next[exit.chain] = entry.chain;
    }
    if (!paired) // a self-touching ring: close every chain by itself
        for (size_t i = 0; i < chains.size(); ++i)
            next[i] = i;

    std::vector<demoPath> pieces;
    std::vector<bool> used(chains.size(), false);
    for (size_t first = 0; first < chains.size(); ++first) {
        if (used[first])
            continue;
        demoPath piece;
        for (size_t i = first; !used[i]; i = next[i]) {
            used[i] = true;
            piece.insert(piece.end(), chains[i].begin(), chains[i].end());
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<demoPath> demoRingSplitter::splitRing(const demoPath& ring) {
    const demoPath open = openRing(ring);
    std::vector<demoPath> out;
    if (open.size() < 3)
        return out;

    // Unwrap longitudes so that every edge takes the short way round; whole
    // turns are counted apart, so unwrapped values stay exact.
    auto turnOf = [](double from, double to) {
        const double delta = to - from;
        return delta > 180 ? -360.0 : (delta < -180 ? 360.0 : 0.0);
    };
    demoPath unwrapped;
    unwrapped.reserve(open.size() + 3);
    double turns = 0;
    double latSum = 0;
    for (size_t i = 0; i < open.size(); ++i) {
        if (i > 0)
            turns += turnOf(open[i - 1].lon, open[i].lon);
        unwrapped.push_back({open[i].lon + turns, open[i].lat});
        latSum += open[i].lat;
    }
    turns += turnOf(open.back().lon, open.front().lon);
    if (turns != 0) {
        // Around a pole: run on to the start point one turn further, then
        // along the pole back to where the ring began.
        const double pole = latSum >= 0 ? 90.0 : -90.0;
        const double end = open.front().lon + turns;
        unwrapped.push_back({end, open.front().lat});
        unwrapped.push_back({end, pole});
        unwrapped.push_back({open.front().lon, pole});
    }

    double west = unwrapped.front().lon;
    double east = west;
    for (const demoLonLat& p : unwrapped) {
        west = std::min(west, p.lon);
        east = std::max(east, p.lon);
    }
    // One piece per 360-degree band the ring reaches into, moved back home.
    const int firstBand = int(std::floor((west + 180) / 360));
    const int lastBand = int(std::ceil((east + 180) / 360)) - 1;
    for (int band = firstBand; band <= std::max(firstBand, lastBand); ++band) {
        const double lo = -180.0 + 360.0 * band;
        const double hi = lo + 360.0;
        std::vector<demoPath> pieces{unwrapped};
        if (west < lo) {
            std::vector<demoPath> clipped;
            for (const demoPath& piece : pieces)
                for (demoPath& part : clipToSide(piece, lo, false))
                    clipped.push_back(std::move(part));
            pieces = std::move(clipped);
        }
        if (east > hi) {
            std::vector<demoPath> clipped;
            for (const demoPath& piece : pieces)
                for (demoPath& part : clipToSide(piece, hi, true))
                    clipped.push_back(std::move(part));
            pieces = std::move(clipped);
        }
        for (demoPath& piece : pieces) {
            for (demoLonLat& p : piece)
                p.lon = std::clamp(p.lon - 360.0 * band, -180.0, 180.0);
            appendIfProper(out, std::move(piece));
        }
    }
    return out;
}

std::vector<demoPath> demoRingSplitter::splitLine(const demoPath& line) {
    std::vector<demoPath> parts(1);
    auto finishPart = [&parts] {
        if (parts.back().size() >= 2)
            parts.emplace_back();
        else
            parts.back().clear();
    };
    auto append = [&parts](const demoLonLat& p) {
        if (parts.back().empty() || !(parts.back().back() == p))
            parts.back().push_back(p);
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const demoLonLat& b = line[i];
        if (i == 0) {
            append(b);
            continue;
        }
        const demoLonLat& a = line[i - 1];
        // Both ends on the meridian, on one side or on either: the source
        // writes a cut's points now as +180, now as -180.
        const bool alongMeridian = std::fabs(a.lon) == 180 && std::fabs(b.lon) == 180;
        const bool alongPole = std::fabs(a.lat) >= kPoleEdge && std::fabs(b.lat) >= kPoleEdge;
        if (alongMeridian || alongPole) {
            finishPart();
            append(b);
            continue;
        }
        const double delta = b.lon - a.lon;
        if (std::fabs(delta) > 180) {
            // Cross at the meridian on a's side; b's copy lies one turn away.
            const double edge = a.lon >= 0 ? 180.0 : -180.0;
            const double bUnwrapped = b.lon + (delta > 0 ? -360.0 : 360.0);
            const double span = bUnwrapped - a.lon;
            const double t = span == 0 ? 0 : (edge - a.lon) / span;
            const double lat = a.lat + t * (b.lat - a.lat);
            append({edge, lat});
            finishPart();
            append({-edge, lat});
        }
        append(b);
    }
    if (parts.back().size() < 2)
        parts.pop_back();
    return parts;
}
