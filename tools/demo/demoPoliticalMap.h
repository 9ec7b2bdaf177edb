#pragma once

#include <QImage>

class demoCountryColoring;
class demoTopology;

// The political view's overview image: the countries of a topology in their
// colours on the sea, in plate carree.
class demoPoliticalMap {
public:
    static QImage worldMap(const demoTopology& topology, const demoCountryColoring& coloring,
                           QSize size);
};
