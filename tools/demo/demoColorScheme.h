#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

// A height-colour scheme: colour ramps over height ranges in metres (the
// relief's samples are metres, so sample values and heights coincide, but for
// the land of depressions, whose samples the scheme file gives their heights
// and the colours of the land of those heights, that of the land at sea level
// below it: demoDepressionLand). It is written as a scheme file and also
// colours the overview images, the splash screen and the printed legend, so
// that every picture agrees with the map.
struct demoColorRamp {
    int from;
    int to;
    QColor fromColor;
    QColor toColor;
};

struct demoColorCard {
    double activeBelowScale; // 1e308: every scale
    std::vector<demoColorRamp> ramps;

    // The colour of a height.
    QColor colorAt(int metres) const;
};

struct demoColorScheme {
    QString name;     // shown in the colour-scheme dialog
    QString fileName; // in "atlas/hcm/"
    std::vector<demoColorCard> cards;

    // The colour of a height in the first card (the one for small scales).
    QColor colorAt(int metres) const;

    static demoColorScheme physical();
    static demoColorScheme bathymetric();
    static demoColorScheme grey();
    // The topographic view's schemes, the first its default.
    static std::vector<demoColorScheme> all();
    // The political view's: one colour, the sea's, for every height.
    static demoColorScheme political();
};
