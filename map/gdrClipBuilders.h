#pragma once

#include "map/gdrClipSweep.h"

#include <cstdint>
#include <vector>

// A result contour before it becomes a record.
struct gdrClipContour {
    std::vector<gdrVertex> vertices;
    bool hole = false;
};

// Builds the result contours of a sweep: each vertex where the inside regions
// of the two operands meet is added to the left or right end of an output
// polygon's vertex chain; polygons that meet are merged.
class gdrContourBuilder : public gdrClipSweep::Output {
public:
    explicit gdrContourBuilder(bool clipParityStart) : m_clipParityStart(clipParityStart) {}

    void beamBottom(double yb, const std::vector<gdrClipSweep::Edge*>& active) override;
    void crossing(gdrClipSweep::Edge& e0, gdrClipSweep::Edge& e1, double x, double y) override;
    void crossingsDone(double, const std::vector<gdrClipSweep::Edge*>&, size_t, size_t) override {}

    // The chains of more than two vertices, most recently started first,
    // each from its right end to its left end.
    std::vector<gdrClipContour> contours() const;

private:
    struct Point {
        double x;
        double y;
        int64_t next; // towards the right end, -1 at it
    };
    struct Chain {
        int64_t left;
        int64_t right;
        int32_t proxy; // the chain this one was merged into (itself at first)
        bool hole;
    };

    void classify(gdrClipSweep::Edge& e, double yb, bool parity[2], int32_t horizontal[2],
                  double& px);
    int32_t start(gdrClipSweep::Edge& e, double x, double y);
    int32_t owner(int32_t chain);
    void addLeft(int32_t chain, double x, double y);
    void addRight(int32_t chain, double x, double y);
    void mergeLeft(int32_t p, int32_t q);
    void mergeRight(int32_t p, int32_t q);

    bool m_clipParityStart;
    int32_t m_current = -1; // the polygon of the current beam bottom walk
    std::vector<Chain> m_chains;
    std::vector<Point> m_points;
};

// Builds triangle strips: between two events (beam bottoms and crossing
// heights) the inside of the result is a row of trapezoids, each between a
// left and a right boundary edge. A strip follows one such pair of bounds and
// gets a left and a right vertex wherever one of its edges bends or the pair
// ends, so consecutive vertices form the trapezoids' triangles. At a crossing
// height only the spans around the edges that swapped are looked at again.
class gdrStripBuilder : public gdrClipSweep::Output {
public:
    gdrStripBuilder(bool clipParityStart, int32_t boundCount)
        : m_clipParityStart(clipParityStart), m_openByLeftBound(size_t(boundCount), -1) {}

    void beamBottom(double yb, const std::vector<gdrClipSweep::Edge*>& active) override;
    void crossing(gdrClipSweep::Edge&, gdrClipSweep::Edge&, double, double) override {}
    void crossingsDone(double y, const std::vector<gdrClipSweep::Edge*>& active, size_t first,
                       size_t last) override;

    // Strips of more than two vertices in the order they were started, their
    // left and right vertices alternating.
    std::vector<gdrClipContour> strips() const;

private:
    struct Strip {
        std::vector<gdrVertex> left;
        std::vector<gdrVertex> right;
        const gdrClipSweep::Edge* leftEdge;
        const gdrClipSweep::Edge* rightEdge;
        int64_t seenAt; // the last event that found its pair of bounds
        bool open;
    };
    using Parity = uint8_t; // bit 0 clip, bit 1 subject

    double startEvent(double y);
    Parity parityBefore(size_t position) const;
    bool insideAfter(size_t position) const { return m_parity[position] == 3; }
    void updateParity(const std::vector<gdrClipSweep::Edge*>& active, size_t from, size_t to);
    void walkSpans(double y, const std::vector<gdrClipSweep::Edge*>& active, size_t from,
                   size_t to);
    void span(double y, const gdrClipSweep::Edge* left, const gdrClipSweep::Edge* right);
    void close(int32_t index, double y);
    static void addPair(Strip& strip, double y);

    bool m_clipParityStart;
    double m_lastY = -1.7976931348623157e308;
    int64_t m_event = 0;
    std::vector<Strip> m_strips;
    std::vector<int32_t> m_open;            // open strips (and some closed since)
    std::vector<int32_t> m_openByLeftBound; // per bound, the open strip it leads
    std::vector<Parity> m_parity;           // per active position, right of the edge
    bool m_parityStale = false;
    std::vector<int32_t> m_candidates; // scratch of one crossing event
};
