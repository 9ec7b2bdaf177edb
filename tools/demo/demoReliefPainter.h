#pragma once

#include "tools/demo/demoColorScheme.h"

#include <QImage>

class demoReliefGrid;

// Pictures of the relief itself: the world map in plate carree (the overview
// image of a view) and the globe seen from space (splash screen, window
// icon), coloured by a height-colour scheme and shaded by the slopes.
class demoReliefPainter {
public:
    demoReliefPainter(const demoReliefGrid& grid, demoColorScheme scheme)
        : m_grid(grid), m_scheme(std::move(scheme)) {}

    // Each pixel shows the mean height of the samples under it.
    QImage worldMap(QSize size) const;
    // An orthographic view centred on a position in degrees, with a thin
    // atmosphere; transparent around the disc.
    QImage globe(int diameter, double centreLon, double centreLat) const;

private:
    QColor shade(double metres, bool landBelowSea, double slopeEast, double slopeSouth) const;

    const demoReliefGrid& m_grid;
    demoColorScheme m_scheme;
};
