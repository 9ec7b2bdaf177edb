#pragma once

#include "tools/demo/demoPn2Reader.h"

#include <QString>

#include <vector>

class demoLineClipper;

// Turns Natural Earth's 1:50m lakes and rivers (read from their pn2 files)
// into the shapefiles the views draw, each with the feature's ID:
//   "lakes_50m"        one polygon per lake, its islands as holes;
//   "lakeshores_50m"   the same lakes' shores and islands as lines (an area's
//                      outline would also trace the tile edges that cut it);
//   "lakes_110m", "lakeshores_110m"
//                      the same of the lakes of at least kLargeLakeArea, for
//                      the whole globe, where smaller ones would be specks
//                      (as Natural Earth's own 1:110m set keeps only the
//                      large lakes);
//   "rivers_50m"       one line per river part outside the lakes: a river
//                      stops at a lake's shore and goes on where it leaves.
class demoWaterConverter {
public:
    static constexpr double kLargeLakeArea = 5000; // square kilometres

    struct Counts {
        int lakes = 0;
        int largeLakes = 0;
        int rivers = 0;
    };

    bool convert(const std::vector<demoPn2Reader::Feature>& lakes,
                 const std::vector<demoPn2Reader::Feature>& rivers, const QString& outDir,
                 QString* error = nullptr);
    const Counts& counts() const { return m_counts; }

    // A lake's rings for a shapefile: shores clockwise, islands
    // counter-clockwise, degenerate ones dropped.
    static std::vector<demoPath> lakeRings(const demoPn2Reader::Feature& lake);
    // The water surface of those rings in square kilometres: the shores'
    // area less the islands'.
    static double areaKm2(const std::vector<demoPath>& rings);

private:
    bool writeLakes(const std::vector<demoPn2Reader::Feature>& lakes, const QString& outDir,
                    const QString& resolution, double minArea, int& written, QString* error);
    bool writeRivers(const std::vector<demoPn2Reader::Feature>& rivers,
                     const demoLineClipper& lakes, const QString& base, QString* error);

    Counts m_counts;
};
