#pragma once

#include "render/gdrRenderer.h"

#include <QColor>
#include <QPen>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;
class gdrHeightColorCard;

// The height range of a sampled profile as the renderer reports it: the
// lowest and highest sampled heights and the highest peak found along the
// path (metres). Before any height was sampled the minimum exceeds the
// maximum.
struct ozvProfileRange {
    double minHeight = 0;
    double maxHeight = 0;
    double peakMax = 0;
};

// A measured path: its segments, the height profile sampled along them and
// the drawing of both, the path as coloured dots joined by lines, the
// profile as a panel of height-coloured columns with its extremes labelled.
// Sizes of pens, dots, separators and bars follow the target's resolution
// relative to the screen (dpiRatio).
class ozvMeasurePath {
public:
    static constexpr int32_t kDefaultSampleCount = 200;
    // The card values the columns start from at sea level, above and below.
    static constexpr int16_t kPositiveBase = 10000;
    static constexpr int16_t kNegativeBase = -999;
    // The rows of the profile panel below the map on screen.
    static constexpr int32_t kPanelHeight = 64;
    static constexpr int32_t kPenWidth = 3;
    static constexpr int32_t kDotRadius = 4;

    static const QColor kStartColour;
    static const QColor kIntermediateColour;
    static const QColor kEndColour;
    static const QColor kMaximumColour;
    static const QColor kMinimumColour;
    static const QColor kPenColour;
    static const QColor kLabelBoxColour;
    static const QColor kLabelTextColour;
    static const QColor kSeaLevelColour;

    ozvMeasurePath();

    // --- segments ---
    const std::vector<gdrMeasureSegment>& segments() const { return m_segments; }
    bool hasSegments() const { return !m_segments.empty(); }
    void appendSegment(const gdrMeasureSegment& segment) { m_segments.push_back(segment); }
    // Appends the segment between two view pixels and samples the profile
    // anew from the renderer's last frame: the path's length in metres, or
    // -1 (nothing appended) when an end is off the sphere.
    double addSegment(gdrRenderer& renderer, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Samples the profile anew along the segments: the path's length.
    double resample(gdrRenderer& renderer);
    // Segments emptied and the profile zeroed.
    void clear();
    void clearSegments() { m_segments.clear(); }

    // --- profile ---
    std::vector<gdrProfileSample>& profile() { return m_profile; }
    const std::vector<gdrProfileSample>& profile() const { return m_profile; }
    int32_t sampleCount() const { return int32_t(m_profile.size()); }
    // Resized to n samples (none for n below 1), all zero.
    void setSampleCount(int32_t n);
    void zeroProfile();
    void setBackground(const QColor& colour) { m_background = colour; }
    const QColor& background() const { return m_background; }

    // --- drawing ---
    // Every segment as a line with dots at its ends.
    void drawPath(QPainter& painter, double dpiRatio) const;
    // The profile into the inclusive rectangle, columns coloured by the
    // card (none: black).
    void drawProfile(QPainter& painter, const QRect& rect, const ozvProfileRange& range,
                     const gdrHeightColorCard* card, double dpiRatio) const;
    // As the renderer sampled it: its height range, the current card of its
    // database and its resolution.
    void drawProfile(QPainter& painter, const QRect& rect, const gdrRenderer& renderer) const;
    // The path's pen: measure colour, width scaled.
    static QPen pathPen(double dpiRatio);
    // The panel's labels: the highest sampled height, or the peak found
    // along the path when that is higher; the lowest sampled height.
    static QString maximumLabel(const ozvProfileRange& range);
    static QString minimumLabel(const ozvProfileRange& range);

private:
    void drawLabels(QPainter& painter, const QRect& rect, const ozvProfileRange& range, double f,
                    int32_t baseline, int32_t maxCol, int32_t minCol, double dpiRatio) const;

    std::vector<gdrMeasureSegment> m_segments;
    std::vector<gdrProfileSample> m_profile;
    QColor m_background{0, 0, 0};
};
