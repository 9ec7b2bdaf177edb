#pragma once

#include "tools/demo/demoTopology.h"

#include <QString>

#include <vector>

class demoCountryNames;

// Turns the Natural Earth topology of world-atlas into four shapefile sets:
// "countries_<s>" (polygons with ID, DISP_NAME, ISO_A2, NAME_EN), "land_<s>"
// (one polygon per land mass), "borders_<s>" (arcs that two countries share)
// and "coasts_<s>" (the other arcs), s being a suffix such as "50m".
class demoWorldConverter {
public:
    struct Counts {
        int countries = 0;
        int landMasses = 0;
        int borders = 0;
        int coasts = 0;
    };

    explicit demoWorldConverter(const demoCountryNames& names) : m_names(names) {}

    bool convert(const demoTopology& topology, const QString& outDir, const QString& suffix,
                 QString* error = nullptr);
    const Counts& counts() const { return m_counts; }

    // The rings of one polygon (exterior first) split at the antimeridian,
    // exteriors clockwise and holes counter-clockwise (the shapefile rule).
    static std::vector<demoPath> polygonRings(const demoTopology& topology,
                                              const std::vector<std::vector<int>>& polygon);
    // How many ring references each arc has over the geometries.
    static std::vector<int> arcUses(const demoTopology& topology,
                                    const std::vector<demoTopoGeometry>& geometries);

private:
    bool writeCountries(const demoTopology& topology, const QString& base, QString* error);
    bool writeLand(const demoTopology& topology, const QString& base, QString* error);
    bool writeArcs(const demoTopology& topology, const QString& bordersBase,
                   const QString& coastsBase, QString* error);

    const demoCountryNames& m_names;
    Counts m_counts;
};
