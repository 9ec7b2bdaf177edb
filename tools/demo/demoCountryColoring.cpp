/*
 * Gives each country a colour number so that countries sharing a topology arc differ. neighbours()
 * finds the pairs from the arcs the countries' rings use. add() records countries and pairs by
 * name in m_neighbours, possibly from several topologies. run() then assigns numbers into
 * m_colors, most constrained country first, so every country must be added before it runs. run()
 * clears its earlier result on each call.
 */
#include "tools/demo/demoCountryColoring.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// Light tints, so that black names and dark borders read on every one.
const std::array<QColor, demoCountryColoring::kColorCount> kColors = {
    QColor(246, 218, 146), QColor(196, 224, 160), QColor(242, 184, 164),
    QColor(200, 188, 228), QColor(238, 200, 222), QColor(214, 206, 176),
};

} // namespace

// Numbers outside 1..kColorCount get a neutral grey; this includes 0 for an uncoloured country.
QColor demoCountryColoring::color(int number) {
    return number >= 1 && number <= kColorCount ? kColors[size_t(number - 1)]
                                                : QColor(200, 200, 200);
}

QColor demoCountryColoring::seaColor() {
    return QColor(164, 204, 236);
}

std::set<std::pair<int, int>>
demoCountryColoring::neighbours(const demoTopology& topology,
                                const std::vector<demoTopoGeometry>& countries) {
    std::vector<std::vector<int>> users(size_t(topology.arcCount()));
    for (size_t g = 0; g < countries.size(); ++g)
        for (const auto& polygon : countries[g].polygons)
            for (const auto& ring : polygon)
                for (const int ref : ring) {
                    // A negative reference is the bitwise complement of an arc index, so -1 and 0
                    // both mean arc 0.
                    std::vector<int>& arcUsers = users[size_t(ref < 0 ? ~ref : ref)];
                    // Each geometry is listed once per arc, so a country whose own rings meet on
                    // an arc never pairs with itself.
                    if (std::find(arcUsers.begin(), arcUsers.end(), int(g)) == arcUsers.end())
                        arcUsers.push_back(int(g));
                }
    std::set<std::pair<int, int>> pairs;
    for (const std::vector<int>& arcUsers : users)
        for (size_t i = 0; i < arcUsers.size(); ++i)
            for (size_t j = i + 1; j < arcUsers.size(); ++j)
                pairs.insert(std::minmax(arcUsers[i], arcUsers[j]));
    return pairs;
}

void demoCountryColoring::add(const demoTopology& topology) {
    const std::vector<demoTopoGeometry> countries =
        topology.geometries(QStringLiteral("countries"));
    // Countries are added before any pair, so a country with no neighbour is still coloured.
    for (const demoTopoGeometry& country : countries)
        addCountry(country.name);
    for (const auto& [a, b] : neighbours(topology, countries))
        addNeighbours(countries[size_t(a)].name, countries[size_t(b)].name);
}

void demoCountryColoring::addCountry(const QString& name) {
    // operator[] creates an empty neighbour set for a new name and leaves an existing one alone.
    m_neighbours[name];
}

void demoCountryColoring::addNeighbours(const QString& first, const QString& second) {
    addCountry(first);
    addCountry(second);
    // Two geometries with the same name are one country and cannot neighbour themselves.
    if (first == second)
        return;
    m_neighbours[first].insert(second);
    m_neighbours[second].insert(first);
}

bool demoCountryColoring::run() {
    m_colors.clear();
    // The countries by name, so that ties are broken the same way every time.
    std::map<QString, const std::set<QString>*> open;
    // The pointers stay valid because m_neighbours is not changed while run() works.
    for (auto it = m_neighbours.cbegin(); it != m_neighbours.cend(); ++it)
        open.emplace(it.key(), &it.value());
    const auto colorsAround = [this](const std::set<QString>& around) {
        std::set<int> used;
        for (const QString& neighbour : around)
            if (const int c = m_colors.value(neighbour, 0))
                used.insert(c);
        return used;
    };
    while (!open.empty()) {
        // The most constrained country: the most colours around it, then the
        // most neighbours, then the first name.
        auto next = open.begin();
        // Strict comparisons keep the earlier name on a full tie.
        size_t bestSaturation = colorsAround(*next->second).size();
        for (auto it = std::next(open.begin()); it != open.end(); ++it) {
            const size_t saturation = colorsAround(*it->second).size();
            if (saturation > bestSaturation ||
                (saturation == bestSaturation && it->second->size() > next->second->size())) {
                next = it;
                bestSaturation = saturation;
            }
        }
        const std::set<int> used = colorsAround(*next->second);
        // The lowest colour no coloured neighbour uses; with 1, 2 and 4 around, this gives 3.
        int c = 1;
        while (used.count(c))
            ++c;
        // Returns with the colours given so far still in m_colors.
        if (c > kColorCount)
            return false;
        m_colors.insert(next->first, c);
        open.erase(next);
    }
    return true;
}
