#pragma once

#include <span>

// Where land lies below sea level in fact. Near sea level the relief tiles
// code about 3 m a grey step and their noise reaches 10 to 40 m below sea
// level in flat deltas and on the ice, so the data alone cannot tell a
// polder from a delta: the relief marks depressions only within these
// bounds. The list holds the dry land below sea level that the references
// name (lists of the lowest places on land) where it lies 10 m or more below
// sea level, which the grid can show, and the reclaimed land of the
// Netherlands, the one lowland a few metres below sea level that spans
// thousands of square kilometres; none under ice.
class demoKnownDepressions {
public:
    // A box in degrees, not across 180 degrees; the edges belong to it.
    struct Area {
        double west;
        double south;
        double east;
        double north;

        bool holds(double longitude, double latitude) const {
            return longitude >= west && longitude <= east && latitude >= south && latitude <= north;
        }
    };

    static std::span<const Area> world();
    // Whether one of the areas holds the position.
    static bool anyHolds(std::span<const Area> areas, double longitude, double latitude);
};
