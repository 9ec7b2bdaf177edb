#pragma once

#include <QString>

// The scale bands every view of the demo atlas is drawn in: the pyramid
// stages, the relief interpolation, the closest scale and the scales at
// which the vector data change. The scales are true scales at the view's
// centre, as the atlas shows them.
class demoScaleBands {
public:
    // On a 96 dpi screen relief level 0 (1350 samples around the equator)
    // shows one sample per pixel at this scale (the equator's 40,075 km on
    // 1350 pixels of 0.265 mm), level L at this scale divided by 2^L.
    static constexpr double kLevelZeroScale = 112e6;
    // Stage L gives way to stage L + 1 below this scale divided by 2^L,
    // where level L + 1 shows two samples per pixel: a stage never shows
    // fewer than one or more than two samples per pixel along the equator,
    // so the relief is neither magnified nor read far beyond what it shows.
    static constexpr double kLevelZeroMinScale = kLevelZeroScale;
    // The closest view: the finest level is then well magnified.
    static constexpr double kAbsMinScale = 1e6;
    // The coarse stages, from this scale up, where names crowd the globe.
    static constexpr double kCoarseStageScale = 20e6;

    // The scale range of stage L when level finest is the last one:
    // [kLevelZeroMinScale / 2^L, kLevelZeroMinScale / 2^(L-1)), the first
    // stage without upper and the last without lower limit.
    struct ScaleRange {
        double minScale;
        double maxScale;
    };
    static ScaleRange stageRange(int level, int finest);
    // Where the finest level is magnified: the relief is interpolated there.
    static double interpolScale(int finest);

    // The Natural Earth resolution of the country layers of stage L: the
    // 1:110 million data on the whole globe (stage 0), 1:10 million from
    // stage 3 (below 1:28 million), 1:50 million between.
    static QString worldResolution(int level);
    // The resolution of the lakes of stage L: only the large lakes on the
    // whole globe ("110m", where smaller ones would be specks), the 1:50m
    // lakes, the finest the source has, on every other stage.
    static QString lakeResolution(int level);

    // Rivers are drawn below this scale: farther out they crowd the globe.
    static constexpr double kRiverMaxScale = 40e6;
    // Below this scale rivers are drawn two pixels wide, above it one.
    static constexpr double kWideRiverScale = 8e6;

    // The scale below which a place class (1 capitals, 2 cities of a
    // million, 3 from 100,000, 4 from 10,000, 5 the rest) is shown: none on
    // the whole globe (stage 0), then capitals, smaller places the closer
    // the view.
    static double placeClassMaxScale(int placeClass);
};
