#pragma once

#include "tools/demo/demoTopology.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <set>
#include <utility>
#include <vector>

// Colours for the countries of the political map such that no two
// neighbours (countries whose rings share an arc of the topology) have the
// same one. The countries of several topologies (the same map at several
// resolutions) are coloured together, known by their name, so that a country
// keeps its colour at every scale. The result depends only on the countries
// and their neighbours, not on the order in which they come.
class demoCountryColoring {
public:
    // The colours in the order they are given out: the first ones the most.
    static constexpr int kColorCount = 6;
    static QColor color(int number); // 1 .. kColorCount; grey otherwise
    static QColor seaColor();

    // The pairs of geometry indices whose rings share an arc, each pair
    // once with the smaller index first.
    static std::set<std::pair<int, int>> neighbours(const demoTopology& topology,
                                                    const std::vector<demoTopoGeometry>& countries);

    // Adds the "countries" of the topology and their neighbourhoods.
    void add(const demoTopology& topology);
    void addCountry(const QString& name);
    void addNeighbours(const QString& first, const QString& second);
    // Colours every country added (largest number of neighbours first,
    // each with the lowest colour its coloured neighbours leave). False when
    // a country would need more than kColorCount colours.
    bool run();

    // The colour number (1 .. kColorCount) of a country, 0 for one unknown.
    int colorOf(const QString& name) const { return m_colors.value(name, 0); }
    int countryCount() const { return int(m_neighbours.size()); }

private:
    QHash<QString, std::set<QString>> m_neighbours;
    QHash<QString, int> m_colors;
};
