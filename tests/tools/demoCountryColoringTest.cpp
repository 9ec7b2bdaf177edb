/*
 * Checks the colouring that gives neighbouring countries different colours: countries and
 * neighbour pairs are added, run() assigns the colours, and colorOf reads each back as a number
 * from 1 to kColorCount. Each map is coloured twice, from its edge list as given and fully
 * reversed, and the two results must agree. Further cases cover a lone country, a country named as
 * its own neighbour, an unknown name, a map needing too many colours and a palette that must
 * differ from the sea colour.
 */
#include "tools/demo/demoCountryColoring.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

using Edges = std::vector<std::pair<const char*, const char*>>;

// Neighbourhoods of known maps: a chain, a country ringed by an odd number
// of neighbours (which takes four colours) and a wheel in a wheel.
const struct {
    const char* what;
    Edges edges;
    // The exact number of colours the map must use; 0 leaves the count unchecked.
    int colors;
} kMaps[] = {
    {"chain", {{"A", "B"}, {"B", "C"}, {"C", "D"}}, 2},
    {"odd ring round a hub",
     {{"H", "1"},
      {"H", "2"},
      {"H", "3"},
      {"H", "4"},
      {"H", "5"},
      {"1", "2"},
      {"2", "3"},
      {"3", "4"},
      {"4", "5"},
      {"5", "1"}},
     4},
    {"Germany and its neighbours",
     {{"DE", "DK"}, {"DE", "PL"}, {"DE", "CZ"}, {"DE", "AT"}, {"DE", "CH"}, {"DE", "FR"},
      {"DE", "LU"}, {"DE", "BE"}, {"DE", "NL"}, {"PL", "CZ"}, {"CZ", "AT"}, {"AT", "CH"},
      {"CH", "FR"}, {"FR", "LU"}, {"LU", "BE"}, {"BE", "NL"}, {"FR", "BE"}, {"AT", "LI"},
      {"CH", "LI"}, {"FR", "IT"}, {"CH", "IT"}, {"AT", "IT"}},
     0},
};

// Reversing the list and each pair changes the order in which countries and neighbours reach the
// colouring, so equal results show the colours depend on the map alone.
demoCountryColoring colored(const Edges& edges, bool reversed) {
    demoCountryColoring coloring;
    std::vector<std::pair<const char*, const char*>> order(edges.begin(), edges.end());
    if (reversed)
        std::reverse(order.begin(), order.end());
    for (const auto& [a, b] : order)
        coloring.addNeighbours(QString::fromLatin1(reversed ? b : a),
                               QString::fromLatin1(reversed ? a : b));
    // A failed run is only recorded; the colouring is returned either way.
    EXPECT_TRUE(coloring.run());
    return coloring;
}

} // namespace

TEST(DemoCountryColoring, NeighboursDifferAndTheColoursDoNotDependOnTheOrder) {
    for (const auto& map : kMaps) {
        SCOPED_TRACE(map.what);
        const demoCountryColoring forward = colored(map.edges, false);
        const demoCountryColoring backward = colored(map.edges, true);
        std::set<int> used;
        for (const auto& [a, b] : map.edges) {
            const int first = forward.colorOf(QString::fromLatin1(a));
            const int second = forward.colorOf(QString::fromLatin1(b));
            EXPECT_GE(first, 1) << a;
            EXPECT_LE(first, demoCountryColoring::kColorCount) << a;
            EXPECT_NE(first, second) << a << " and " << b;
            EXPECT_EQ(first, backward.colorOf(QString::fromLatin1(a))) << a;
            EXPECT_EQ(second, backward.colorOf(QString::fromLatin1(b))) << b;
            used.insert(first);
            used.insert(second);
        }
        // The chain alternates two colours; the ring of five is an odd cycle needing three, and
        // the hub borders all five, making four.
        if (map.colors > 0) {
            EXPECT_EQ(int(used.size()), map.colors) << "no more colours than the map needs";
        }
    }
}

TEST(DemoCountryColoring, CountriesWithoutNeighboursAndUnknownOnes) {
    demoCountryColoring coloring;
    coloring.addCountry(QStringLiteral("Island"));
    // The pair names A twice, so A is added without an edge and, like the island, takes the first
    // colour.
    coloring.addNeighbours(QStringLiteral("A"), QStringLiteral("A")); // no neighbour of itself
    ASSERT_TRUE(coloring.run());
    EXPECT_EQ(coloring.colorOf(QStringLiteral("Island")), 1);
    EXPECT_EQ(coloring.colorOf(QStringLiteral("A")), 1);
    // 0 lies outside 1..kColorCount and marks a name never added.
    EXPECT_EQ(coloring.colorOf(QStringLiteral("Atlantis")), 0);
    EXPECT_EQ(coloring.countryCount(), 2);
}

TEST(DemoCountryColoring, FailsWhenTheColoursDoNotSuffice) {
    // Every one of kColorCount + 1 countries borders every other.
    demoCountryColoring coloring;
    // All kColorCount + 1 countries border each other, so each needs its own colour, one more than
    // there are.
    const int countries = demoCountryColoring::kColorCount + 1;
    for (int a = 0; a < countries; ++a)
        for (int b = a + 1; b < countries; ++b)
            coloring.addNeighbours(QString::number(a), QString::number(b));
    EXPECT_FALSE(coloring.run());
}

TEST(DemoCountryColoring, ColoursAreDistinctFromEachOtherAndFromTheSea) {
    // The set starts with the sea colour and insert reports false on a repeat, so every palette
    // colour must differ from the sea and from the others.
    std::set<QRgb> colors{demoCountryColoring::seaColor().rgb()};
    for (int c = 1; c <= demoCountryColoring::kColorCount; ++c)
        EXPECT_TRUE(colors.insert(demoCountryColoring::color(c).rgb()).second) << c;
}
