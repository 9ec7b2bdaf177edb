#pragma once

#include "../../tests/map/mapFixture.h"

#include <QByteArray>
#include <QString>

// A generated relief database for the renderer benchmark: a three-stage
// pyramid whose stage k holds a (1024 x 2^k) x (512 x 2^k) elevation grid of
// noise relief in 4^k tiles of 1024 x 512 samples (the finest grid 4096 x
// 2048), packed like a compiled data file, with a height-colour scheme that
// runs from deep sea to snow and heights equal to the samples.
//
// Stage ranges at 96 dpi: zoom 1 at 1024 pixels width (scale about 1:74
// million) uses stage 0, at 1920 pixels (1:39 million) stage 1, and
// scales below 1:15 million stage 2.
class BenchReliefDatabase {
public:
    static constexpr int kStages = 3;
    static constexpr int kTileWidth = 1024;
    static constexpr int kTileHeight = 512;

    // Writes "relief.rns", "relief.rti" and "hcm/relief" into a temporary
    // directory, the tile records packed with zlib or raw; false when that
    // fails.
    bool write(bool packed);
    // The description's path as engine text.
    QByteArray descriptionPath() const { return m_map.path(QStringLiteral("relief.rns")); }

private:
    MapFixture m_map;
};
