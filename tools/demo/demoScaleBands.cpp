#include "tools/demo/demoScaleBands.h"

#include "map/gdrLayer.h"

#include <cmath>
#include <iterator>

QString demoScaleBands::worldResolution(int level) {
    if (level <= 0)
        return QStringLiteral("110m");
    return level >= 3 ? QStringLiteral("10m") : QStringLiteral("50m");
}

QString demoScaleBands::lakeResolution(int level) {
    return level <= 0 ? QStringLiteral("110m") : QStringLiteral("50m");
}

double demoScaleBands::placeClassMaxScale(int placeClass) {
    // The whole globe (stage 0) shows the country names alone, capitals
    // come below it; villages only at the closest scales, where a search hit
    // shows them.
    static constexpr double kMaxScales[] = {kLevelZeroMinScale, 50e6, 15e6, 3e6, 1.1e6};
    return placeClass >= 1 && placeClass <= int(std::size(kMaxScales)) ? kMaxScales[placeClass - 1]
                                                                       : 0;
}

demoScaleBands::ScaleRange demoScaleBands::stageRange(int level, int finest) {
    const double below = std::ldexp(kLevelZeroMinScale, -level);
    return {level >= finest ? 0.0 : below, level <= 0 ? gdrLayer::kNoLimit : 2 * below};
}

double demoScaleBands::interpolScale(int finest) {
    return std::ldexp(kLevelZeroScale, -finest);
}
