/*
 * Builds the demo atlas's colour schemes and turns a height into a colour. A scheme holds cards,
 * and each card holds ramps. A card's colorAt blends the end colours of every ramp whose inclusive
 * range holds the height; the scheme's colorAt asks only its first card. The topographic schemes
 * come from all(), physical first. The political scheme gives the sea colour at every height.
 */
#include "tools/demo/demoColorScheme.h"

#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoCountryColoring.h"

namespace {

// kEveryScale is the card scale meaning every scale. kLowest and kHighest are the bounds of a
// signed 16-bit value, so the outer ramps cover every height such a sample can hold.
constexpr double kEveryScale = 1e308;
constexpr int kLowest = -32768;
constexpr int kHighest = 32767;

} // namespace

QColor demoColorScheme::colorAt(int metres) const {
    // A scheme without cards colours everything black.
    return cards.empty() ? QColor(Qt::black) : cards.front().colorAt(metres);
}

QColor demoColorCard::colorAt(int metres) const {
    // A height that no ramp covers stays black.
    QColor color(Qt::black);
    // Later ramps overwrite earlier ones, as when a card is read.
    for (const demoColorRamp& ramp : ramps) {
        if (metres < ramp.from || metres > ramp.to)
            continue;
        // t runs from 0 to 1 across the ramp, and a one-height ramp takes its start colour. In the
        // physical world card, 350 m falls in 200..500, so t = 0.5, and plain (146, 188, 108) to
        // hills (214, 212, 138) gives (180, 200, 123); int() truncates.
        const double t =
            ramp.to == ramp.from ? 0.0 : double(metres - ramp.from) / (ramp.to - ramp.from);
        auto mix = [t](int a, int b) { return int(a + (b - a) * t); };
        color = QColor(mix(ramp.fromColor.red(), ramp.toColor.red()),
                       mix(ramp.fromColor.green(), ramp.toColor.green()),
                       mix(ramp.fromColor.blue(), ramp.toColor.blue()));
    }
    return color;
}

demoColorScheme demoColorScheme::physical() {
    const QColor abyss(12, 34, 92), deep(28, 68, 138), ocean(52, 108, 176), shelf(116, 164, 212),
        coast(168, 206, 236);
    const QColor lowland(96, 152, 92), plain(146, 188, 108), hills(214, 212, 138),
        upland(218, 180, 116), mountains(184, 134, 94), high(150, 112, 92), rock(186, 172, 168),
        snow(255, 255, 255);
    // Ranges are inclusive integers, so -200..-1 and 0..200 meet without a gap or an overlap.
    demoColorCard world{kEveryScale,
                        {{kLowest, -11000, abyss, abyss},
                         {-11000, -6000, abyss, deep},
                         {-6000, -3000, deep, ocean},
                         {-3000, -200, ocean, shelf},
                         {-200, -1, shelf, coast},
                         {0, 200, lowland, plain},
                         {200, 500, plain, hills},
                         {500, 1000, hills, upland},
                         {1000, 2000, upland, mountains},
                         {2000, 3500, mountains, high},
                         {3500, 5000, high, rock},
                         {5000, 7000, rock, snow},
                         {7000, kHighest, snow, snow}}};
    // Zoomed in, the lowlands get finer steps: the land below 500 m is where
    // most places lie.
    demoColorCard detail = world;
    // Index 5 (0..200) becomes 0..50 and index 6 (200..500) becomes 50..200. Then 200..500 goes
    // back in at index 7, so the ramps from 500 m on shift one place and stay in height order.
    detail.activeBelowScale = 3000000;
    detail.ramps[5] = {0, 50, QColor(78, 140, 84), QColor(104, 160, 94)};
    detail.ramps[6] = {50, 200, QColor(104, 160, 94), plain};
    detail.ramps.insert(detail.ramps.begin() + 7, {200, 500, plain, hills});
    // The world card comes first, and the scheme's colorAt reads only that card.
    return {QStringLiteral("Physisch"), QStringLiteral("physisch.hcm"), {world, detail}};
}

demoColorScheme demoColorScheme::bathymetric() {
    const QColor trench(24, 12, 64), abyss(34, 30, 110), deep(26, 64, 152), ocean(38, 110, 188),
        slope(76, 156, 214), shelf(136, 200, 232), shallow(196, 234, 246);
    const QColor land(206, 204, 188), summit(250, 248, 242);
    return {QStringLiteral("Meerestiefen"),
            QStringLiteral("bathymetrisch.hcm"),
            {{kEveryScale,
              {{kLowest, -8000, trench, trench},
               {-8000, -6000, trench, abyss},
               {-6000, -4500, abyss, deep},
               {-4500, -3000, deep, ocean},
               {-3000, -1000, ocean, slope},
               {-1000, -200, slope, shelf},
               {-200, -1, shelf, shallow},
               {0, 9000, land, summit},
               {9000, kHighest, summit, summit}}}}};
}

demoColorScheme demoColorScheme::grey() {
    return {QStringLiteral("Graustufen"),
            QStringLiteral("grau.hcm"),
            {{kEveryScale,
              {{kLowest, -11000, QColor(40, 40, 40), QColor(40, 40, 40)},
               {-11000, -1, QColor(40, 40, 40), QColor(120, 120, 120)},
               {0, 9000, QColor(160, 160, 160), QColor(255, 255, 255)},
               {9000, kHighest, QColor(255, 255, 255), QColor(255, 255, 255)}}}}};
}

std::vector<demoColorScheme> demoColorScheme::all() {
    return {physical(), bathymetric(), grey()};
}

demoColorScheme demoColorScheme::political() {
    // One ramp over the whole range with equal end colours, so every height gets the sea colour of
    // the country colouring.
    const QColor sea = demoCountryColoring::seaColor();
    return {QStringLiteral("Politisch"),
            QString::fromLatin1(demoAtlasNames::kPolitScheme),
            {{kEveryScale, {{kLowest, kHighest, sea, sea}}}}};
}
