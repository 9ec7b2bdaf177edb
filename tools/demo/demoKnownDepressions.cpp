#include "tools/demo/demoKnownDepressions.h"

#include <algorithm>

namespace {

// Generous boxes around each place: the relief's own samples decide how far
// a depression reaches.
constexpr demoKnownDepressions::Area kWorld[] = {
    // Africa
    {39.5, 11.3, 42.8, 14.9},   // Afar: Danakil depression, Lake Afrera, Lake Assal
    {25.8, 28.7, 29.5, 30.6},   // Qattara depression
    {25.0, 28.9, 26.3, 29.5},   // Siwa oasis
    {29.9, 30.2, 30.6, 30.6},   // Wadi El Natrun
    {30.2, 28.9, 31.1, 29.7},   // Faiyum (Lake Moeris) and Wadi El Rayan
    {19.3, 28.8, 21.3, 30.5},   // Sabkhat Ghuzayyil and the sabkhas south of Ajdabiya
    {5.3, 33.7, 7.3, 34.7},     // Chott Melrhir
    {7.3, 33.6, 8.8, 34.4},     // Chott el Gharsa
    {-13.2, 27.3, -12.3, 28.0}, // Sebkha Tah
    // Asia
    {35.2, 30.6, 35.8, 33.0}, // Jordan rift: Sea of Galilee, Jordan valley, Dead Sea
    {88.3, 42.3, 90.6, 43.2}, // Turpan depression
    // Caspian lowland: Caspian depression, Kura-Aras lowland, the coasts of
    // Iran and Turkmenistan, Kara-Bogaz-Gol, the depressions of Mangyshlak
    {43.0, 36.5, 55.0, 49.5},
    {55.6, 40.3, 58.0, 42.2}, // Akjagaya depression and Sarygamysh basin
    // Europe
    // Netherlands: Zeeland, the South Holland islands, the river polders
    // west of Gorinchem
    {3.3, 51.2, 5.0, 52.0},
    {4.0, 51.9, 7.25, 53.6}, // Netherlands: Holland, Utrecht, Flevoland, Friesland, Groningen
    // North America
    {-117.4, 35.6, -116.4, 36.9}, // Death Valley
    {-116.5, 31.8, -115.0, 33.9}, // Salton trough: Coachella and Imperial valleys, Laguna Salada
    {-72.1, 18.2, -71.2, 18.7},   // Enriquillo basin
    // South America
    {-69.5, -50.3, -67.8, -49.0}, // Gran Bajo de San Julian (Laguna del Carbon)
    {-65.8, -40.8, -64.8, -40.1}, // Bajo del Gualicho
    {-64.5, -42.8, -63.5, -42.2}, // Salina Grande and Salina Chica, Valdes peninsula
    {-64.5, -39.2, -62.5, -38.2}, // Salinas Chicas and the salt flats west of Bahia Blanca
    {-81.2, -6.4, -80.4, -5.6},   // Bayovar depression, Sechura desert
    // Oceania
    {136.5, -29.7, 138.3, -27.8}, // Lake Eyre
};

} // namespace

std::span<const demoKnownDepressions::Area> demoKnownDepressions::world() {
    return kWorld;
}

bool demoKnownDepressions::anyHolds(std::span<const Area> areas, double longitude,
                                    double latitude) {
    return std::any_of(areas.begin(), areas.end(),
                       [&](const Area& area) { return area.holds(longitude, latitude); });
}
