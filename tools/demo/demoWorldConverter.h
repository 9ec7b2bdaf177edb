#pragma once

#include "tools/demo/demoPlaceConverter.h"
#include "tools/demo/demoTopology.h"

#include <QString>

#include <utility>
#include <vector>

class demoCountryColoring;
class demoCountryNames;

// Turns the Natural Earth topology of world-atlas into four shapefile sets:
// "countries_<s>" (polygons with ID, DISP_NAME, ISO_A2, NAME_EN and FARBE,
// the country's colour number on the political map), "land_<s>"
// (one polygon per land mass), "borders_<s>" (arcs that two countries share,
// with the ISO codes of both in LAND1 and LAND2) and "coasts_<s>" (the other
// arcs, with their country's code in LAND), s being a suffix such as "50m".
class demoWorldConverter {
public:
    struct Counts {
        int countries = 0;
        int landMasses = 0;
        int borders = 0;
        int coasts = 0;
    };

    demoWorldConverter(const demoCountryNames& names, const demoCountryColoring& coloring)
        : m_names(names), m_coloring(coloring) {}

    bool convert(const demoTopology& topology, const QString& outDir, const QString& suffix,
                 QString* error = nullptr);
    const Counts& counts() const { return m_counts; }

    // The rings of one polygon (exterior first) split at the antimeridian,
    // exteriors clockwise and holes counter-clockwise (the shapefile rule).
    static std::vector<demoPath> polygonRings(const demoTopology& topology,
                                              const std::vector<std::vector<int>>& polygon);
    // The countries with an ISO number as entries of the search data set:
    // named in German, "Staat" as their region, the list icon of the
    // countries' group, placed at the centre of their largest ring with a
    // scale that shows that ring whole; population holds the ring's area
    // (for the order).
    static std::vector<demoPlaceConverter::Place> searchEntries(const demoTopology& topology,
                                                                const demoCountryNames& names);
    // A scale at which a ring of that extent (the larger of its width and
    // height in metres) fills the map.
    static int32_t zoomForExtent(double metres);
    // How many ring references each arc has over the geometries.
    static std::vector<int> arcUses(const demoTopology& topology,
                                    const std::vector<demoTopoGeometry>& geometries);
    // The geometries whose rings use each arc: the indices of the first two
    // distinct ones, -1 where there are fewer.
    static std::vector<std::pair<int, int>>
    arcOwners(const demoTopology& topology, const std::vector<demoTopoGeometry>& geometries);

private:
    bool writeCountries(const demoTopology& topology, const QString& base, QString* error);
    bool writeLand(const demoTopology& topology, const QString& base, QString* error);
    bool writeArcs(const demoTopology& topology, const QString& bordersBase,
                   const QString& coastsBase, QString* error);

    const demoCountryNames& m_names;
    const demoCountryColoring& m_coloring;
    Counts m_counts;
};
