#pragma once

#include "map/gdrPolygonClipper.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The scanbeam sweep behind the polygon clipper. It cuts the plane into
// horizontal beams at every vertex height, follows the rising edges of both
// operands through the beams, bundles coinciding edges and orders crossings;
// an output turns what it sees into contours or triangle strips.
class gdrClipSweep {
public:
    enum Operand : int32_t { kClip = 0, kSubject = 1 };
    enum Level : int32_t { kAbove = 0, kBelow = 1 };
    enum Bundle : uint8_t { kUnbundled = 0, kBundleHead = 1, kBundleTail = 2 };

    // Values closer than this coincide.
    static constexpr double kEpsilon = 2.220446049250313e-16;
    // Crossings one run may process before it gives up: self-crossing
    // input could otherwise ask for a number of crossings that grows with
    // the square of its size.
    static constexpr size_t kMaxCrossings = size_t(1) << 20;

    // A rising edge (bottom y < top y) of one contour.
    struct Edge {
        gdrVertex bottom{0, 0};
        gdrVertex top{0, 0};
        double xb = 0; // x at the current beam's bottom
        double xt = 0; // x at its top
        double dx = 0; // x change per unit of y
        int32_t type = kClip;
        int32_t bound = -1; // the bound (chain of rising edges) it belongs to
        bool bundle[2][2] = {};
        bool side[2] = {};
        uint8_t state[2] = {kUnbundled, kUnbundled};
        int32_t output[2] = {-1, -1};
        Edge* successor = nullptr;
        int32_t position = -1; // index in the active list

        bool hasBundleAbove() const { return bundle[kAbove][kClip] || bundle[kAbove][kSubject]; }
        double xAt(double y) const {
            if (y == bottom.y)
                return bottom.x;
            return y == top.y ? top.x : bottom.x + dx * (y - bottom.y);
        }
    };

    class Output {
    public:
        virtual ~Output() = default;
        // The active edges at a beam bottom, bundled, before edges ending
        // there leave the list.
        virtual void beamBottom(double yb, const std::vector<Edge*>& active) = 0;
        // A crossing of e0 (left below the point) and e1, before they swap.
        virtual void crossing(Edge& e0, Edge& e1, double x, double y) = 0;
        // All crossings at height y are done; the list holds the new order,
        // which differs from the old one only at positions first to last.
        virtual void crossingsDone(double y, const std::vector<Edge*>& active, size_t first,
                                   size_t last) = 0;
    };

    gdrClipSweep(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip);

    // Parity of the clip left of everything: the outside of the clip counts
    // as inside for a difference.
    bool clipParityStart() const { return m_difference; }
    int32_t boundCount() const { return int32_t(m_bounds.size()); }
    // False when the input needed too many crossings (the output is then
    // partial).
    bool run(Output& output);

private:
    struct Bound {
        double y;
        double x;
        double dx;
        Edge* first;
    };
    struct Crossing {
        Edge* e0;
        Edge* e1;
        double x;
        double y; // above the beam bottom
    };

    void selectContours(const gdrPolygon& subject, const gdrPolygon& clip,
                        std::vector<bool>& subjectTakes, std::vector<bool>& clipTakes) const;
    void buildBounds(const gdrPolygon& polygon, const std::vector<bool>& takes, int32_t type);
    void addBound(const std::vector<gdrVertex>& kept, int32_t start, int32_t step, int32_t type);
    void insertMinima(double yb);
    void bundleAbove(double yb);
    void removeEndingEdges(double yb, bool lastBeam, double yt);
    bool collectCrossings(double dy);
    void processCrossings(double yb, double yt, Output& output);
    bool adjacent(const Crossing& c) const;
    // Returns the first and last position that changed.
    std::pair<size_t, size_t> swapInList(Edge& e0, Edge& e1);
    void prepareNextBeam(double yt);
    void renumber(size_t from, size_t to);

    bool m_difference;
    std::vector<Edge> m_edges; // sized once: edges point at one another
    std::vector<Bound> m_bounds;
    std::vector<double> m_beams;
    std::vector<Edge*> m_active;
    std::vector<Edge*> m_sorted;
    std::vector<Crossing> m_crossings;
    size_t m_nextBound = 0;
    size_t m_crossingsDone = 0;
};
