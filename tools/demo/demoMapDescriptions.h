#pragma once

#include "tools/demo/demoScaleBands.h"

#include <QColor>
#include <QString>
#include <QStringList>

// The map descriptions of the demo atlas, built as databases in memory and
// written by the engine's own description writer; atlas-compile then turns
// them into their data files.
//   - The topographic view: the relief levels in the pyramid stages of the
//     same number (level L has 4^L tiles of 1350 x 675 samples), each stage
//     showing its level at about one sample per pixel; over it the vector
//     layers of each stage: places (points with symbols and names),
//     borders, coasts and rivers (lines), lakes (areas filled in the sea's
//     colour over the relief) and countries (areas that carry the country
//     names), from coarse data on the globe to fine data close up.
//   - The political view: the same stages over the same scale bands with
//     the same vector layers but the rivers, the countries filled in their
//     colours (the FARBE field of the world step's countries), the lakes
//     over them in the sea's colour, the capitals alone of the places, and
//     beneath them the relief levels of the topographic view, which its
//     colour scheme paints as the sea, so that both views read the same
//     heights.
//   - The place search data set: a record table of the places' dBase table,
//     numbers stored as integers and texts in the application string pool.
// The views are drawn in the demo's scale bands.
class demoMapDescriptions : public demoScaleBands {
public:
    // The lighting the view starts with (the application's default choices
    // for a view: light from 90 degrees, 60 degrees high, contrast 2).
    static constexpr double kLightDirectionDegrees = 90;
    static constexpr double kLightHeightDegrees = 60;
    static constexpr double kContrast = 2;

    // What the topographic view is made of.
    struct TopoSources {
        // The relief grids in level order, each with its "inf" file
        // (grids[L] is level L, twice as wide and high as level L - 1, in
        // 2^L x 2^L tiles).
        QStringList grids;
        // The height-colour scheme file, which must lie in "hcm/" beside
        // the description.
        QString scheme;
        // The world step's shapefiles ("countries_<r>", "borders_<r>",
        // "coasts_<r>" for each resolution r of worldResolution); empty:
        // no country layers.
        QString worldDir;
        // The water step's shapefiles ("lakes_<r>" and "lakeshores_<r>" for
        // each resolution r of lakeResolution, "rivers_50m"); empty: no
        // lakes and rivers.
        QString waterDir;
        // The places step's point shapefiles ("orte_stadt1" to
        // "orte_stadt5", one per place class); empty: no places.
        QString placesDir;
        // The map icons of the place classes ("stadt1.bmp" ...), which must
        // be the "icons/" beside the description; empty: places without
        // symbols.
        QString iconsDir;
    };
    // False with a message when a source does not import or the
    // description cannot be written. A layer is named after its source
    // file and the layers of one group need distinct names, so a source
    // that two stages show is copied beside itself for the later stage
    // ("<name>_s<level>").
    static bool writeTopoView(const QString& rnsPath, const TopoSources& sources,
                              QString* error = nullptr);
    // What the political view is made of.
    struct PolitSources {
        // The relief grids, as for the topographic view.
        QStringList grids;
        // The scheme that colours the relief as the sea, in "hcm/" beside
        // the description.
        QString scheme;
        // As for the topographic view; the countries are required, of the
        // water the lakes are shown.
        QString worldDir;
        QString waterDir;
        QString placesDir;
        QString iconsDir;
    };
    static bool writePolitView(const QString& rnsPath, const PolitSources& sources,
                               QString* error = nullptr);
    // The record table of the places' dBase table.
    static bool writeSearchSet(const QString& rnsPath, const QString& dbfPath,
                               QString* error = nullptr);

    // The lakes' fill in each view: its sea's colour by the shore.
    static QColor topoLakeColor();
    static QColor politLakeColor();

    // The layer groups of the topographic view, in description order (the
    // legend offers a switch only for these).
    static QStringList topoGroups();
    // Likewise of the political view.
    static QStringList politGroups();
};
